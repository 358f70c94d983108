#pragma once
// The owner of every entity: creates entities by type name, keeps them in creation, update and draw
// order, runs the three passes, deletes on request or when an entity asks to be removed, finds
// entities by name or type, and saves and loads the whole set.

#include "core/entity/EntityParams.h"
#include "core/entity/SaveStream.h"
#include "platform/File.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

class CEntity;
class CEntityType;

/// Told about each entity just before the manager destroys it (Delete, the removal sweep, Clear),
/// so that whoever lists entities drops it. It must not delete entities.
class IEntityDeletionObserver
{
public:
    virtual void OnEntityDeleting(CEntity* entity) = 0;

protected:
    ~IEntityDeletionObserver() = default;
};

/// One entity of a saved game as a set check sees it: its type, its name and its own record.
struct SSavedEntityRecord
{
    const CEntityType* type = nullptr;
    const char* name = nullptr;      ///< the 32-byte name field, terminated
    std::span<const uint8_t> record; ///< what the entity's Load reads, after its header
};

/// Judges a saved game's entities as a whole. The read tells it of each entity before that entity's
/// record check runs, so that what the record checks note can be put down to their entities (each
/// check runs once a read); once every record passed its own check, and before anything changes, it
/// judges the set.
class ISavedSetCheck
{
public:
    /// The read has reached the entity at index (the file's order) and runs its record check next.
    virtual void BeginRecord(size_t index) = 0;

    /// False refuses the saved game as damaged (the check logs why). version is the content's format
    /// version, which each record is read with.
    virtual bool CheckSet(std::span<const SSavedEntityRecord> entities, uint32_t version) = 0;

protected:
    ~ISavedSetCheck() = default;
};

/// Cursor of FindNextByType; set every field to zero before the first call.
struct SEntityFindCursor
{
    int32_t count = 0; ///< entities in the manager at the last hit
    int32_t index = 0; ///< creation index of the last hit
    CEntity* entity = nullptr;
};

class CEntityManager
{
public:
    CEntityManager();
    virtual ~CEntityManager();
    CEntityManager(const CEntityManager&) = delete;
    CEntityManager& operator=(const CEntityManager&) = delete;

    /// Makes an entity of a registered type, hands it params (an empty map when null; the map stays
    /// the caller's) and enters it in the lists, before the entities of equal order. Answers null for
    /// an unknown type (logged) and, silently, while a saved game is being loaded. Created during the
    /// update pass, it is updated in the same pass only when its order places it after the running
    /// entity; created during the draw or overlay pass, it is first visited by the next pass.
    virtual CEntity* Create(const char* typeName, EntityParamMap* params);

    /// Deletes an entity now. Refused (logged) for the entity whose update is running: it sets its
    /// remove-pending flag instead. During the draw and overlay passes the entity is only marked
    /// remove-pending. A pointer the manager does not hold is logged and left alone.
    virtual void Delete(CEntity* entity);

    /// Deletes the entities in turn, each as Delete would (with its refusals), passing over each one
    /// that a deletion before it took along; what the deletions create stays. The lists let go of the
    /// deleted entities together after the last (or when they are read before), so a level's
    /// thousands of entities go in time in proportion to their number.
    void DeleteEach(std::span<CEntity* const> entities);

    /// First entity of the type / of the name in creation order, or null. By type, an entity counts
    /// under its type record's name (every record registered under that name).
    virtual CEntity* FindByType(const char* typeName);
    virtual CEntity* FindByName(const char* name);

    /// Next entity of the type after the cursor's hit (from the first when cursor->entity is null);
    /// null when there is none, with the cursor left as it was. The search starts at the creation
    /// index after the cursor's index, as it stands now.
    virtual CEntity* FindNextByType(const char* typeName, SEntityFindCursor* cursor);

    /// Calls visit(entity) for each entity of the type in creation order, the order of FindNextByType,
    /// until visit returns false. visit must not create or delete entities.
    template <class TVisit> void VisitType(const char* typeName, TVisit&& visit) const
    {
        if (const std::deque<SIndexed>* list = EntitiesOfType(typeName))
        {
            for (const SIndexed& indexed : *list)
            {
                if (!visit(indexed.entity))
                {
                    return;
                }
            }
        }
    }

    /// Gives a listed entity another type record after its creation; lookups by type follow it. An
    /// entity's m_type changes only here once the manager holds it.
    void SetEntityType(CEntity* entity, CEntityType* type);

    /// Why a saved game was refused.
    enum class ESavedGameProblem
    {
        None,
        CannotOpen,   ///< the file is missing or cannot be read
        Damaged,      ///< not a saved game, or its content cannot be read whole
        OtherVersion, ///< written by a version of the game whose saves this one cannot read
        TooLarge,     ///< its content passes kMaxSavedGameBytes
        Busy,         ///< asked during the draw or overlay pass
    };

    /// Replaces the entity set with a saved game. The whole file is read and every record checked
    /// first (its type known, its record sound by its type's EntityRecordCheck, the entity count
    /// exactly the records the content holds), then the set as a whole by setCheck when one is
    /// given; when anything fails nothing changes, the answer is false and GetLoadRefusal says why.
    /// Called from an entity's update, that entity is destroyed with the rest of the old set before
    /// this answers true, so the caller must return at once without touching its members; the
    /// running update pass then stops. Refused during the draw and overlay passes.
    virtual bool LoadState(const std::wstring& path, ISavedSetCheck* setCheck = nullptr);

    /// LoadState on a saved game's content already uncompressed in memory (LoadState reads its file
    /// into memory and calls this). source names the content in log lines.
    virtual bool LoadStateFromMemory(std::span<const uint8_t> content, const std::wstring& source,
                                     ISavedSetCheck* setCheck = nullptr);

    /// Reads and checks a saved game as LoadState does, without loading it: true when LoadState
    /// would take it (GetLoadRefusal says why not).
    bool CheckState(const std::wstring& path, ISavedSetCheck* setCheck = nullptr);

    /// Why the last LoadState, LoadStateFromMemory or CheckState refused its saved game.
    ESavedGameProblem GetLoadRefusal() const { return m_loadRefusal; }

    /// Writes the entity set to path through "<path>.tmp" and a rename, creating the folder when it
    /// is missing; the previous file survives any failure. Answers false (logged) on failure.
    virtual bool SaveState(const std::wstring& path);

    /// The system's reason why the last SaveState failed (permission denied, no space left ...);
    /// empty after a save that was written, or when the system gave none.
    std::error_code GetSaveError() const { return m_saveFailure.reason; }

    /// That reason with the path the save stopped at: its temporary file, the saved game itself when
    /// the rename over it failed, or the folder that could not be made.
    const plat::WriteFailure& GetSaveFailure() const { return m_saveFailure; }

    /// Writes the entity set as a saved game's uncompressed content (what SaveState compresses into
    /// its file). False when an entity's save failed; content then holds what was written before.
    bool SaveStateToMemory(std::vector<uint8_t>& content);

    /// The update pass (each update-enabled entity in update order), then the removal sweep.
    void Update();

    /// The draw pass: each draw-enabled entity in draw order.
    void Draw();

    /// The overlay pass: every entity of the draw list, whatever its flags.
    void DrawOverlay();

    /// Destroys every entity in creation order (each still listed while its destructor runs).
    void Clear();

    /// Rebuild a list from the creation order and sort it by order; among equal orders the entity
    /// created later comes first, as when entities are created one by one.
    void SortUpdateList();
    void SortDrawList();

    /// Adds an observer (not owned; once only); it stays until removed.
    void AddDeletionObserver(IEntityDeletionObserver* observer);
    void RemoveDeletionObserver(IEntityDeletionObserver* observer);

    /// Entities in creation order.
    const std::vector<CEntity*>& GetEntities() const
    {
        DropDestroyed();
        return m_all;
    }

    const std::vector<CEntity*>& GetUpdateList() const
    {
        SettleLists();
        return m_updateList;
    }

    const std::vector<CEntity*>& GetDrawList() const
    {
        SettleLists();
        return m_drawList;
    }

    /// Entries the list and deletion work has visited or moved so far (the creation, update, draw and
    /// newcomer lists, the type index, the sets of a deletion run): a measure of that work which grows
    /// in proportion to the entities when it is linear, whatever the machine's speed.
    size_t GetListWork() const { return m_listWork; }

    /// Cap on the entity count of a saved game.
    static constexpr uint32_t kMaxSavedEntities = 100000;
    /// Cap on a saved game's uncompressed content: far above what any level saves.
    static constexpr uint64_t kMaxSavedGameBytes = 64ull << 20;
    /// A saved game's content begins with these four bytes, then its format version and its entity
    /// count (32 bits each, most significant byte first). Versions from kOldestSavedGameVersion on
    /// are read, each record as its version wrote it; content of an older version, or from before
    /// versions (the count first), is refused.
    static constexpr uint8_t kSavedGameMagic[4] = {'G', 'S', 'A', 'V'};
    static constexpr uint32_t kSavedGameVersion = kSavedGameFormatVersion;
    static constexpr uint32_t kOldestSavedGameVersion = kOldestSavedGameFormatVersion;
    static constexpr size_t kSavedGameHeadBytes = 12;

private:
    enum EPass : int32_t
    {
        kPassNone = 0,
        kPassUpdate = 1,
        kPassDraw = 2,
    };

    /// The refusals of Delete: false (logged) for the running entity, and during the draw and overlay
    /// passes, which only mark the entity remove-pending.
    bool MayDeleteNow(CEntity* entity);
    /// Takes an unlisted entity out of the type index, tells the observers and destroys it.
    void Destroy(CEntity* entity);
    /// Enters the newcomers (newest first) in the list before the entities of equal order, moving the
    /// running entity's place in the update pass on past those placed before it.
    void MergeNewcomers(std::vector<CEntity*>& list, std::vector<CEntity*> newcomers, bool update) const;
    void JoinNewcomersNow() const;
    void RemoveFromList(std::vector<CEntity*>& list, CEntity* entity, bool update);
    void SweepRemoved();
    void TellDeletion(CEntity* entity);
    /// The index by type name: an entity joins its type's list when it is listed and leaves it when
    /// it is unlisted (type is the record it was listed under).
    void IndexAdd(CEntity* entity);
    void IndexRemove(CEntity* entity, const CEntityType* type);
    struct SIndexed
    {
        CEntity* entity;
        size_t place; ///< its index in m_all; right unless m_placesStale
    };
    /// The entities of a type name in creation order, or null for a name no listed entity has.
    const std::deque<SIndexed>* EntitiesOfType(const char* typeName) const;
    /// Brings every entity's creation index up to date after removals.
    void RenumberPlaces();

    /// Takes the entities Clear and DeleteEach have destroyed so far out of the creation, update and
    /// draw lists; every read of those lists comes after it.
    void DropDestroyed() const
    {
        if (m_destroyedFront != 0 || !m_unlisted.empty())
        {
            DropDestroyedNow();
        }
    }

    void DropDestroyedNow() const;

    /// Brings the update and draw lists up to date: the destroyed entities out, the newcomers in.
    void SettleLists() const
    {
        DropDestroyed();
        if (!m_newcomers.empty())
        {
            JoinNewcomersNow();
        }
    }

    void WriteSavedSet(CSaveStream& stream);
    struct SStagedEntity;
    /// The uncompressed content of a saved game's file, within kMaxSavedGameBytes.
    bool ReadSavedGameFile(const std::wstring& path, std::unique_ptr<uint8_t[]>& content, size_t& size);
    /// The first step of a load: reads the whole content, each record walked by its type's check,
    /// into staged; false (logged, m_loadRefusal set) when any of it is unsound. Changes no entity.
    bool StageSavedGame(std::span<const uint8_t> content, const std::wstring& source,
                        std::vector<SStagedEntity>& staged, uint32_t& version, ISavedSetCheck* setCheck);
    /// The second step, on a cleared set: makes the staged entities, each loading its own record.
    void ApplySavedSet(std::span<const uint8_t> content, const std::vector<SStagedEntity>& staged, uint32_t version,
                       const std::wstring& source);

    // Clear destroys the entities from the front of m_all and leaves them listed until the lists are
    // next read (DropDestroyed), and newcomers join the update and draw lists when those are next
    // read (SettleLists): the reads that bring the lists up to date are const.
    mutable std::vector<CEntity*> m_all;
    mutable std::vector<CEntity*> m_updateList;
    mutable std::vector<CEntity*> m_drawList;
    /// Created since the update and draw lists last took newcomers in, in creation order; already in
    /// m_all and the type index.
    mutable std::vector<CEntity*> m_newcomers;
    mutable size_t m_destroyedFront = 0;  ///< the first entities of m_all, destroyed and still listed
    /// Destroyed by DeleteEach and still in the three lists.
    mutable std::unordered_set<const CEntity*> m_unlisted;
    /// While DeleteEach runs: the entities the manager holds, and every one destroyed since it began
    /// (an address that comes back with a newcomer is still not one of those to delete).
    struct SDeletionRun
    {
        std::unordered_set<const CEntity*> held;
        std::unordered_set<const CEntity*> destroyed;
    };
    std::unique_ptr<SDeletionRun> m_run;
    std::vector<CEntity*> m_drawSnapshot; ///< the draw list as a draw or overlay pass began
    std::vector<IEntityDeletionObserver*> m_deletionObservers;
    /// The entities of each type name in creation order: lookups by type read only their own type's.
    std::map<std::string, std::deque<SIndexed>, std::less<>> m_byType;
    bool m_placesStale = false; ///< an entity left m_all since the places were last numbered

    mutable size_t m_listWork = 0;  ///< see GetListWork
    mutable size_t m_passIndex = 0; ///< the running entity's index in the update list during the update pass
    int32_t m_pass = kPassNone;
    bool m_drawing = false;          ///< a draw or overlay pass is running
    bool m_loading = false;          ///< set around each factory call of a load: Create answers null
    bool m_abort = false;            ///< the update pass stops after the running entity
    CEntity* m_running = nullptr;    ///< the entity whose update is running
    CEntity* m_destroying = nullptr; ///< the entity Clear is destroying
    ESavedGameProblem m_loadRefusal = ESavedGameProblem::None;
    plat::WriteFailure m_saveFailure;
};

extern CEntityManager* g_EntityManager;

/// The caption of the box that tells the player a saved game was refused.
inline constexpr const wchar_t* kLoadRefusedCaption = L"Load saved game";

/// What the player is told when the saved game at path was refused for that reason.
std::wstring SavedGameRefusalText(const std::wstring& path, CEntityManager::ESavedGameProblem problem);
