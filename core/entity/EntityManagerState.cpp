// Saved games: the entity set written to and read from a gzip stream. A save goes through
// "<path>.tmp" and a rename; a load checks the whole file before it touches the running game.
#include "core/app/Log.h"
#include "core/entity/Entity.h"
#include "core/entity/EntityManager.h"
#include "core/entity/EntityType.h"
#include "core/entity/SaveStream.h"
#include "platform/GzFile.h"
#include "platform/StringUtil.h"

#include <cstring>
#include <filesystem>
#include <system_error>

namespace
{
constexpr uint64_t kEntityHeaderBytes = 32 + 32 + 4 + 4 + 1 + 1 + 1;
constexpr uint64_t kMaxSavedGameBytes = 512ull * 1024 * 1024;

// Reads the file through once: it must be gzip data whose stream and check value are intact, and
// its entity count must be plausible. Answers the count.
bool CheckSavedGame(const std::wstring& path, uint32_t& count)
{
    plat::CGzFile file;
    if (!file.Open(path, "rb"))
    {
        LogPrintf("EMGR: Can't open saved game: %ls\n", path.c_str());
        return false;
    }
    std::vector<uint8_t> chunk(64 * 1024);
    uint64_t total = 0;
    uint8_t head[4] = {};
    for (;;)
    {
        const int64_t got = file.Read(chunk.data(), chunk.size());
        if (got < 0)
        {
            LogPrintf("EMGR: Saved game is damaged: %ls\n", path.c_str());
            return false;
        }
        if (total == 0 && got > 0 && file.IsDirect())
        {
            LogPrintf("EMGR: Not a saved game: %ls\n", path.c_str());
            return false;
        }
        for (int64_t i = 0; i < got && total + static_cast<uint64_t>(i) < 4; ++i)
        {
            head[total + static_cast<uint64_t>(i)] = chunk[static_cast<size_t>(i)];
        }
        total += static_cast<uint64_t>(got);
        if (got == 0)
        {
            break;
        }
        if (total > kMaxSavedGameBytes)
        {
            LogPrintf("EMGR: Saved game is too large: %ls\n", path.c_str());
            return false;
        }
    }
    if (total < 4)
    {
        LogPrintf("EMGR: Saved game is damaged: %ls\n", path.c_str());
        return false;
    }
    count = (uint32_t(head[0]) << 24) | (uint32_t(head[1]) << 16) | (uint32_t(head[2]) << 8) | head[3];
    if (count > CEntityManager::kMaxSavedEntities || 4 + count * kEntityHeaderBytes > total)
    {
        LogPrintf("EMGR: Saved game holds a bad entity count (%u): %ls\n", count, path.c_str());
        return false;
    }
    return true;
}
} // namespace

bool CEntityManager::SaveState(const std::wstring& path)
{
    const std::filesystem::path target(WideToNarrow(path));
    const std::filesystem::path temp(WideToNarrow(path) + ".tmp");
    std::error_code error;
    if (target.has_parent_path() && !std::filesystem::is_directory(target.parent_path(), error))
    {
        std::filesystem::create_directories(target.parent_path(), error);
        if (error)
        {
            LogPrintf("EMGR: Can't create the folder of saved game: %ls\n", path.c_str());
            return false;
        }
    }
    plat::CGzFile file;
    if (!file.Open(NarrowToWide(temp.string()), "wb"))
    {
        LogPrintf("EMGR: Can't write saved game: %ls\n", path.c_str());
        return false;
    }
    bool written = false;
    {
        CSaveStreamWriter stream(file);
        uint32_t count = static_cast<uint32_t>(m_all.size());
        TransferU32(&stream, count);
        for (CEntity* entity : m_all)
        {
            char typeName[32] = {};
            if (entity->m_type)
            {
                std::memcpy(typeName, entity->m_type->m_name, sizeof(typeName));
            }
            stream.Transfer(typeName, sizeof(typeName));
            stream.Transfer(entity->m_name, sizeof(entity->m_name));
            TransferI32(&stream, entity->m_updateOrder);
            TransferI32(&stream, entity->m_drawOrder);
            TransferBool(&stream, entity->m_updateEnabled);
            TransferBool(&stream, entity->m_drawEnabled);
            TransferBool(&stream, entity->m_removePending);
            entity->Save(&stream);
        }
        written = stream.Flush();
    }
    written = file.Close(true) && written;
    if (written)
    {
        std::filesystem::rename(temp, target, error);
        written = !error;
    }
    if (!written)
    {
        std::filesystem::remove(temp, error);
        LogPrintf("EMGR: Can't write saved game: %ls\n", path.c_str());
        return false;
    }
    return true;
}

bool CEntityManager::LoadState(const std::wstring& path)
{
    if (m_drawing)
    {
        LogPrintf("EMGR: Can't load a saved game while drawing\n");
        return false;
    }
    uint32_t count = 0;
    if (!CheckSavedGame(path, count))
    {
        return false;
    }
    const int32_t pass = m_pass;
    m_pass = kPassNone;
    Clear();
    ReadSavedSet(path, count);
    SortUpdateList();
    SortDrawList();
    m_pass = pass;
    m_running = nullptr;
    // The update pass that called the load stops as soon as the caller's update returns.
    if (pass == kPassUpdate)
    {
        m_passIndex = m_updateList.size();
        m_abort = true;
    }
    return true;
}

bool CEntityManager::ReadSavedSet(const std::wstring& path, uint32_t count)
{
    plat::CGzFile file;
    if (!file.Open(path, "rb"))
    {
        LogPrintf("EMGR: Can't open saved game: %ls\n", path.c_str());
        return false;
    }
    CSaveStreamReader stream(file);
    uint32_t ignored = 0;
    TransferU32(&stream, ignored);
    for (uint32_t i = 0; i < count; ++i)
    {
        char typeName[33] = {};
        stream.Transfer(typeName, 32);
        if (stream.HasFailed())
        {
            LogPrintf("EMGR: Saved game ends early: %ls\n", path.c_str());
            return false;
        }
        CEntityType* type = FindEntityType(typeName);
        if (!type)
        {
            LogPrintf("EMGR: Entity doesn't exist: %.32s\n", typeName);
            return false;
        }
        m_loading = true;
        CEntity* entity = type->m_factory();
        m_loading = false;
        m_all.push_back(entity);
        TransferName32(&stream, entity->m_name);
        TransferI32(&stream, entity->m_updateOrder);
        TransferI32(&stream, entity->m_drawOrder);
        TransferBool(&stream, entity->m_updateEnabled);
        TransferBool(&stream, entity->m_drawEnabled);
        TransferBool(&stream, entity->m_removePending);
        entity->Load(&stream);
        if (stream.HasFailed())
        {
            // An entity whose record is cut short or out of range is not kept half-loaded.
            LogPrintf("EMGR: Saved game ends early: %ls\n", path.c_str());
            Delete(entity);
            return false;
        }
    }
    return true;
}
