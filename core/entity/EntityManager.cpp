// The entity manager: lists, passes and the rules for changing the lists while a pass runs.
#include "core/entity/EntityManager.h"

#include "core/app/Log.h"
#include "core/entity/Entity.h"
#include "core/entity/EntityType.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

CEntityManager* g_EntityManager = nullptr;

namespace
{
int32_t OrderOf(const CEntity* entity, bool update)
{
    return update ? entity->m_updateOrder : entity->m_drawOrder;
}

// The name an entity is found by through its type record, or none without a record.
std::string_view TypeNameOf(const CEntityType* type)
{
    return type ? std::string_view(type->m_name, strnlen(type->m_name, sizeof(type->m_name))) : std::string_view();
}
} // namespace

CEntityManager::CEntityManager() = default;

CEntityManager::~CEntityManager()
{
    Clear();
}

void CEntityManager::JoinNewcomersNow() const
{
    // Newest first, as each newcomer goes before the entities of its order.
    const std::vector<CEntity*> newcomers(m_newcomers.rbegin(), m_newcomers.rend());
    m_newcomers.clear();
    MergeNewcomers(m_updateList, newcomers, true);
    MergeNewcomers(m_drawList, newcomers, false);
}

void CEntityManager::MergeNewcomers(std::vector<CEntity*>& list, std::vector<CEntity*> newcomers, bool update) const
{
    // The list as creating the newcomers one by one leaves it: each goes before the entities of
    // equal order.
    const auto before = [update](const CEntity* a, const CEntity* b)
    { return OrderOf(a, update) < OrderOf(b, update); };
    std::stable_sort(newcomers.begin(), newcomers.end(), before);
    m_listWork += list.size() + newcomers.size();
    std::vector<CEntity*> merged;
    merged.reserve(list.size() + newcomers.size());
    size_t next = 0;
    size_t running = m_passIndex + newcomers.size();
    for (size_t i = 0; i < list.size(); ++i)
    {
        while (next < newcomers.size() && !before(list[i], newcomers[next]))
        {
            merged.push_back(newcomers[next++]);
        }
        if (i == m_passIndex)
        {
            running = merged.size();
        }
        merged.push_back(list[i]);
    }
    merged.insert(merged.end(), newcomers.begin() + static_cast<std::ptrdiff_t>(next), newcomers.end());
    list = std::move(merged);
    // Placed at or before the running entity, a newcomer moves it on and waits for the next pass.
    if (update && m_pass == kPassUpdate)
    {
        m_passIndex = running;
    }
}

void CEntityManager::RemoveFromList(std::vector<CEntity*>& list, CEntity* entity, bool update)
{
    // The search reaches the entity, the erase moves those after it.
    m_listWork += list.size();
    const auto it = std::find(list.begin(), list.end(), entity);
    if (it == list.end())
    {
        return;
    }
    const size_t pos = static_cast<size_t>(it - list.begin());
    if (update && m_pass == kPassUpdate && pos < m_passIndex)
    {
        --m_passIndex;
    }
    list.erase(it);
}

CEntity* CEntityManager::Create(const char* typeName, EntityParamMap* params)
{
    if (m_loading)
    {
        return nullptr;
    }
    CEntityType* type = FindEntityType(typeName);
    if (!type)
    {
        LogPrintf("EMGR: Entity doesn't exist: %.32s\n", typeName ? typeName : "");
        return nullptr;
    }
    CEntity* entity = type->m_factory();
    if (params)
    {
        entity->SetParams(params);
    }
    else
    {
        EntityParamMap empty;
        entity->SetParams(&empty);
    }
    // Created from a destructor while Clear runs: the newcomer may sit where a destroyed entity was, so
    // the destroyed ones leave the lists before it joins them.
    DropDestroyed();
    ++m_listWork;
    m_all.push_back(entity);
    if (m_run)
    {
        m_run->held.insert(entity);
    }
    IndexAdd(entity);
    // The update and draw lists take it in when they are next read: entered one by one, a level's
    // thousands of entities would each move the whole of both lists.
    m_newcomers.push_back(entity);
    return entity;
}

void CEntityManager::Delete(CEntity* entity)
{
    if (!entity || entity == m_destroying)
    {
        return;
    }
    SettleLists();
    m_listWork += m_all.size();
    const auto it = std::find(m_all.begin(), m_all.end(), entity);
    if (it == m_all.end())
    {
        LogPrintf("EMGR: Delete of an entity that does not exist\n");
        return;
    }
    if (!MayDeleteNow(entity))
    {
        return;
    }
    m_all.erase(it);
    RemoveFromList(m_updateList, entity, true);
    RemoveFromList(m_drawList, entity, false);
    Destroy(entity);
}

void CEntityManager::DeleteEach(std::span<CEntity* const> entities)
{
    // Unlisting each entity as it goes would move the whole of every list each time: the deleted ones
    // leave the type index at once and the other lists in one go. A destructor that deletes more this
    // way adds to the run under way.
    if (entities.empty())
    {
        return;
    }
    const bool outermost = !m_run;
    if (outermost)
    {
        DropDestroyed();
        m_run = std::make_unique<SDeletionRun>();
        m_run->held.insert(m_all.begin(), m_all.end());
        m_listWork += m_all.size();
    }
    for (CEntity* entity : entities)
    {
        ++m_listWork;
        if (entity == m_destroying || m_run->destroyed.contains(entity))
        {
            continue;
        }
        if (!m_run->held.contains(entity))
        {
            LogPrintf("EMGR: Delete of an entity that does not exist\n");
            continue;
        }
        if (MayDeleteNow(entity))
        {
            m_unlisted.insert(entity);
            Destroy(entity);
        }
    }
    if (outermost)
    {
        m_run.reset();
        DropDestroyed();
    }
}

bool CEntityManager::MayDeleteNow(CEntity* entity)
{
    if (m_pass == kPassUpdate && entity == m_running)
    {
        LogPrintf("EM: Error! Can't delete yourself this way!\n");
        return false;
    }
    if (m_drawing)
    {
        // The running draw or overlay pass still holds the entity; the next sweep deletes it.
        entity->m_removePending = true;
        return false;
    }
    return true;
}

void CEntityManager::Destroy(CEntity* entity)
{
    IndexRemove(entity, entity->m_type);
    TellDeletion(entity);
    delete entity;
}

void CEntityManager::AddDeletionObserver(IEntityDeletionObserver* observer)
{
    if (observer &&
        std::find(m_deletionObservers.begin(), m_deletionObservers.end(), observer) == m_deletionObservers.end())
    {
        m_deletionObservers.push_back(observer);
    }
}

void CEntityManager::RemoveDeletionObserver(IEntityDeletionObserver* observer)
{
    std::erase(m_deletionObservers, observer);
}

void CEntityManager::TellDeletion(CEntity* entity)
{
    if (m_run)
    {
        m_listWork += 2;
        m_run->held.erase(entity);
        m_run->destroyed.insert(entity);
    }
    // A copy: an observer may remove itself (the game map when it is the one deleted).
    const std::vector<IEntityDeletionObserver*> observers = m_deletionObservers;
    for (IEntityDeletionObserver* observer : observers)
    {
        observer->OnEntityDeleting(entity);
    }
}

void CEntityManager::IndexAdd(CEntity* entity)
{
    if (entity->m_type)
    {
        ++m_listWork;
        m_byType[std::string(TypeNameOf(entity->m_type))].push_back({entity, m_all.size() - 1});
    }
}

void CEntityManager::IndexRemove(CEntity* entity, const CEntityType* type)
{
    m_placesStale = true;
    if (!type)
    {
        return;
    }
    const auto list = m_byType.find(TypeNameOf(type));
    if (list == m_byType.end())
    {
        return;
    }
    // Listed once. The entities deleted most are the short-lived ones, at the back, and a level's
    // entities go in creation order, each near the front: the search works in from both ends.
    std::deque<SIndexed>& entries = list->second;
    // The erase moves the entries on the nearer side of the one that goes.
    const auto erase = [this, &entries](size_t at)
    {
        m_listWork += std::min(at, entries.size() - 1 - at);
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(at));
    };
    for (size_t front = 0, back = entries.size(); front < back; ++front)
    {
        m_listWork += 2;
        if (entries[front].entity == entity)
        {
            erase(front);
            return;
        }
        --back;
        if (entries[back].entity == entity)
        {
            erase(back);
            return;
        }
    }
}

void CEntityManager::SetEntityType(CEntity* entity, CEntityType* type)
{
    if (!entity || entity->m_type == type)
    {
        return;
    }
    DropDestroyed();
    m_listWork += m_all.size();
    if (std::find(m_all.begin(), m_all.end(), entity) == m_all.end())
    {
        entity->m_type = type;
        return;
    }
    IndexRemove(entity, entity->m_type);
    entity->m_type = type;
    if (type)
    {
        // In creation order among the entities of its new type.
        RenumberPlaces();
        std::deque<SIndexed>& list = m_byType[std::string(TypeNameOf(type))];
        m_listWork += m_all.size() + list.size();
        const size_t place = static_cast<size_t>(std::find(m_all.begin(), m_all.end(), entity) - m_all.begin());
        const auto at = std::lower_bound(list.begin(), list.end(), place,
                                         [](const SIndexed& indexed, size_t p) { return indexed.place < p; });
        list.insert(at, {entity, place});
    }
}

void CEntityManager::RenumberPlaces()
{
    if (!m_placesStale)
    {
        return;
    }
    m_listWork += 2 * m_all.size();
    std::unordered_map<const CEntity*, size_t> places;
    places.reserve(m_all.size());
    for (size_t i = 0; i < m_all.size(); ++i)
    {
        places.emplace(m_all[i], i);
    }
    for (auto& [name, list] : m_byType)
    {
        for (SIndexed& indexed : list)
        {
            indexed.place = places[indexed.entity];
        }
    }
    m_placesStale = false;
}

const std::deque<CEntityManager::SIndexed>* CEntityManager::EntitiesOfType(const char* typeName) const
{
    if (!typeName)
    {
        return nullptr;
    }
    // Every type name ends within its 32 bytes, so a name that does not cannot match one.
    const size_t length = strnlen(typeName, sizeof(CEntityType::m_name));
    if (length == sizeof(CEntityType::m_name))
    {
        return nullptr;
    }
    const auto list = m_byType.find(std::string_view(typeName, length));
    return list == m_byType.end() || list->second.empty() ? nullptr : &list->second;
}

CEntity* CEntityManager::FindByType(const char* typeName)
{
    const std::deque<SIndexed>* list = EntitiesOfType(typeName);
    return list ? list->front().entity : nullptr;
}

CEntity* CEntityManager::FindByName(const char* name)
{
    DropDestroyed();
    for (CEntity* entity : m_all)
    {
        ++m_listWork;
        if (std::strcmp(entity->m_name, name) == 0)
        {
            return entity;
        }
    }
    return nullptr;
}

CEntity* CEntityManager::FindNextByType(const char* typeName, SEntityFindCursor* cursor)
{
    const std::deque<SIndexed>* list = EntitiesOfType(typeName);
    if (!list)
    {
        return nullptr;
    }
    DropDestroyed();
    RenumberPlaces();
    const size_t start = cursor->entity ? static_cast<size_t>(cursor->index) + 1 : 0;
    const auto hit = std::lower_bound(list->begin(), list->end(), start,
                                      [](const SIndexed& indexed, size_t place) { return indexed.place < place; });
    if (hit == list->end())
    {
        return nullptr;
    }
    cursor->index = static_cast<int32_t>(hit->place);
    cursor->count = static_cast<int32_t>(m_all.size());
    cursor->entity = hit->entity;
    return hit->entity;
}

void CEntityManager::Update()
{
    SettleLists();
    m_pass = kPassUpdate;
    m_passIndex = 0;
    while (m_passIndex < m_updateList.size())
    {
        CEntity* entity = m_updateList[m_passIndex];
        if (entity->m_updateEnabled)
        {
            m_running = entity;
            entity->Update();
            m_running = nullptr;
        }
        // After a load the running entity may be gone: nothing of it is touched here.
        if (m_abort)
        {
            m_abort = false;
            break;
        }
        SettleLists();
        ++m_passIndex;
    }
    m_pass = kPassNone;
    SweepRemoved();
}

void CEntityManager::SweepRemoved()
{
    size_t i = 0;
    while (i < m_all.size())
    {
        if (!m_all[i]->m_removePending)
        {
            ++i;
            continue;
        }
        const size_t removedAt = i;
        Delete(m_all[i]);
        // A destructor may have deleted or flagged others: go on at the same place while entities
        // remain there, otherwise look over the whole list once more.
        if (removedAt < m_all.size() || removedAt == 0)
        {
            i = removedAt;
        }
        else
        {
            i = 0;
        }
    }
}

void CEntityManager::Draw()
{
    SettleLists();
    // A modal dialog draws frames from inside a running update pass: that pass goes on afterwards.
    const int32_t previousPass = m_pass;
    m_pass = kPassDraw;
    m_drawing = true;
    m_drawSnapshot.assign(m_drawList.begin(), m_drawList.end());
    for (CEntity* entity : m_drawSnapshot)
    {
        if (entity->m_drawEnabled)
        {
            entity->Draw();
        }
    }
    m_drawing = false;
    m_pass = previousPass;
}

void CEntityManager::DrawOverlay()
{
    SettleLists();
    m_drawing = true;
    m_drawSnapshot.assign(m_drawList.begin(), m_drawList.end());
    for (CEntity* entity : m_drawSnapshot)
    {
        entity->DrawOverlay();
    }
    m_drawing = false;
}

void CEntityManager::Clear()
{
    // Unlisting each entity as it goes would move the whole of every list each time: the destroyed
    // ones leave the type index at once and the other lists in one go whenever they are next read.
    // Those a DeleteEach under way destroyed leave them first.
    DropDestroyed();
    while (m_destroyedFront < m_all.size())
    {
        CEntity* entity = m_all[m_destroyedFront];
        const CEntityType* type = entity->m_type;
        m_listWork += 2;
        m_destroying = entity;
        TellDeletion(entity);
        delete entity;
        m_destroying = nullptr;
        // Whatever the destructor deleted, created or read, this entity is still the first one listed
        // after those destroyed before it, and the first of its type in the index.
        ++m_destroyedFront;
        m_placesStale = true;
        const auto list = type ? m_byType.find(TypeNameOf(type)) : m_byType.end();
        if (list != m_byType.end() && !list->second.empty())
        {
            list->second.pop_front();
        }
    }
    // Every listed entity is gone: those before the running one no longer count to its place.
    if (m_pass == kPassUpdate)
    {
        m_passIndex -= std::min(m_passIndex, m_updateList.size());
    }
    m_destroyedFront = 0;
    m_running = nullptr;
    std::vector<CEntity*>().swap(m_all);
    m_byType.clear();
    m_placesStale = false;
    std::vector<CEntity*>().swap(m_updateList);
    std::vector<CEntity*>().swap(m_drawList);
    std::vector<CEntity*>().swap(m_newcomers);
}

void CEntityManager::SortUpdateList()
{
    SettleLists();
    m_listWork += m_all.size();
    m_updateList.assign(m_all.rbegin(), m_all.rend());
    std::stable_sort(m_updateList.begin(), m_updateList.end(),
                     [](const CEntity* a, const CEntity* b) { return a->m_updateOrder < b->m_updateOrder; });
}

void CEntityManager::SortDrawList()
{
    SettleLists();
    m_listWork += m_all.size();
    m_drawList.assign(m_all.rbegin(), m_all.rend());
    std::stable_sort(m_drawList.begin(), m_drawList.end(),
                     [](const CEntity* a, const CEntity* b) { return a->m_drawOrder < b->m_drawOrder; });
}

void CEntityManager::DropDestroyedNow() const
{
    std::unordered_set<const CEntity*> destroyed = std::move(m_unlisted);
    m_unlisted.clear();
    destroyed.insert(m_all.begin(), m_all.begin() + static_cast<std::ptrdiff_t>(m_destroyedFront));
    m_listWork += m_destroyedFront + m_updateList.size() + m_drawList.size() + m_newcomers.size() + m_all.size();
    const auto isDestroyed = [&destroyed](const CEntity* entity) { return destroyed.contains(entity); };
    if (m_pass == kPassUpdate)
    {
        const size_t before = std::min(m_passIndex, m_updateList.size());
        m_passIndex -= static_cast<size_t>(std::count_if(
            m_updateList.begin(), m_updateList.begin() + static_cast<std::ptrdiff_t>(before), isDestroyed));
    }
    std::erase_if(m_updateList, isDestroyed);
    std::erase_if(m_drawList, isDestroyed);
    std::erase_if(m_newcomers, isDestroyed);
    std::erase_if(m_all, isDestroyed);
    m_destroyedFront = 0;
}
