// Saved games: the entity set written to and read from a gzip stream. A save goes through
// "<path>.tmp" and a rename; a load reads and checks the whole file into memory before it touches
// the running game, and then reads the set from there.
#include "core/app/Log.h"
#include "core/entity/Entity.h"
#include "core/entity/EntityManager.h"
#include "core/entity/EntityType.h"
#include "core/entity/SaveStream.h"
#include "platform/GzFile.h"
#include "platform/StringUtil.h"

#include <algorithm>

#include <cstring>
#include <filesystem>
#include <system_error>

namespace
{
constexpr uint64_t kEntityHeaderBytes = 32 + 32 + 4 + 4 + 1 + 1 + 1;
constexpr uint64_t kMaxSavedGameBytes = 512ull * 1024 * 1024;

// Reads the whole uncompressed content of a saved game: it must be gzip data whose stream and check
// value are intact, and no larger than any saved game can be.
bool ReadSavedGameFile(const std::wstring& path, std::vector<uint8_t>& content)
{
    plat::CGzFile file;
    if (!file.Open(path, "rb"))
    {
        LogPrintf("EMGR: Can't open saved game: %ls\n", path.c_str());
        return false;
    }
    constexpr size_t kChunkBytes = 64 * 1024;
    content.clear();
    for (;;)
    {
        const size_t used = content.size();
        content.resize(used + kChunkBytes);
        const int64_t got = file.Read(content.data() + used, kChunkBytes);
        content.resize(used + static_cast<size_t>(std::max<int64_t>(got, 0)));
        if (got < 0)
        {
            LogPrintf("EMGR: Saved game is damaged: %ls\n", path.c_str());
            return false;
        }
        if (used == 0 && got > 0 && file.IsDirect())
        {
            LogPrintf("EMGR: Not a saved game: %ls\n", path.c_str());
            return false;
        }
        if (got == 0)
        {
            return true;
        }
        if (content.size() > kMaxSavedGameBytes)
        {
            LogPrintf("EMGR: Saved game is too large: %ls\n", path.c_str());
            return false;
        }
    }
}

uint32_t ReadBigEndian32(const uint8_t* bytes)
{
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
}

// The head of the content: this version of the format, and an entity count plausible for its size.
bool CheckSavedGame(std::span<const uint8_t> content, const std::wstring& source, uint32_t& count)
{
    constexpr size_t kHead = CEntityManager::kSavedGameHeadBytes;
    if (content.size() >= 4 && !std::equal(content.begin(), content.begin() + 4, CEntityManager::kSavedGameMagic))
    {
        LogPrintf("EMGR: Saved game is of an older version, or damaged: %ls\n", source.c_str());
        return false;
    }
    if (content.size() < kHead)
    {
        LogPrintf("EMGR: Saved game is damaged: %ls\n", source.c_str());
        return false;
    }
    const uint32_t version = ReadBigEndian32(content.data() + 4);
    if (version != CEntityManager::kSavedGameVersion)
    {
        LogPrintf("EMGR: Saved game is of version %u, not %u: %ls\n", version, CEntityManager::kSavedGameVersion,
                  source.c_str());
        return false;
    }
    count = ReadBigEndian32(content.data() + 8);
    if (count > CEntityManager::kMaxSavedEntities || kHead + count * kEntityHeaderBytes > content.size())
    {
        LogPrintf("EMGR: Saved game holds a bad entity count (%u): %ls\n", count, source.c_str());
        return false;
    }
    return true;
}
} // namespace

void CEntityManager::WriteSavedSet(CSaveStream& stream)
{
    uint8_t magic[4];
    std::copy(std::begin(kSavedGameMagic), std::end(kSavedGameMagic), magic);
    stream.Transfer(magic, sizeof(magic));
    uint32_t version = kSavedGameVersion;
    TransferU32(&stream, version);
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
}

bool CEntityManager::SaveStateToMemory(std::vector<uint8_t>& content)
{
    content.clear();
    CSaveStreamMemoryWriter stream(content);
    WriteSavedSet(stream);
    return !stream.HasFailed();
}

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
        WriteSavedSet(stream);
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
    std::vector<uint8_t> content;
    return ReadSavedGameFile(path, content) && LoadStateFromMemory(content, path);
}

bool CEntityManager::LoadStateFromMemory(std::span<const uint8_t> content, const std::wstring& source)
{
    if (m_drawing)
    {
        LogPrintf("EMGR: Can't load a saved game while drawing\n");
        return false;
    }
    uint32_t count = 0;
    if (!CheckSavedGame(content, source, count) || !CheckSavedRecords(content, count, source))
    {
        return false;
    }
    const int32_t pass = m_pass;
    m_pass = kPassNone;
    Clear();
    CSaveStreamMemoryReader stream(content.data() + kSavedGameHeadBytes, content.size() - kSavedGameHeadBytes);
    ReadSavedSet(stream, count, source);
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

bool CEntityManager::CheckSavedRecords(std::span<const uint8_t> content, uint32_t count, const std::wstring& source)
{
    CSaveStreamMemoryReader stream(content.data() + kSavedGameHeadBytes, content.size() - kSavedGameHeadBytes);
    for (uint32_t i = 0; i < count; ++i)
    {
        char typeName[33] = {};
        stream.Transfer(typeName, 32);
        uint8_t header[kEntityHeaderBytes - 32] = {};
        stream.Transfer(header, sizeof(header));
        if (stream.HasFailed())
        {
            LogPrintf("EMGR: Saved game ends early: %ls\n", source.c_str());
            return false;
        }
        const CEntityType* type = FindEntityType(typeName);
        if (!type)
        {
            return true; // the load itself reports it and keeps the records before it
        }
        if (!type->m_hasRecord)
        {
            continue;
        }
        if (!type->m_checkRecord)
        {
            return true; // a record without a check cannot be walked over
        }
        if (!type->m_checkRecord(&stream) || stream.HasFailed())
        {
            LogPrintf("EMGR: Saved game holds a damaged \"%s\" record: %ls\n", typeName, source.c_str());
            return false;
        }
    }
    return true;
}

bool CEntityManager::ReadSavedSet(CSaveStream& stream, uint32_t count, const std::wstring& source)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        char typeName[33] = {};
        stream.Transfer(typeName, 32);
        if (stream.HasFailed())
        {
            LogPrintf("EMGR: Saved game ends early: %ls\n", source.c_str());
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
        IndexAdd(entity);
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
            LogPrintf("EMGR: Saved game ends early: %ls\n", source.c_str());
            Delete(entity);
            return false;
        }
    }
    return true;
}
