// The game map entity: its records, construction and teardown, the keep list and the level's
// entity list.
#include "level/map/GameMap.h"

#include "core/app/Config.h"
#include "core/app/Log.h"
#include "core/entity/EntityManager.h"
#include "core/gui/Gui.h"
#include "core/gui/GuiPanel.h"
#include "core/physics/PhysicsWorld.h"
#include "core/render/Renderer.h"
#include "core/render/Resource.h"
#include "core/sound/SoundSystem.h"
#include "level/map/LevelMaterial.h"
#include "level/map/LevelShaders.h"
#include "platform/StringUtil.h"

#include <algorithm>

// Registers CGameMap under the type name "game_map", which is the name FindGameMap at the end of
// this file searches for.
REGISTER_ENTITY_TYPE(CGameMap, "game_map");

// This is the zoom in effect until the player first writes it. At 0.75 the camera sees 480 x 360
// world pixels, which is 640 x 480 times 0.75.
float g_CameraZoom = 0.75f;

namespace
{
// The service entities, in the order the map creates them.
constexpr const char* kServiceTypes[4] = {"_ssys", "_mstor", "_ibox", "_pfx"};
} // namespace

bool CGameMap::TouchTexture(CResource* texture)
{
    // A load is attempted only while the texture is neither loaded nor failed, so a texture that
    // failed once is not retried on later calls. The result reflects the state after the attempt
    // and is false for null.
    if (texture && !texture->IsLoaded() && !texture->HasFailed())
    {
        texture->EnsureLoaded(0);
    }
    return texture && texture->IsLoaded();
}

void SGameMapSurfaceGroup::Release()
{
    ReleaseLevelTexture(texture1);
    ReleaseLevelTexture(texture2);
}

void SGameMapRenderBlock::Release()
{
    // Each group gives its textures back before the vector is cleared, because clearing only drops
    // the pointers.
    for (SGameMapSurfaceGroup& group : groups)
    {
        group.Release();
    }
    groups.clear();
    baseImage.Free();
    baseImage2.Free();
}

void SGameMapEPolygon::Release()
{
    if (body && g_B2World)
    {
        g_B2World->DestroyBody(body);
    }
    // The destructor calls Release again, and nulling the body here keeps that second call from
    // destroying it twice. Without a physics world the pointer is simply dropped.
    body = nullptr;
    ReleaseLevelTexture(texture1);
    ReleaseLevelTexture(texture2);
    owners.clear();
}

void SGameMapLight::Release()
{
    pieces.clear();
}

CGameMap::CGameMap()
{
    LoadLevelShaders();

    // The menu's world-lighting choice: "0", "1" or "2" give the level effects 1, 2 and 3.
    const std::wstring text = ConfigReadString(L"Graphics", L"WorldShaderLevel", L"2");
    const int32_t level = ParseInt(std::wstring_view(text));
    const int32_t clamped = std::clamp(level, 0, 2);
    if (clamped != level)
    {
        LogPrintf("GMP: Graphics/WorldShaderLevel %ls is not 0, 1 or 2; %d is used\n", text.c_str(), clamped);
    }
    // For example, "2" becomes effect 3. A value such as "7" is clamped to 2, logged, and also
    // gives effect 3.
    shaderLevel = clamped + 1;

    m_updateOrder = 100000;
    if (g_EntityManager)
    {
        // Registering as a deletion observer routes every entity deletion through
        // OnEntityDeleting. Without it, the lists and service pointers below could keep naming
        // deleted entities.
        g_EntityManager->AddDeletionObserver(this);
    }

    // While a saved game is being loaded these answer null; the first update finds them by type.
    CEntity** services[4] = {&soundEvents, &materialStore, &infoBox, &postFx};
    // services[i] is paired with kServiceTypes[i], so both arrays must keep the same order:
    // soundEvents with "_ssys", up to postFx with "_pfx".
    for (int i = 0; i < 4; ++i)
    {
        *services[i] = g_EntityManager ? g_EntityManager->Create(kServiceTypes[i], nullptr) : nullptr;
    }

    if (g_SoundSystem)
    {
        g_SoundSystem->LoadSound(L"music/mission_completed.ogg", false, &completedMusic, false, kSoundCategoryMusic);
        g_SoundSystem->LoadSound(L"music/mission_failed.ogg", false, &failedMusic, false, kSoundCategoryMusic);
    }

    if (g_Gui)
    {
        // Every widget is tagged with the map's id, so the single DeleteWidgets call in the
        // destructor removes the whole menu.
        const GuiWidgetId id = GuiIdOf(this);
        menuRoot = g_Gui->CreateWidget(kGuiTypePanel, 0, 0, 640, 480, L"", nullptr, id);
        menuRoot->m_visible = false;
        continueButton = g_Gui->CreateWidget(kGuiTypeButton, 500, 300, 100, 20, L"Continue", menuRoot, id);
        quitButton = g_Gui->CreateWidget(kGuiTypeButton, 500, 350, 100, 20, L"Quit game", menuRoot, id);
        lastSaveButton = g_Gui->CreateWidget(kGuiTypeButton, 350, 350, 100, 20, L"Last save", menuRoot, id);
        restartButton = g_Gui->CreateWidget(kGuiTypeButton, 200, 350, 100, 20, L"Restart mission", menuRoot, id);
        CGuiWidget* warning = g_Gui->CreateWidget(
            kGuiTypePanel, 200, 380, 400, 40,
            L"Warning: if you use any of these options, you might lose some of the progress you have made in the "
            L"game!",
            menuRoot, id);
        static_cast<CGuiPanel*>(warning)->m_textFlags |= 0x40;
    }
    if (g_Renderer)
    {
        g_Renderer->LoadTexture(L"other/cursor.png", m_menuCursor);
        if (m_menuCursor)
        {
            m_menuCursor->EnsureLoaded(0);
        }
    }
}

CGameMap::~CGameMap()
{
    if (g_SoundSystem)
    {
        g_SoundSystem->UnloadSound(&completedMusic);
        g_SoundSystem->UnloadSound(&failedMusic);
    }
    // Because the keep list is emptied first, any entity deletion the unload performs spares none
    // of the entities that were on it.
    keepList.clear();
    UnloadMap();
    ReleaseLevelShaders();

    // Only the service entities this map still holds: when the manager deletes every entity, some
    // of them may have gone before the map (the deletion observer forgot them then).
    CEntity** services[4] = {&materialStore, &soundEvents, &infoBox, &postFx};
    for (CEntity** service : services)
    {
        // A service deleted earlier was already nulled by OnEntityDeleting and is skipped here.
        // Each pointer is nulled even when there is no manager.
        if (*service && g_EntityManager)
        {
            g_EntityManager->Delete(*service);
        }
        *service = nullptr;
    }
    // Observed until here: the unload and the service deletions above may delete other entities.
    if (g_EntityManager)
    {
        g_EntityManager->RemoveDeletionObserver(this);
    }

    if (g_SoundSystem)
    {
        for (CSound** music : {&normalMusic, &combatMusic, &customMusic})
        {
            if (*music)
            {
                g_SoundSystem->UnloadSound(music);
            }
        }
    }
    if (g_Gui)
    {
        g_Gui->DeleteWidgets(GuiIdOf(this));
    }
    ReleaseLevelTexture(m_menuCursor);
}

bool CGameMap::IsKept(const CEntity* entity) const
{
    return std::find(keepList.begin(), keepList.end(), entity) != keepList.end();
}

void CGameMap::AddToKeepList(CEntity* entity)
{
    keepList.push_back(entity);
}

void CGameMap::EnsureReloadPending()
{
    // The negated test also catches NaN. A countdown at 0, below 0 or NaN restarts at 2.0 s, while
    // a running one (say 0.5 s) is left alone, so repeated requests never postpone the change.
    if (!(reloadCountdown > 0.0f))
    {
        reloadCountdown = 2.0f;
    }
}

bool CGameMap::IsMenuShown() const
{
    return menuRoot && menuRoot->m_visible;
}

void CGameMap::AddEntity(CEntity* entity)
{
    // insert reports false for an entity already in m_listed, so a duplicate call never adds a
    // second copy to the vector.
    if (m_listed.insert(entity).second)
    {
        entities.push_back(entity);
    }
}

bool CGameMap::RemoveEntity(CEntity* entity)
{
    // The set decides whether the entity is listed. The vector erase then keeps the remaining
    // entities in creation order.
    if (m_listed.erase(entity) == 0)
    {
        return false;
    }
    std::erase(entities, entity);
    return true;
}

void CGameMap::OnEntityDeleting(CEntity* entity)
{
    RemoveEntity(entity);
    std::erase(keepList, entity);
    // Nulling a service pointer here means the destructor will not delete that entity a second
    // time.
    for (CEntity** service : {&soundEvents, &materialStore, &infoBox, &postFx})
    {
        if (*service == entity)
        {
            *service = nullptr;
        }
    }
}

int32_t* CGameMap::FindLightState(const SLightHandle* handle) const
{
    for (const std::unique_ptr<SGameMapLight>& light : lights)
    {
        // The match is by the address of the handle stored inside each light record. Only a
        // pointer to that very handle (for example one from GetEntityBlocks) finds the state, not
        // an equal copy.
        if (&light->handle == handle)
        {
            return &light->state;
        }
    }
    return nullptr;
}

void CGameMap::DeleteLevelEntities(bool spareKept)
{
    // The list is taken over first, so what the deletions create stays listed; the manager passes
    // over each entity that a deletion before took along.
    std::vector<CEntity*> deleting = std::move(entities);
    // A moved-from vector is only valid but unspecified, so it is cleared explicitly. m_listed is
    // cleared with it, so AddEntity calls made during the deletions are accepted.
    entities.clear();
    m_listed.clear();
    if (spareKept && !keepList.empty())
    {
        std::erase_if(deleting, [this](const CEntity* entity) { return IsKept(entity); });
    }
    if (g_EntityManager)
    {
        g_EntityManager->DeleteEach(deleting);
    }
}

void CGameMap::GetEntityBlocks(SEntityBlockSet& out, int32_t entityPosition)
{
    // Resetting first leaves the unused slots and the light null when nothing matches. Only the
    // first light with that map position is taken.
    out = SEntityBlockSet();
    for (const std::unique_ptr<SGameMapLight>& light : lights)
    {
        if (light->entityIndex == entityPosition)
        {
            out.light = &light->handle;
            break;
        }
    }
    size_t next = 0;
    for (const std::unique_ptr<SGameMapEPolygon>& polygon : ePolygons)
    {
        // At most eight blocks are returned, in ePolygons order. An entity owning ten gets the
        // first eight.
        if (next == out.bodies.size())
        {
            break;
        }
        if (std::find(polygon->owners.begin(), polygon->owners.end(), entityPosition) != polygon->owners.end())
        {
            out.bodies[next] = polygon->body;
            out.flags[next] = &polygon->flags;
            // The reference watches m_blockLife, so it reads null once the map replaces that
            // shared pointer when it frees its e-polygons.
            out.refs[next] = CMapBlockRef(polygon.get(), m_blockLife);
            ++next;
        }
    }
}

bool CGameMap::DestroyEPolygonBody(b2Body* body)
{
    if (!body)
    {
        return false;
    }
    for (const std::unique_ptr<SGameMapEPolygon>& polygon : ePolygons)
    {
        if (polygon->body == body)
        {
            if (g_B2World)
            {
                g_B2World->DestroyBody(body);
            }
            // The e-polygon itself stays in the list. Block references then report a null body
            // while its flag word remains reachable.
            polygon->body = nullptr;
            return true;
        }
    }
    return false;
}

CGameMap* FindGameMap()
{
    // The cast relies on the type name registered at the top of this file.
    return g_EntityManager ? static_cast<CGameMap*>(g_EntityManager->FindByType("game_map")) : nullptr;
}
