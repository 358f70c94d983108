// The player-action table and its synchronisation with config.cfg's "Controls" section.
#include "core/input/ActionBindings.h"

#include "core/app/Config.h"
#include "core/input/Input.h"
#include "platform/KeyCodes.h"
#include "platform/StringUtil.h"

#include <memory>
#include <string>
#include <vector>

std::vector<SActionBinding>* g_ActionBindings = nullptr;

int32_t g_ActMoveLf = 0;
int32_t g_ActMoveRt = 0;
int32_t g_ActMoveUp = 0;
int32_t g_ActMoveDn = 0;
int32_t g_ActCrouch = 0;
int32_t g_ActJump = 0;
int32_t g_ActShootDodge = 0;
int32_t g_ActInteract = 0;
int32_t g_ActAttack1 = 0;
int32_t g_ActAttack2 = 0;
int32_t g_ActHolster = 0;
int32_t g_ActWpNext = 0;
int32_t g_ActWpPrev = 0;
int32_t g_ActWpPrevSel = 0;
int32_t g_ActReload = 0;
int32_t g_ActChooseWp1 = 0;
int32_t g_ActChooseWp2 = 0;
int32_t g_ActChooseWp3 = 0;
int32_t g_ActChooseWp4 = 0;
int32_t g_ActChooseWp5 = 0;

namespace
{
struct SActionDef
{
    const char* name;
    int32_t defaultKey;
    int32_t* indexGlobal;
};

// In index order.
const SActionDef kActions[] = {
    {"$ACT_MOVE_LF", plat::kKeyA, &g_ActMoveLf},
    {"$ACT_MOVE_RT", plat::kKeyD, &g_ActMoveRt},
    {"$ACT_MOVE_UP", plat::kKeyW, &g_ActMoveUp},
    {"$ACT_MOVE_DN", plat::kKeyS, &g_ActMoveDn},
    {"$ACT_CROUCH", plat::kKeyX, &g_ActCrouch},
    {"$ACT_JUMP", plat::kKeySpace, &g_ActJump},
    {"$ACT_SHOOT_DODGE", plat::kKeyLeftShift, &g_ActShootDodge},
    {"$ACT_INTERACT", plat::kKeyE, &g_ActInteract},
    {"$ACT_ATTACK1", kKeyMouseLeft, &g_ActAttack1},
    {"$ACT_ATTACK2", kKeyMouseRight, &g_ActAttack2},
    {"$ACT_HOLSTER", kKeyMouseMiddle, &g_ActHolster},
    {"$ACT_WP_NEXT", kKeyWheelPositive, &g_ActWpNext},
    {"$ACT_WP_PREV", kKeyWheelNegative, &g_ActWpPrev},
    {"$ACT_WP_PREVSEL", plat::kKeyQ, &g_ActWpPrevSel},
    {"$ACT_RELOAD", plat::kKeyR, &g_ActReload},
    {"$ACT_CHOOSE_WP1", plat::kKey1, &g_ActChooseWp1},
    {"$ACT_CHOOSE_WP2", plat::kKey2, &g_ActChooseWp2},
    {"$ACT_CHOOSE_WP3", plat::kKey3, &g_ActChooseWp3},
    {"$ACT_CHOOSE_WP4", plat::kKey4, &g_ActChooseWp4},
    {"$ACT_CHOOSE_WP5", plat::kKey5, &g_ActChooseWp5},
};

constexpr const wchar_t* kControlsSection = L"Controls";

std::unique_ptr<std::vector<SActionBinding>>& OwnedTable()
{
    static std::unique_ptr<std::vector<SActionBinding>> table;
    return table;
}

// "-1" (or a missing entry) stands for the default, which is written back so that the file names
// every action's key after the first start. Any other value is kept as it stands, in the file and
// in the record: text that is no number gives 0, a code no key produces, and a code outside 0-255
// is never down (the input service does not index with it). Answers whether settings changed.
bool SyncWithConfig(plat::CIniText& settings, SActionBinding& action)
{
    const std::wstring name = NarrowToWide(action.name);
    const int32_t value = ParseInt(ConfigReadString(settings, kControlsSection, name, L"-1", kConfigValueChars));
    if (value == -1)
    {
        return settings.Write(kControlsSection, name, std::to_wstring(action.key));
    }
    action.key = value;
    return false;
}

// The keys last taken from config.cfg, with the file's bytes they came from. Every saved-game load
// builds the table again; the keys are a function of the file's bytes alone, so while the file holds
// the same bytes they are taken from here instead of parsing it again. Only bytes that needed no
// write-back are kept: after a write-back (or a failed one) the next build reads the file anew.
struct SKeysFromFile
{
    bool valid = false;
    std::string bytes;
    std::vector<int32_t> keys;
};

SKeysFromFile& LastKeysFromFile()
{
    static SKeysFromFile last;
    return last;
}
} // namespace

void InitActionBindings()
{
    FreeActionBindings();
    auto table = std::make_unique<std::vector<SActionBinding>>();
    table->reserve(std::size(kActions));
    for (const SActionDef& def : kActions)
    {
        *def.indexGlobal = static_cast<int32_t>(table->size());
        table->push_back(SActionBinding{def.name, def.defaultKey, def.defaultKey, false, false});
    }
    // One read and at most one write of the file for the whole table.
    std::string bytes = ConfigLoadBytes();
    SKeysFromFile& last = LastKeysFromFile();
    if (last.valid && last.bytes == bytes)
    {
        for (size_t i = 0; i < table->size(); ++i)
        {
            (*table)[i].key = last.keys[i];
        }
    }
    else
    {
        last.valid = false;
        plat::CIniText settings(bytes);
        bool changed = false;
        for (SActionBinding& action : *table)
        {
            changed = SyncWithConfig(settings, action) || changed;
        }
        if (changed)
        {
            ConfigStoreText(settings);
        }
        else
        {
            last.bytes = std::move(bytes);
            last.keys.clear();
            for (const SActionBinding& action : *table)
            {
                last.keys.push_back(action.key);
            }
            last.valid = true;
        }
    }
    g_ActionBindings = table.get();
    OwnedTable() = std::move(table);
}

void FreeActionBindings()
{
    // The input service must not go on refreshing a table that is gone.
    if (g_Input && g_ActionBindings && g_Input->GetBindings() == g_ActionBindings)
    {
        g_Input->SetBindings(nullptr);
    }
    g_ActionBindings = nullptr;
    OwnedTable().reset();
}
