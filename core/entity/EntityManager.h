#pragma once
// The owner of every entity: creates entities by type name, keeps them in creation, update and draw
// order, runs the three passes, deletes on request or when an entity asks to be removed, finds
// entities by name or type, and saves and loads the whole set.

#include "core/entity/EntityParams.h"

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

class CEntity;
class CEntityType;
class CSaveStream;

/// Told about each entity just before the manager destroys it (Delete, the removal sweep, Clear),
/// so that whoever lists entities drops it. It must not delete entities.
class IEntityDeletionObserver
{
public:
    virtual void OnEntityDeleting(CEntity* entity) = 0;

protected:
    ~IEntityDeletionObserver() = default;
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
        if (const std::vector<SIndexed>* list = EntitiesOfType(typeName))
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

    /// Replaces the entity set with a saved game. The file is opened and checked first: when it is
    /// missing or damaged before its first record, or a record that its type's record check can
    /// reach is unsound (EntityRecordCheck), nothing changes and the answer is false. Called
    /// from an entity's update, that entity is destroyed with the rest of the old set before this
    /// returns, so the caller must return at once without touching its members; the running update
    /// pass then stops. Refused during the draw and overlay passes.
    virtual bool LoadState(const std::wstring& path);

    /// LoadState on a saved game's content already uncompressed in memory (LoadState reads its file
    /// into memory and calls this). source names the content in log lines. Content that is damaged
    /// before its first record changes nothing and answers false.
    virtual bool LoadStateFromMemory(std::span<const uint8_t> content, const std::wstring& source);

    /// Writes the entity set to path through "<path>.tmp" and a rename, creating the folder when it
    /// is missing; the previous file survives any failure. Answers false (logged) on failure.
    virtual bool SaveState(const std::wstring& path);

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
    const std::vector<CEntity*>& GetEntities() const { return m_all; }

    const std::vector<CEntity*>& GetUpdateList() const { return m_updateList; }

    const std::vector<CEntity*>& GetDrawList() const { return m_drawList; }

    /// Cap on the entity count of a saved game.
    static constexpr uint32_t kMaxSavedEntities = 100000;
    /// A saved game's content begins with these four bytes, then its format version and its entity
    /// count (32 bits each, most significant byte first). Content of another version, or from before
    /// versions (the count first), is refused: records change between versions.
    static constexpr uint8_t kSavedGameMagic[4] = {'G', 'S', 'A', 'V'};
    static constexpr uint32_t kSavedGameVersion = 2;
    static constexpr size_t kSavedGameHeadBytes = 12;

private:
    enum EPass : int32_t
    {
        kPassNone = 0,
        kPassUpdate = 1,
        kPassDraw = 2,
    };

    void InsertOrdered(std::vector<CEntity*>& list, CEntity* entity, bool update);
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
    const std::vector<SIndexed>* EntitiesOfType(const char* typeName) const;
    /// Brings every entity's creation index up to date after removals.
    void RenumberPlaces();
    void WriteSavedSet(CSaveStream& stream);
    bool ReadSavedSet(CSaveStream& stream, uint32_t count, const std::wstring& source);
    /// Walks the records with the types' record checks, up to the first record that cannot be
    /// walked over (an unknown type, or a type with a record but no check); false on an unsound one.
    static bool CheckSavedRecords(std::span<const uint8_t> content, uint32_t count, const std::wstring& source);

    std::vector<CEntity*> m_all;
    std::vector<CEntity*> m_updateList;
    std::vector<CEntity*> m_drawList;
    std::vector<CEntity*> m_drawSnapshot; ///< the draw list as a draw or overlay pass began
    std::vector<IEntityDeletionObserver*> m_deletionObservers;
    /// The entities of each type name in creation order: lookups by type read only their own type's.
    std::map<std::string, std::vector<SIndexed>, std::less<>> m_byType;
    bool m_placesStale = false; ///< an entity left m_all since the places were last numbered

    size_t m_passIndex = 0; ///< the running entity's index in the update list during the update pass
    int32_t m_pass = kPassNone;
    bool m_drawing = false;          ///< a draw or overlay pass is running
    bool m_loading = false;          ///< set around each factory call of a load: Create answers null
    bool m_abort = false;            ///< the update pass stops after the running entity
    CEntity* m_running = nullptr;    ///< the entity whose update is running
    CEntity* m_destroying = nullptr; ///< the entity Clear is destroying
};

extern CEntityManager* g_EntityManager;
