// Saved games: the input is the uncompressed content of a save (gzip-wrapped here), or, when it starts
// with 'R', the file's raw bytes from the next byte on. It is loaded over a running entity set; a set
// that loads must save and load again to the same entities.
#include "core/entity/Entity.h"
#include "core/entity/EntityManager.h"
#include "core/entity/EntityType.h"
#include "core/entity/SaveStream.h"
#include "fuzz/FuzzSupport.h"
#include "platform/GzFile.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// An entity whose own record holds every kind of field the helpers move.
class CFuzzEntity : public CEntity
{
public:
    DECLARE_ENTITY_TYPE();

    void Save(CSaveStream* stream) override { Transfer(stream); }

    void Load(CSaveStream* stream) override { Transfer(stream); }

private:
    void Transfer(CSaveStream* stream)
    {
        TransferI32(stream, m_number);
        TransferDouble(stream, m_real);
        TransferWideString(stream, m_wide, 4096);
        TransferString(stream, m_narrow, 4096);
        uint32_t count = static_cast<uint32_t>(m_values.size());
        TransferCount(stream, count, 1024);
        m_values.resize(count);
        TransferArrayReversed(stream, m_values.data(), m_values.size(), sizeof(float));
    }

    int32_t m_number = 0;
    double m_real = 0.0;
    std::wstring m_wide;
    std::string m_narrow;
    std::vector<float> m_values;
};

REGISTER_ENTITY_TYPE(CFuzzEntity, "fuzz_entity")

std::unique_ptr<CEntityManager> s_manager;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_support::EnterScratchFolder("saved_game");
    s_manager = std::make_unique<CEntityManager>();
    g_EntityManager = s_manager.get();
    std::atexit(
        []
        {
            g_EntityManager = nullptr;
            s_manager.reset();
        });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0 && data[0] == 'R')
    {
        fuzz_support::WriteFile("in.gsf", data + 1, size - 1);
    }
    else
    {
        plat::CGzFile file;
        if (!file.Open(L"in.gsf", "wb") || !file.Write(data, size) || !file.Close())
        {
            std::abort();
        }
    }
    s_manager->Clear();
    s_manager->Create("fuzz_entity", nullptr);
    if (!s_manager->LoadState(L"in.gsf"))
    {
        if (s_manager->GetEntities().size() != 1)
        {
            std::abort(); // a refused load must leave the running set alone
        }
        return 0;
    }
    const size_t loaded = s_manager->GetEntities().size();
    if (s_manager->GetUpdateList().size() != loaded || s_manager->GetDrawList().size() != loaded)
    {
        std::abort();
    }
    if (!s_manager->SaveState(L"again.gsf") || !s_manager->LoadState(L"again.gsf") ||
        s_manager->GetEntities().size() != loaded)
    {
        std::abort();
    }
    s_manager->Update();
    s_manager->Draw();
    s_manager->DrawOverlay();
    return 0;
}
