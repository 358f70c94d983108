// The entity manager: lists, passes and the rules for changing the lists while a pass runs.
#include "core/entity/EntityManager.h"

#include "core/app/Log.h"
#include "core/entity/Entity.h"
#include "core/entity/EntityType.h"

#include <algorithm>

#include <cstring>

CEntityManager* g_EntityManager = nullptr;

namespace
{
int32_t OrderOf(const CEntity* entity, bool update)
{
    return update ? entity->m_updateOrder : entity->m_drawOrder;
}

// The entity types whose name is one name: the first type registered under it, and only when other
// types share the name, each of those by its name.
struct STypesNamed
{
    explicit STypesNamed(const char* typeName) : name(typeName), first(FindEntityType(typeName, shared)) {}

    bool Holds(const CEntity* entity) const
    {
        return first && entity->m_type &&
               (entity->m_type == first || (shared && std::strcmp(entity->m_type->m_name, name) == 0));
    }

    const char* name;
    bool shared = false;
    const CEntityType* first;
};
} // namespace

CEntityManager::CEntityManager() = default;

CEntityManager::~CEntityManager()
{
    Clear();
}

void CEntityManager::InsertOrdered(std::vector<CEntity*>& list, CEntity* entity, bool update)
{
    const int32_t order = OrderOf(entity, update);
    size_t pos = 0;
    while (pos < list.size() && OrderOf(list[pos], update) < order)
    {
        ++pos;
    }
    // At or before the running entity: the running entity moves one place on, and the newcomer waits
    // for the next pass.
    if (update && m_pass == kPassUpdate && pos <= m_passIndex)
    {
        ++m_passIndex;
    }
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(pos), entity);
}

void CEntityManager::RemoveFromList(std::vector<CEntity*>& list, CEntity* entity, bool update)
{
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
    m_all.push_back(entity);
    InsertOrdered(m_updateList, entity, true);
    InsertOrdered(m_drawList, entity, false);
    return entity;
}

void CEntityManager::Delete(CEntity* entity)
{
    if (!entity || entity == m_destroying)
    {
        return;
    }
    const auto it = std::find(m_all.begin(), m_all.end(), entity);
    if (it == m_all.end())
    {
        LogPrintf("EMGR: Delete of an entity that does not exist\n");
        return;
    }
    if (m_pass == kPassUpdate && entity == m_running)
    {
        LogPrintf("EM: Error! Can't delete yourself this way!\n");
        return;
    }
    if (m_drawing)
    {
        // The running draw or overlay pass still holds the entity; the next sweep deletes it.
        entity->m_removePending = true;
        return;
    }
    m_all.erase(it);
    RemoveFromList(m_updateList, entity, true);
    RemoveFromList(m_drawList, entity, false);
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
    // A copy: an observer may remove itself (the game map when it is the one deleted).
    const std::vector<IEntityDeletionObserver*> observers = m_deletionObservers;
    for (IEntityDeletionObserver* observer : observers)
    {
        observer->OnEntityDeleting(entity);
    }
}

CEntity* CEntityManager::FindByType(const char* typeName)
{
    const STypesNamed named(typeName);
    for (CEntity* entity : m_all)
    {
        if (named.Holds(entity))
        {
            return entity;
        }
    }
    return nullptr;
}

CEntity* CEntityManager::FindByName(const char* name)
{
    for (CEntity* entity : m_all)
    {
        if (std::strcmp(entity->m_name, name) == 0)
        {
            return entity;
        }
    }
    return nullptr;
}

CEntity* CEntityManager::FindNextByType(const char* typeName, SEntityFindCursor* cursor)
{
    const size_t start = cursor->entity ? static_cast<size_t>(cursor->index) + 1 : 0;
    const STypesNamed named(typeName);
    for (size_t i = start; i < m_all.size(); ++i)
    {
        if (named.Holds(m_all[i]))
        {
            cursor->index = static_cast<int32_t>(i);
            cursor->count = static_cast<int32_t>(m_all.size());
            cursor->entity = m_all[i];
            return m_all[i];
        }
    }
    return nullptr;
}

void CEntityManager::Update()
{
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
    while (!m_all.empty())
    {
        CEntity* entity = m_all.front();
        m_destroying = entity;
        TellDeletion(entity);
        delete entity;
        m_destroying = nullptr;
        // The destructor may have deleted others: find this entity again before unlisting it.
        m_all.erase(std::find(m_all.begin(), m_all.end(), entity));
        RemoveFromList(m_updateList, entity, true);
        RemoveFromList(m_drawList, entity, false);
    }
    m_running = nullptr;
    std::vector<CEntity*>().swap(m_all);
    std::vector<CEntity*>().swap(m_updateList);
    std::vector<CEntity*>().swap(m_drawList);
}

void CEntityManager::SortUpdateList()
{
    m_updateList.assign(m_all.rbegin(), m_all.rend());
    std::stable_sort(m_updateList.begin(), m_updateList.end(),
                     [](const CEntity* a, const CEntity* b) { return a->m_updateOrder < b->m_updateOrder; });
}

void CEntityManager::SortDrawList()
{
    m_drawList.assign(m_all.rbegin(), m_all.rend());
    std::stable_sort(m_drawList.begin(), m_drawList.end(),
                     [](const CEntity* a, const CEntity* b) { return a->m_drawOrder < b->m_drawOrder; });
}
