// Saved games: the entity set written to and read from a gzip stream. A save goes through
// "<path>.tmp" and a rename. A load is two steps: the whole content is read and every record walked
// with its type's record check into a staged list (what each entity is and where its record lies),
// and only when all of it is sound is the running set cleared and the staged entities made, each
// loading from its own record.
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
#include <memory>
#include <system_error>

namespace
{
// Saves write, after the 4-byte magic, the version and the entity count, one fixed header per
// entity (type name, name, the two orders and three flags) followed by the bytes that entity's own
// Save writes. SaveState and SaveStateToMemory wrap that one writer for a gzip file or a byte
// vector. Loading unzips the file into memory, and StageSavedGame both checks the content and
// records each record's bounds. ApplySavedSet then builds the entities from those bounds, and
// CheckState runs the staging alone. m_saveFailure and m_loadRefusal keep the reason of the last
// failed save or load, and SavedGameRefusalText turns a refusal into the message shown.
constexpr uint64_t kEntityHeaderBytes = 32 + 32 + 4 + 4 + 1 + 1 + 1;

uint32_t ReadBigEndian32(const uint8_t* bytes)
{
    // Most significant byte first, as the version and count are stored: bytes 00 00 01 02 give
    // 258.
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
}

// The system's reason of a failed save, with the path it stopped at, as log lines end with it:
// " (<path>: reason)", or nothing.
std::string ReasonNote(const plat::WriteFailure& failure)
{
    return failure.reason ? " (" + WideToNarrow(plat::DescribeWriteFailure(failure)) + ")" : std::string();
}

// The record's entity as log lines name it: its type, and its name when it has one.
std::string RecordLabel(const char* typeName, const char* name)
{
    std::string label = std::string("\"") + typeName + "\" record";
    if (name[0] != '\0')
    {
        label += std::string(" of \"") + name + "\"";
    }
    return label;
}
} // namespace

/// One entity of a saved game as the check found it: its type, its header and where its own record
/// lies in the content.
struct CEntityManager::SStagedEntity
{
    CEntityType* type = nullptr;
    char name[32] = {};
    int32_t updateOrder = 0;
    int32_t drawOrder = 0;
    bool updateEnabled = false;
    bool drawEnabled = false;
    bool removePending = false;
    size_t recordBegin = 0; ///< offset of the entity's own record in the content
    // Offset just past the record, where the type's check stopped reading; recordEnd - recordBegin
    // is the length Load must consume, and it is zero for a type without a record.
    size_t recordEnd = 0;
};

void CEntityManager::WriteSavedSet(CSaveStream& stream)
{
    DropDestroyed();
    uint8_t magic[4];
    // Transfer is the same call the readers use to fill a buffer, so the constant magic goes
    // through a writable copy.
    std::copy(std::begin(kSavedGameMagic), std::end(kSavedGameMagic), magic);
    stream.Transfer(magic, sizeof(magic));
    uint32_t version = kSavedGameVersion;
    TransferU32(&stream, version);
    uint32_t count = static_cast<uint32_t>(m_all.size());
    TransferU32(&stream, count);
    for (CEntity* entity : m_all)
    {
        // Zero-filled, so an entity without a type still writes its 32 bytes and keeps every later
        // header aligned.
        char typeName[32] = {};
        if (entity->m_type)
        {
            // All 32 bytes are copied, so a 32-character type name is stored without a terminating
            // null; the reader's 33-byte buffer supplies one.
            std::memcpy(typeName, entity->m_type->m_name, sizeof(typeName));
        }
        stream.Transfer(typeName, sizeof(typeName));
        stream.Transfer(entity->m_name, sizeof(entity->m_name));
        TransferI32(&stream, entity->m_updateOrder);
        TransferI32(&stream, entity->m_drawOrder);
        TransferBool(&stream, entity->m_updateEnabled);
        TransferBool(&stream, entity->m_drawEnabled);
        TransferBool(&stream, entity->m_removePending);
        // The record follows its header directly; a load hands the bytes between recordBegin and
        // recordEnd back to the same entity's Load.
        entity->Save(&stream);
    }
}

bool CEntityManager::SaveStateToMemory(std::vector<uint8_t>& content)
{
    // Cleared first, so on return the vector holds this save alone.
    content.clear();
    CSaveStreamMemoryWriter stream(content);
    WriteSavedSet(stream);
    // Success rests only on the stream's failure flag.
    return !stream.HasFailed();
}

bool CEntityManager::SaveState(const std::wstring& path)
{
    // Reset first, so a save that succeeds leaves no reason from an earlier failure.
    m_saveFailure = plat::WriteFailure();
    const std::filesystem::path target(WideToNarrow(path));
    const std::filesystem::path temp(WideToNarrow(path) + ".tmp");
    std::error_code error;
    // If is_directory fails, error is set and create_directories is still tried; it resets error,
    // so only its own outcome decides.
    if (target.has_parent_path() && !std::filesystem::is_directory(target.parent_path(), error))
    {
        std::filesystem::create_directories(target.parent_path(), error);
        if (error)
        {
            m_saveFailure = {error, target.parent_path()};
            LogPrintf("EMGR: Can't create the folder of saved game: %ls%s\n", path.c_str(),
                      ReasonNote(m_saveFailure).c_str());
            return false;
        }
    }
    // A save that was cut off (the program killed before its rename) left its temporary file.
    if (std::filesystem::symlink_status(temp, error).type() != std::filesystem::file_type::not_found && !error)
    {
        LogPrintf("EMGR: Removing the temporary file of a save that did not finish: %ls.tmp\n", path.c_str());
        std::filesystem::remove(temp, error);
    }
    // Made new: should a pipe or a link come to stand there meanwhile, it is neither waited on nor
    // followed.
    plat::CGzFile file;
    if (!file.CreateNew(NarrowToWide(temp.string())))
    {
        m_saveFailure = {file.GetError(), temp};
        LogPrintf("EMGR: Can't write saved game: %ls%s\n", path.c_str(), ReasonNote(m_saveFailure).c_str());
        return false;
    }
    bool written = false;
    {
        // The stream lives in its own scope so it is done with the file before Close.
        CSaveStreamWriter stream(file);
        WriteSavedSet(stream);
        written = stream.Flush();
    }
    // Close comes first in the expression, so it runs even when writing failed and the file is
    // always closed.
    written = file.Close(true) && written;
    // Holds the file's error for the log; when only the stream failed and the file reports no
    // reason, ReasonNote adds nothing.
    m_saveFailure = {file.GetError(), temp};
    if (written)
    {
        // The target is replaced only by a fully written file, so an earlier save at that path
        // stays whole until this moment.
        std::filesystem::rename(temp, target, error);
        written = !error;
        m_saveFailure = written ? plat::WriteFailure() : plat::WriteFailure{error, target};
    }
    if (!written)
    {
        // The temporary file goes on every failure after it was created, a failed rename included.
        std::filesystem::remove(temp, error);
        LogPrintf("EMGR: Can't write saved game: %ls%s\n", path.c_str(), ReasonNote(m_saveFailure).c_str());
        return false;
    }
    return true;
}

bool CEntityManager::ReadSavedGameFile(const std::wstring& path, std::unique_ptr<uint8_t[]>& content, size_t& size)
{
    // The unzipped content is capped at kMaxSavedGameBytes; NotGzip and Damaged both become a
    // Damaged refusal.
    switch (plat::GunzipFile(path, kMaxSavedGameBytes, content, size, true))
    {
    case plat::EGunzipResult::Done:
        return true;
    case plat::EGunzipResult::CannotOpen:
        LogPrintf("EMGR: Can't open saved game: %ls\n", path.c_str());
        m_loadRefusal = ESavedGameProblem::CannotOpen;
        return false;
    case plat::EGunzipResult::NotGzip:
        LogPrintf("EMGR: Not a saved game: %ls\n", path.c_str());
        m_loadRefusal = ESavedGameProblem::Damaged;
        return false;
    case plat::EGunzipResult::Damaged:
        LogPrintf("EMGR: Saved game is damaged: %ls\n", path.c_str());
        m_loadRefusal = ESavedGameProblem::Damaged;
        return false;
    case plat::EGunzipResult::TooLarge:
        LogPrintf("EMGR: Saved game is too large (more than %llu bytes): %ls\n",
                  static_cast<unsigned long long>(kMaxSavedGameBytes), path.c_str());
        m_loadRefusal = ESavedGameProblem::TooLarge;
        return false;
    }
    // Reached only for a result outside the listed cases, leaving m_loadRefusal at None.
    return false;
}

bool CEntityManager::CheckState(const std::wstring& path, ISavedSetCheck* setCheck)
{
    // The same staging a load runs, but the staged list is dropped and the running set is not
    // touched.
    m_loadRefusal = ESavedGameProblem::None;
    std::unique_ptr<uint8_t[]> content;
    size_t size = 0;
    std::vector<SStagedEntity> staged;
    uint32_t version = 0;
    return ReadSavedGameFile(path, content, size) &&
           StageSavedGame(std::span<const uint8_t>(content.get(), size), path, staged, version, setCheck);
}

bool CEntityManager::LoadState(const std::wstring& path, ISavedSetCheck* setCheck)
{
    m_loadRefusal = ESavedGameProblem::None;
    // Refused before the file is even read.
    if (m_drawing)
    {
        LogPrintf("EMGR: Can't load a saved game while drawing\n");
        m_loadRefusal = ESavedGameProblem::Busy;
        return false;
    }
    std::unique_ptr<uint8_t[]> content;
    size_t size = 0;
    return ReadSavedGameFile(path, content, size) &&
           LoadStateFromMemory(std::span<const uint8_t>(content.get(), size), path, setCheck);
}

bool CEntityManager::LoadStateFromMemory(std::span<const uint8_t> content, const std::wstring& source,
                                         ISavedSetCheck* setCheck)
{
    // Checked again here because callers may load from memory directly.
    m_loadRefusal = ESavedGameProblem::None;
    if (m_drawing)
    {
        LogPrintf("EMGR: Can't load a saved game while drawing\n");
        m_loadRefusal = ESavedGameProblem::Busy;
        return false;
    }
    std::vector<SStagedEntity> staged;
    uint32_t version = 0;
    // Every refusal happens here, before Clear, so a bad save leaves the running set as it was.
    if (!StageSavedGame(content, source, staged, version, setCheck))
    {
        return false;
    }
    // The pass is set to none while the set is cleared and rebuilt, then restored, so the checks
    // below see the pass that called the load.
    const int32_t pass = m_pass;
    m_pass = kPassNone;
    Clear();
    ApplySavedSet(content, staged, version, source);
    // Sorted once, after all entities are in place.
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

bool CEntityManager::StageSavedGame(std::span<const uint8_t> content, const std::wstring& source,
                                    std::vector<SStagedEntity>& staged, uint32_t& version, ISavedSetCheck* setCheck)
{
    const auto refuse = [this](ESavedGameProblem problem)
    {
        m_loadRefusal = problem;
        return false;
    };
    constexpr size_t kHead = kSavedGameHeadBytes;
    // Only checked when four bytes exist; shorter content falls to the size check below and is
    // reported as damaged, while a wrong magic reads as another version.
    if (content.size() >= 4 && !std::equal(content.begin(), content.begin() + 4, kSavedGameMagic))
    {
        LogPrintf("EMGR: Saved game is of an older version, or damaged: %ls\n", source.c_str());
        return refuse(ESavedGameProblem::OtherVersion);
    }
    if (content.size() < kHead)
    {
        LogPrintf("EMGR: Saved game is damaged: %ls\n", source.c_str());
        return refuse(ESavedGameProblem::Damaged);
    }
    version = ReadBigEndian32(content.data() + 4);
    if (version < kOldestSavedGameVersion || version > kSavedGameVersion)
    {
        LogPrintf("EMGR: Saved game is of version %u; this game reads versions %u to %u: %ls\n", version,
                  kOldestSavedGameVersion, kSavedGameVersion, source.c_str());
        return refuse(ESavedGameProblem::OtherVersion);
    }
    const uint32_t count = ReadBigEndian32(content.data() + 8);
    // A game always holds the entity that saved it: a save of no entities is not one the game wrote.
    if (count == 0 || count > kMaxSavedEntities || kHead + count * kEntityHeaderBytes > content.size())
    {
        LogPrintf("EMGR: Saved game holds a bad entity count (%u): %ls\n", count, source.c_str());
        return refuse(ESavedGameProblem::Damaged);
    }

    // The reader covers the whole content and first skips the head already parsed above.
    CSaveStreamMemoryReader stream(content.data(), content.size());
    stream.SetFormatVersion(version);
    uint8_t head[kHead];
    stream.Transfer(head, sizeof(head));
    staged.clear();
    staged.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        SStagedEntity entity;
        // One byte more than stored and zero-filled, so the name ends in a null even when all 32
        // bytes are used.
        char typeName[33] = {};
        stream.Transfer(typeName, 32);
        TransferName32(&stream, entity.name);
        TransferI32(&stream, entity.updateOrder);
        TransferI32(&stream, entity.drawOrder);
        TransferBool(&stream, entity.updateEnabled);
        TransferBool(&stream, entity.drawEnabled);
        TransferBool(&stream, entity.removePending);
        // One failure check covers the whole header.
        if (stream.HasFailed())
        {
            LogPrintf("EMGR: Saved game ends early: %ls\n", source.c_str());
            return refuse(ESavedGameProblem::Damaged);
        }
        entity.type = FindEntityType(typeName);
        if (!entity.type)
        {
            LogPrintf("EMGR: Entity doesn't exist: %.32s\n", typeName);
            LogPrintf("EMGR: Saved game holds an entity of an unknown type (record %u of %u): %ls\n", i + 1, count,
                      source.c_str());
            return refuse(ESavedGameProblem::Damaged);
        }
        // The record starts right after its header.
        entity.recordBegin = static_cast<size_t>(stream.Tell());
        if (setCheck)
        {
            setCheck->BeginRecord(i);
        }
        // A type without a record reads nothing, so its record is empty.
        if (entity.type->m_hasRecord)
        {
            const std::string label = RecordLabel(typeName, entity.name);
            if (!entity.type->m_checkRecord)
            {
                LogPrintf("EMGR: Saved game holds a %s that cannot be checked: %ls\n", label.c_str(), source.c_str());
                return refuse(ESavedGameProblem::Damaged);
            }
            // Both the check's answer and the stream count: a check that reads past the end can
            // still return true.
            if (!entity.type->m_checkRecord(&stream) || stream.HasFailed())
            {
                LogPrintf("EMGR: Saved game holds a damaged %s (record %u of %u): %ls\n", label.c_str(), i + 1, count,
                          source.c_str());
                return refuse(ESavedGameProblem::Damaged);
            }
        }
        // The record's extent is whatever the check read, so the type's Load must read exactly the
        // same bytes.
        entity.recordEnd = static_cast<size_t>(stream.Tell());
        staged.push_back(entity);
    }
    // Bytes left after the last record make the whole save refused.
    if (stream.Remaining() != 0)
    {
        LogPrintf("EMGR: Saved game holds more than its %u entities (%zu bytes after them): %ls\n", count,
                  stream.Remaining(), source.c_str());
        return refuse(ESavedGameProblem::Damaged);
    }
    if (setCheck)
    {
        // The spans point into content and stay valid only for this call.
        std::vector<SSavedEntityRecord> records;
        records.reserve(staged.size());
        for (const SStagedEntity& entity : staged)
        {
            records.push_back(
                {entity.type, entity.name, content.subspan(entity.recordBegin, entity.recordEnd - entity.recordBegin)});
        }
        if (!setCheck->CheckSet(records, version))
        {
            LogPrintf("EMGR: Saved game's entities do not make a whole game: %ls\n", source.c_str());
            return refuse(ESavedGameProblem::Damaged);
        }
    }
    return true;
}

void CEntityManager::ApplySavedSet(std::span<const uint8_t> content, const std::vector<SStagedEntity>& staged,
                                   uint32_t version, const std::wstring& source)
{
    for (const SStagedEntity& saved : staged)
    {
        // m_loading is true only while the factory runs.
        m_loading = true;
        CEntity* entity = saved.type->m_factory();
        m_loading = false;
        ++m_listWork;
        m_all.push_back(entity);
        IndexAdd(entity);
        // The saved header overwrites whatever the factory set.
        std::memcpy(entity->m_name, saved.name, sizeof(entity->m_name));
        entity->m_updateOrder = saved.updateOrder;
        entity->m_drawOrder = saved.drawOrder;
        entity->m_updateEnabled = saved.updateEnabled;
        entity->m_drawEnabled = saved.drawEnabled;
        entity->m_removePending = saved.removePending;
        // Each entity reads its own record only, so one that reads amiss cannot shift the others.
        CSaveStreamMemoryReader record(content.data() + saved.recordBegin, saved.recordEnd - saved.recordBegin);
        record.SetFormatVersion(version);
        entity->Load(&record);
        // Load must fail neither early nor short: e.g. a 12-byte record where Load reads 8 leaves
        // 4 remaining and the entity is dropped.
        if (record.HasFailed() || record.Remaining() != 0)
        {
            // The record passed its check: its type's Load and check disagree.
            LogPrintf("EMGR: The %s did not load as its check read it; the entity is left out: %ls\n",
                      RecordLabel(saved.type->m_name, saved.name).c_str(), source.c_str());
            // Deleted after it joined m_all and the index; the remaining entities still load, and
            // the load still returns true.
            Delete(entity);
        }
    }
}

std::wstring SavedGameRefusalText(const std::wstring& path, CEntityManager::ESavedGameProblem problem)
{
    using EProblem = CEntityManager::ESavedGameProblem;
    // None and Damaged both fall through to the damaged text.
    switch (problem)
    {
    case EProblem::CannotOpen:
        return L"The saved game could not be opened:\n" + path;
    case EProblem::OtherVersion:
        return L"The saved game was made by another version of the game and cannot be loaded:\n" + path;
    case EProblem::TooLarge:
        return L"The saved game is too large to be one the game made, and was not loaded:\n" + path;
    case EProblem::Busy:
        return L"The saved game cannot be loaded now:\n" + path;
    case EProblem::None:
    case EProblem::Damaged:
        break;
    }
    return L"The saved game is damaged and was not loaded:\n" + path;
}
