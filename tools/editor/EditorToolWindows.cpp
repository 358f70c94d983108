// The editor's tool windows of Select mode: the property window of the selected entity, "Block flags"
// for the selected blocks and "Entity blocks" for the blocks an entity owns.
#include "core/app/FileSystem.h"
#include "core/app/Log.h"
#include "core/gui/Gui.h"
#include "core/gui/GuiCheckbox.h"
#include "core/gui/GuiEditBox.h"
#include "core/gui/GuiPanel.h"
#include "core/gui/GuiWindow.h"
#include "platform/Dialogs.h"
#include "platform/MessageBox.h"
#include "platform/StringUtil.h"
#include "tools/editor/EditorDraw.h"
#include "tools/editor/GameEditor.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace
{
// Builds and drives three tool windows: block flags and entity blocks once at creation, and the
// entity's property rows each time OpenEntityWindow runs. Property rows are built from the
// entity's declared properties that HasRow keeps, in declaration order. UpdateEntityWindow and
// ApplyEntityWindow walk the same filtered order with a row counter, so row n always pairs with
// the nth kept property. Block flags and entity slots are edited in their widgets. They reach the
// blocks and the entity only through ApplyBlockFlags and StoreEntityBlocks, and each of those ends
// with one PushUndo.
constexpr uint32_t kLabelFlags = 0x11; // one line, centred vertically, left-aligned
constexpr int32_t kRowSpacing = 22;
// Floor for the property list's height: 5 rows give 5 * 22 + 6 = 116, so 240 is used; 12 rows give
// 270.
constexpr int32_t kMinRowListHeight = 240;
// Longest value an edit row takes; a parameter line of a map source holds far more.
constexpr int32_t kValueMaxLength = 1023;

// A flag's caption and bit. Index i of kFlagRows is also index i of m_flagLabels, m_flagValues and
// m_flagApplies.
struct SFlagRow
{
    const wchar_t* label;
    uint32_t mask;
};

const SFlagRow kFlagRows[9] = {
    {L"Solid", 0x1},
    {L"Ambient only", 0x2},
    {L"Alpha blend", 0x4},
    {L"Invisible", 0x8},
    {L"Static", 0x10},
    {L"[MAT]Concrete", 0x10000},
    {L"[MAT]Metal", 0x20000},
    {L"[MAT]Flesh", 0x40000},
    {L"[MAT]Wood", 0x80000},
};
// The property window shows every declared parameter but those it has no row for.
bool HasRow(int32_t kind)
{
    // Open, Update and Apply must all use this filter so that row indices line up with properties.
    return kind == kEdPropText || kind == kEdPropLabel || kind == kEdPropPath || kind == kEdPropColor;
}

bool IsChecked(const CGuiWidget* box)
{
    // A null box reads as unchecked. The cast relies on the widget having been created as a
    // checkbox, as CreateBlockFlagsWindow does.
    return box && static_cast<const CGuiCheckbox*>(box)->m_checked;
}

void SetChecked(CGuiWidget* box, bool checked)
{
    if (box)
    {
        static_cast<CGuiCheckbox*>(box)->m_checked = checked;
    }
}

} // namespace

// Only 1 to 9 decimal digits are accepted, so "", "-1", " 4" and "4a" give null. Nine digits stay
// below 1e9, which std::stoul can always hold. Leading zeros are allowed, so "04" names block 4.
// An index past the block list also gives null.
SEditorBlock* CGameEditor::BlockOfSlotCaption(const std::wstring& caption) const
{
    if (caption.empty() || caption.size() > 9 ||
        !std::all_of(caption.begin(), caption.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
    {
        return nullptr;
    }
    const size_t index = static_cast<size_t>(std::stoul(WideToNarrow(caption)));
    return index < m_blocks.size() ? m_blocks[index].get() : nullptr;
}

void CGameEditor::OpenEntityWindow(SEditorEntity* entity)
{
    // Set before the checks, so Update and Apply see this entity even when no rows were built.
    m_propertyEntity = entity;
    if (!g_Gui || !m_propertyList || !entity || !entity->decl)
    {
        return;
    }
    CGui& gui = *g_Gui;
    const GuiWidgetId id = GuiIdOf(this);
    int32_t y = 5;
    int32_t rows = 0;
    for (const SEntityDeclProp& prop : entity->decl->properties)
    {
        if (!HasRow(prop.kind))
        {
            continue;
        }
        auto* label = static_cast<CGuiPanel*>(
            gui.CreateWidget(kGuiTypePanel, 5, y, 50, 18, NarrowToWide(prop.name), m_propertyList, id));
        label->m_draggable = false;
        label->m_fillColor = kLabelFill;
        label->m_textFlags = kLabelFlags;
        label->m_textScale = FitTextScale(label->m_caption, 48.0f);
        m_propertyLabels.push_back(label);

        const std::string& value = entity->params[prop.name];
        CGuiWidget* widget = nullptr;
        if (prop.kind == kEdPropText)
        {
            // Text values become edit boxes. Label and path values become buttons, and a path
            // button opens a file dialog in UpdateEntityWindow. Colour values become panels whose
            // fill is the parsed parameter.
            widget = gui.CreateWidget(kGuiTypeEditBox, 60, y, 100, 18, NarrowToWide(value), m_propertyList, id);
            static_cast<CGuiEditBox*>(widget)->m_maxLength = kValueMaxLength;
        }
        else if (prop.kind == kEdPropLabel || prop.kind == kEdPropPath)
        {
            widget = gui.CreateWidget(kGuiTypeButton, 60, y, 100, 18, NarrowToWide(value), m_propertyList, id);
            widget->m_textScale = FitTextScale(widget->m_caption, 92.0f);
        }
        else
        {
            auto* box = static_cast<CGuiPanel*>(gui.CreateWidget(kGuiTypePanel, 60, y, 100, 18, L"", m_propertyList, id));
            box->m_draggable = false;
            box->m_fillColor = static_cast<uint32_t>(ParseInt(value));
            widget = box;
        }
        m_propertyValues.push_back(widget);
        y += kRowSpacing;
        ++rows;
    }
    // The list grows with the row count but never below kMinRowListHeight.
    m_propertyList->m_height = std::max(rows * kRowSpacing + 6, kMinRowListHeight);
    // Nothing takes typing until it is clicked.
    m_propertyList->ClearFocus();
}

void CGameEditor::CloseEntityWindow()
{
    if (g_Gui && m_propertyList)
    {
        g_Gui->DeleteChildWidgets(m_propertyList);
    }
    // These held the rows removed just above; clearing them keeps Update and Apply from reaching
    // stale widgets.
    m_propertyLabels.clear();
    m_propertyValues.clear();
    m_propertyEntity = nullptr;
}

void CGameEditor::UpdateEntityWindow()
{
    if (!m_propertyEntity || !m_propertyEntity->decl)
    {
        return;
    }
    size_t row = 0;
    for (const SEntityDeclProp& prop : m_propertyEntity->decl->properties)
    {
        if (!HasRow(prop.kind))
        {
            continue;
        }
        // Fewer widgets than kept properties, as when no list existed at open, ends the walk.
        if (row >= m_propertyValues.size())
        {
            break;
        }
        CGuiWidget* value = m_propertyValues[row++];
        // A cancelled dialog, or a file GameFolderPath can't make relative, leaves the caption
        // unchanged. The parameter itself is written only by ApplyEntityWindow.
        if (prop.kind == kEdPropPath && Clicked(value))
        {
            const std::wstring chosen = plat::OpenFileDialog({{L"Any file", L"*.*"}});
            if (chosen.empty())
            {
                continue;
            }
            // The game opens the path relative to its folder, so nothing outside it can be named.
            const std::wstring what = L"A file for " + NarrowToWide(prop.name);
            const std::wstring relative = GameFolderPath(
                chosen, {"EDITOR", what.c_str(), L"Entity", L"as the game opens it by its path from there"});
            if (relative.empty())
            {
                continue;
            }
            value->m_caption = relative;
            value->m_textScale = FitTextScale(relative, 92.0f);
        }
        else if (prop.kind == kEdPropColor && Clicked(value))
        {
            // The dialog starts from the stored parameter, not from the panel's current fill, so a
            // second pick before Apply starts from the old value.
            uint32_t colour = static_cast<uint32_t>(ParseInt(m_propertyEntity->params[prop.name]));
            if (plat::ChooseColorDialog(colour))
            {
                value->m_fillColor = colour;
            }
        }
    }
}

bool CGameEditor::ApplyEntityWindow()
{
    // No entity counts as success; false means a value was rejected and no parameter changed.
    if (!m_propertyEntity || !m_propertyEntity->decl)
    {
        return true;
    }
    const auto& properties = m_propertyEntity->decl->properties;
    // Every row is checked before anything is written: '#' splits a parameter line, CR and LF a map
    // source's lines.
    size_t row = 0;
    for (const SEntityDeclProp& prop : properties)
    {
        if (!HasRow(prop.kind) || row >= m_propertyValues.size())
        {
            continue;
        }
        const std::wstring& text = m_propertyValues[row++]->m_caption;
        // Colour rows are skipped because their value comes from the fill colour, not the caption.
        if (prop.kind != kEdPropColor && text.find_first_of(L"#\r\n") != std::wstring::npos)
        {
            LogPrintf("EDITOR: the value of %s holds '#' or a line break, nothing applied\n", prop.name.c_str());
            plat::ShowMessageBox(L"The value of \"" + NarrowToWide(prop.name) +
                                     L"\" may not hold '#' or a line break. Nothing was applied.",
                                 L"Entity", plat::MessageIcon::Warning);
            return false;
        }
    }
    row = 0;
    for (const SEntityDeclProp& prop : properties)
    {
        if (!HasRow(prop.kind) || row >= m_propertyValues.size())
        {
            continue;
        }
        const CGuiWidget* value = m_propertyValues[row++];
        if (prop.kind == kEdPropColor)
        {
            // Written as a signed decimal, so a fill of 0xFF000000 is stored as "-16777216";
            // OpenEntityWindow reads it back with ParseInt.
            m_propertyEntity->params[prop.name] = std::to_string(static_cast<int32_t>(value->m_fillColor));
        }
        else
        {
            m_propertyEntity->params[prop.name] = WideToNarrow(value->m_caption);
        }
    }
    PushUndo();
    return true;
}

void CGameEditor::SyncBlockFlagsWindow()
{
    if (m_selectedBlocks.empty())
    {
        return;
    }
    // The value box shows the first selected block's bit. Write is cleared when any other block
    // differs: for Solid on, on, off the value is on but Write is off, so ApplyBlockFlags leaves
    // Solid as each block has it.
    for (size_t i = 0; i < std::size(kFlagRows); ++i)
    {
        const uint32_t mask = kFlagRows[i].mask;
        SetChecked(m_flagApplies[i], true);
        const bool first = (m_selectedBlocks.front()->flags & mask) != 0;
        SetChecked(m_flagValues[i], first);
        for (size_t j = 1; j < m_selectedBlocks.size(); ++j)
        {
            if (((m_selectedBlocks[j]->flags & mask) != 0) != first)
            {
                SetChecked(m_flagApplies[i], false);
                break;
            }
        }
    }
}

void CGameEditor::ApplyBlockFlags()
{
    for (size_t i = 0; i < std::size(kFlagRows); ++i)
    {
        // Rows without Write are left untouched; a written row sets or clears its bit on every
        // selected block. PushUndo runs even when nothing changed.
        if (!IsChecked(m_flagApplies[i]))
        {
            continue;
        }
        for (SEditorBlock* block : m_selectedBlocks)
        {
            if (IsChecked(m_flagValues[i]))
            {
                block->flags |= kFlagRows[i].mask;
            }
            else
            {
                block->flags &= ~kFlagRows[i].mask;
            }
        }
    }
    PushUndo();
}

void CGameEditor::RefreshEntityBlocksWindow()
{
    // Each slot is hidden first. Slot i then shows the index of attachedBlocks[i], so attached
    // blocks beyond the slot count get no slot.
    for (size_t i = 0; i < m_slotButtons.size(); ++i)
    {
        CGuiWidget* slot = m_slotButtons[i];
        if (!slot)
        {
            continue;
        }
        slot->m_visible = false;
        if (!m_selectedEntity || i >= m_selectedEntity->attachedBlocks.size())
        {
            continue;
        }
        const SEditorBlock* block = m_selectedEntity->attachedBlocks[i];
        slot->m_caption = std::to_wstring(IndexOfBlock(block));
        slot->m_visible = true;
    }
}

void CGameEditor::UpdateEntityBlocksWindow()
{
    for (size_t i = 0; i < m_slotButtons.size(); ++i)
    {
        if (!m_slotButtons[i] || !m_slotButtons[i]->m_visible || !Clicked(m_slotButtons[i]))
        {
            continue;
        }
        // The later shown slots move up by one; the last shown one goes.
        size_t last = i;
        // The shown slots are packed from slot 0, because Refresh fills them in order and Add
        // takes the first hidden one. Removing slot 0 of "3", "7", "9" copies to "7", "9", "9" and
        // hides slot 2.
        for (size_t k = i + 1; k < m_slotButtons.size() && m_slotButtons[k] && m_slotButtons[k]->m_visible; ++k)
        {
            m_slotButtons[k - 1]->m_caption = m_slotButtons[k]->m_caption;
            last = k;
        }
        m_slotButtons[last]->m_visible = false;
        // At most one slot is removed per frame.
        break;
    }
    // The box text is added unchecked. Duplicates are caught by exact caption only, so "4" and
    // "04" can both appear; with no hidden slot left nothing is added.
    if (Clicked(m_entityBlocksAddButton) && m_blockIndexBox)
    {
        const std::wstring& text = m_blockIndexBox->m_caption;
        const bool shown = std::any_of(m_slotButtons.begin(), m_slotButtons.end(),
                                       [&](const CGuiWidget* slot) { return slot && slot->m_visible && slot->m_caption == text; });
        if (!shown)
        {
            for (CGuiWidget* slot : m_slotButtons)
            {
                if (slot && !slot->m_visible)
                {
                    slot->m_caption = text;
                    slot->m_visible = true;
                    break;
                }
            }
        }
    }
}

void CGameEditor::StoreEntityBlocks()
{
    if (!m_selectedEntity)
    {
        return;
    }
    std::vector<SEditorBlock*>& attached = m_selectedEntity->attachedBlocks;
    // The list is rebuilt in slot order from the shown captions alone, so a hidden slot drops its
    // block.
    attached.clear();
    for (const CGuiWidget* slot : m_slotButtons)
    {
        if (!slot || !slot->m_visible)
        {
            continue;
        }
        // A caption that names no block is skipped, and so is a block named twice ("4" and "04"):
        // a map source holds each attached block once.
        SEditorBlock* block = BlockOfSlotCaption(slot->m_caption);
        if (block && std::find(attached.begin(), attached.end(), block) == attached.end())
        {
            attached.push_back(block);
        }
    }
    PushUndo();
}

void CGameEditor::CreateBlockFlagsWindow()
{
    if (!g_Gui || !m_rootPanel)
    {
        return;
    }
    CGui& gui = *g_Gui;
    const GuiWidgetId id = GuiIdOf(this);
    m_blockFlagsWindow = gui.CreateWidget(kGuiTypeWindow, 96, 96, 144, 268, L"Block flags", m_rootPanel, id);
    m_blockFlagsWindow->m_fillColor = kToolWindowFill;
    m_blockFlagsWindow->m_visible = false;
    // The rows begin at the top of the client area: the two columns of boxes are headed in the title
    // bar, the value as "On", the box that has F8 write the row as "Write".
    auto& window = static_cast<CGuiWindow&>(*m_blockFlagsWindow);
    // The heading spans match the checkbox columns below: values at x 82 and Write boxes at x 109,
    // each 22 wide.
    window.m_titleNotes = {{L"On", 80, 106}, {L"Write", 107, 133}};
    // The smallest fit over both headings is used for both, so "On" and "Write" are drawn at the
    // same scale.
    float headingScale = 1.0f;
    for (const SGuiTitleNote& note : window.m_titleNotes)
    {
        headingScale = std::min(headingScale, FitTextScale(note.text, static_cast<float>(note.right - note.left)));
    }
    for (SGuiTitleNote& note : window.m_titleNotes)
    {
        note.scale = headingScale;
    }
    for (size_t i = 0; i < std::size(kFlagRows); ++i)
    {
        // Rows sit 27 apart: the ninth row, i = 8, starts at y 221.
        const int32_t y = 5 + 27 * static_cast<int32_t>(i);
        auto* label = static_cast<CGuiPanel*>(
            gui.CreateWidget(kGuiTypePanel, 5, y, 72, 22, kFlagRows[i].label, m_blockFlagsWindow, id));
        label->m_draggable = false;
        label->m_fillColor = kLabelFill;
        label->m_textFlags = kLabelFlags;
        label->m_textScale = FitTextScale(label->m_caption, 70.0f);
        m_flagLabels[i] = label;
        m_flagValues[i] = gui.CreateWidget(kGuiTypeCheckbox, 82, y, 22, 22, L"", m_blockFlagsWindow, id);
        m_flagApplies[i] = gui.CreateWidget(kGuiTypeCheckbox, 109, y, 22, 22, L"", m_blockFlagsWindow, id);
    }
}

void CGameEditor::CreateEntityBlocksWindow()
{
    if (!g_Gui || !m_rootPanel)
    {
        return;
    }
    CGui& gui = *g_Gui;
    const GuiWidgetId id = GuiIdOf(this);
    m_entityBlocksWindow = gui.CreateWidget(kGuiTypeWindow, 128, 128, 120, 160, L"Entity blocks", m_rootPanel, id);
    m_entityBlocksWindow->m_fillColor = kToolWindowFill;
    m_entityBlocksWindow->m_visible = false;
    m_entityBlocksAddButton = gui.CreateWidget(kGuiTypeButton, 5, 5, 32, 22, L"Add", m_entityBlocksWindow, id);
    m_blockIndexBox = gui.CreateWidget(kGuiTypeEditBox, 42, 5, 32, 22, L"", m_entityBlocksWindow, id);
    for (size_t i = 0; i < m_slotButtons.size(); ++i)
    {
        const auto slot = static_cast<int32_t>(i);
        // Two columns at x 5 and 42, a new row every two slots: slot 5 sits at x 42, y 32 + 27 * 2
        // = 86.
        m_slotButtons[i] = gui.CreateWidget(kGuiTypeButton, 5 + 37 * (slot % 2), 32 + 27 * (slot / 2), 32, 22, L"",
                                            m_entityBlocksWindow, id);
    }
}

void CGameEditor::CloseToolWindows()
{
    // The slots and the index box are emptied and hidden, so the next Refresh starts from the
    // entity's stored blocks.
    CloseEntityWindow();
    if (m_blockIndexBox)
    {
        m_blockIndexBox->m_caption.clear();
    }
    for (CGuiWidget* slot : m_slotButtons)
    {
        if (slot)
        {
            slot->m_caption.clear();
            slot->m_visible = false;
        }
    }
    for (CGuiWidget* window : {m_entityWindow, m_blockFlagsWindow, m_entityBlocksWindow})
    {
        if (window)
        {
            window->m_visible = false;
        }
    }
}
