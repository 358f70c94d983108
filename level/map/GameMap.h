#pragma once
// "game_map": the running level. It owns the level's static geometry (render blocks drawn from one
// static vertex buffer), the two lightmaps as float grids and textures, the physics bodies of the
// solid blocks and of the e-polygons (the blocks entities own), the runtime records of the lights,
// the entities the level created, the level's music, the mission state and the in-game menu. There
// is at most one; every other entity finds it as the first entity of type "game_map".

#include "core/entity/Entity.h"
#include "core/entity/EntityManager.h"
#include "core/entity/EntityType.h"
#include "core/render/Camera.h"
#include "geometry/Color.h"
#include "geometry/ImageF4.h"
#include "geometry/Interpolation.h"
#include "geometry/Rect.h"
#include "geometry/Vec2.h"
#include "level/map/GameMapLink.h"
#include "level/map/SmoothValue.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

class b2Body;
class CGameMap;
class CSaveStream;
class CGuiWidget;
class CResource;
class CSound;
struct SMapData;
struct SMapEPolygon;

/// The map camera's view is 640 x 480 times this factor; the player writes it every step
/// (0.75 at normal speed).
extern float g_CameraZoom;

/// Sent to every entity on the keep list before the map it was bound to unloads: the entity drops
/// every pointer into that map (block bodies, flag words, light handles). The value is empty.
inline constexpr const char* kMsgKeyMapUnload = "__mapunload";

/// One vertex of the static vertex buffer (vertex format 0x21: position and two coordinate pairs).
struct SLevelVertex
{
    float x = 0.0f; ///< world pixels
    float y = 0.0f;
    float z = 0.0f; ///< always 0
    float u = 0.0f; ///< surface texture coordinate
    float v = 0.0f;
    float lu = 0.0f; ///< lightmap coordinate, 0 to 1 across the atlas
    float lv = 0.0f;
};

static_assert(sizeof(SLevelVertex) == 28, "level vertices are 28 bytes");
inline constexpr uint8_t kLevelVertexFormat = 0x21;

/// A render block's triangles of one texture pair, drawn as one list from the static buffer.
struct SGameMapSurfaceGroup
{
    int32_t firstVertex = 0;
    int32_t vertexCount = 0;       ///< a multiple of 3
    CResource* texture1 = nullptr; ///< stage 0
    CResource* texture2 = nullptr; ///< stage 2

    /// Gives both textures back to the renderer.
    void Release();
};

/// One region of the level.
struct SGameMapRenderBlock
{
    CRect rect; ///< the region's cell, world pixels (for culling and for locating a position)
    std::vector<SGameMapSurfaceGroup> groups;
    CImageF4 baseImage;  ///< the block's texRect of the colour lightmap (its static lighting)
    CImageF4 baseImage2; ///< the same area of the second lightmap
    CRectI texRect;      ///< where the block lies in the atlases (x2, y2 exclusive)
    CRect worldRect;     ///< the world area that maps linearly onto texRect
    int32_t index = 0;   ///< position in CGameMap::renderBlocks
    int32_t dirty = 0;   ///< 1: its area of the grids must be recomposed

    SGameMapRenderBlock() = default;
    SGameMapRenderBlock(const SGameMapRenderBlock&) = delete;
    SGameMapRenderBlock& operator=(const SGameMapRenderBlock&) = delete;

    ~SGameMapRenderBlock() { Release(); }

    /// Releases the textures of every group and frees the groups and both images.
    void Release();
};

/// A block an entity owns: drawn at its body's pose, removable and movable.
struct SGameMapEPolygon
{
    uint32_t pointCount = 0;       ///< at most 8
    std::array<CVec2, 8> points{}; ///< world pixels, as in the map file
    std::array<CVec2, 8> texCoords{};
    /// The points relative to the body's origin (metres), in file order: drawing pairs point k with
    /// texCoords[k], and the physics library may keep a shape's vertices in another order.
    std::array<CVec2, 8> localPoints{};
    uint32_t flags = 0; ///< block flag word; material bits in the upper half
    CResource* texture1 = nullptr;
    CResource* texture2 = nullptr;
    b2Body* body = nullptr;      ///< its static body; null once destroyed (or refused by the physics)
    std::vector<int32_t> owners; ///< map positions ("__enum") of the entities that own it
    SPhysicsTransform prevXForm; ///< the body's transform at the previous step (metres)

    SGameMapEPolygon() = default;
    SGameMapEPolygon(const SGameMapEPolygon&) = delete;
    SGameMapEPolygon& operator=(const SGameMapEPolygon&) = delete;

    ~SGameMapEPolygon() { Release(); }

    /// Destroys the body, gives both textures back and frees the owner list.
    void Release();
};

/// A hold on one of a map's e-polygons that lapses when the map frees its e-polygons (an unload, a
/// restart in place, the map's deletion): an entity that outlives them then finds no block instead
/// of freed memory. A body the map destroyed alone (a broken block) reads as none as well.
class CMapBlockRef
{
public:
    CMapBlockRef() = default;

    CMapBlockRef(SGameMapEPolygon* polygon, std::weak_ptr<const void> life)
        : m_polygon(polygon), m_life(std::move(life))
    {
    }

    /// The e-polygon while its map still holds it; null after.
    SGameMapEPolygon* Get() const { return m_life.expired() ? nullptr : m_polygon; }

    /// Its body, null once the block or its body is gone.
    b2Body* Body() const
    {
        const SGameMapEPolygon* polygon = Get();
        return polygon ? polygon->body : nullptr;
    }

    /// Its flag word, null once the block is gone.
    uint32_t* Flags() const
    {
        SGameMapEPolygon* polygon = Get();
        return polygon ? &polygon->flags : nullptr;
    }

private:
    SGameMapEPolygon* m_polygon = nullptr;
    std::weak_ptr<const void> m_life;
};

struct SGameMapLight;

/// A light as entities see it; its address travels with "__light" and stays valid while the map
/// stays loaded.
struct SLightHandle
{
    SGameMapLight* owner = nullptr;
    uint32_t kind = 0;
    float x = 0.0f; ///< world pixels
    float y = 0.0f;
    float dirX = 0.0f;
    float dirY = 0.0f;
    float radius = 0.0f;
    float size = 0.0f;
    uint32_t colour = 0; ///< 0xAARRGGBB
};

/// One light's contribution to one render block.
struct SLightPiece
{
    CImageF4 image;    ///< from the colour lightmap, exactly as large as targetRect
    CImageF4 image2;   ///< the same area of the second lightmap
    CRectI targetRect; ///< the texRect of the render block it adds to
    int32_t block = 0; ///< that block's position in CGameMap::renderBlocks
};

struct SGameMapLight
{
    int32_t state = 1;     ///< 0 off, anything else on; written by the light's entity
    int32_t prevState = 0; ///< the state the last lightmap update saw
    std::vector<SLightPiece> pieces;
    int32_t entityIndex = -1; ///< map position ("__enum") of its entity; -1: none
    SLightHandle handle;

    /// Frees the pieces' images and the pieces.
    void Release();
};

/// What "__block" hands an entity about one block it owns; valid only while the message is handled.
struct SGameMapBlockInfo
{
    b2Body* body = nullptr;
    uint32_t* flags = nullptr; ///< the e-polygon's flag word
    CMapBlockRef ref;          ///< the same block, for an entity that keeps it past the message
    std::wstring texture1;
    std::wstring texture2;
    CGameMap* map = nullptr;
};

/// A named position added by a "pos_node" entity (40 bytes).
struct SPosNode
{
    char name[32] = {};
    float x = 0.0f; ///< world pixels
    float y = 0.0f;
};

static_assert(sizeof(SPosNode) == 40, "position nodes are 40 bytes");

/// What an entity restored from a saved game finds of its blocks and its light.
struct SEntityBlockSet
{
    SLightHandle* light = nullptr;
    std::array<b2Body*, 8> bodies{};
    std::array<uint32_t*, 8> flags{};
    std::array<CMapBlockRef, 8> refs{};
};

class CGameMap : public CEntity, public IEntityDeletionObserver
{
public:
    DECLARE_ENTITY_TYPE();

    /// Takes the level effects, reads the world-lighting level, creates the service entities, loads
    /// the two mission-end streams and builds the hidden in-game menu. No map is loaded yet.
    CGameMap();
    /// Unloads the level (deleting its entities only when the map removed itself or a change of map
    /// or mission end is under way), gives the effects back, deletes the service entities it holds,
    /// unloads the music and deletes the menu.
    ~CGameMap() override;

    /// One step: service entities, lightmap, music volumes, listener, physics, change of map, combat
    /// music and the alert level.
    void Update() override;
    /// The level under the map camera: background, static geometry by visible render block and
    /// texture pair through the level effect, then the e-polygons at their interpolated poses.
    void Draw() override;
    /// The alert indicator, in virtual screen coordinates; while the in-game menu shows in a level
    /// without a player (whose cross-hair is the pointer otherwise), the menu's mouse cursor.
    void DrawOverlay() override;
    /// Loads every level texture and precaches every entity of the level.
    void Precache() override;
    /// "reload" (any value): path = the next-map path, then unload and load. Other keys are ignored.
    void SetParams(EntityParamMap* params) override;
    /// Writes the map's saved record (GameMapRecord.h). The map counts as saved only once the whole
    /// saved game was written (PerformRequestedSave).
    void Save(CSaveStream* stream) override;
    /// Reads the saved record: loads the saved map when it is not the one loaded (its entities come
    /// from the saved game, not from the map file), restores the blocks' flags and bodies, the light
    /// states, the position nodes and the campaign position. A record that cannot be used fails the
    /// stream (logged).
    void Load(CSaveStream* stream) override;
    /// The record check of saved games: reads one record and answers whether Load could use it (its
    /// map file among it: one that does not read as a compiled map is refused here).
    static bool CheckSavedRecord(CSaveStream* stream);

    // --- Mission end and in-game menu ---
    /// Shows or hides the in-game menu: the level's entities stop or resume updating, "Last save"
    /// shows only once the map was saved or loaded, and every sound pauses or resumes.
    void ShowMenu(bool show);
    /// Ends the mission as completed (nothing when it has ended already): the end music, the 7 s
    /// fade, the menu hidden, the pack's progress raised (only inside a pack), custom music stopped.
    void MissionComplete();
    /// Ends the mission as failed (nothing when it has ended already): the end music, the 4 s fade,
    /// the menu hidden, custom music stopped.
    void MissionFailed();
    /// Asks for a saved game of the running pack, written at the end of this map's next update, when
    /// every entity of the step has run (never in the middle of a load or an unload). Dropped when
    /// the level is unloaded first.
    void RequestSave();

    bool IsSaveRequested() const { return m_saveRequested; }

    /// Leaves the level for the main menu: the map removes itself and creates "main_menu", once
    /// however often it is asked in a step. A message is shown by the menu when it starts.
    void QuitToMainMenu(const std::wstring& message = std::wstring());

    // --- Loading (the map of `path`) ---
    /// Loads `path`: text set, loading screen, file, lightmaps, static geometry, bodies, entities,
    /// lights, precache. A file that cannot be read or is invalid is logged, nothing of it is kept,
    /// and the game goes back to the main menu (this map removes itself). Nothing when loaded.
    void LoadMap();
    /// Releases everything of the loaded map; deletes the level's entities (kept ones excepted) only
    /// when the map is being removed or replaced by its own decision. Nothing when not loaded.
    void UnloadMap();
    /// Unload, path = the next-map path, load.
    void ReloadFromNextPath();
    /// Rebuilds e-polygons, entities and lights from the map file; the static geometry stays.
    void RestartInPlace();

    bool IsKept(const CEntity* entity) const;
    void AddToKeepList(CEntity* entity);
    /// Starts the change-of-map countdown at 2.0 s unless one is running.
    void EnsureReloadPending();

    // --- The level's entity list ---
    /// Appends the entity unless it is listed already.
    void AddEntity(CEntity* entity);
    /// Removes its first occurrence (later ones move up); false when it is not listed.
    bool RemoveEntity(CEntity* entity);
    /// An entity the manager deletes leaves the entity list, the keep list and the service
    /// pointers, so that the map never names a deleted entity.
    void OnEntityDeleting(CEntity* entity) override;
    /// The light and the blocks of the entity with that map position ("__enum": its number among
    /// the map file's records whose type exists).
    void GetEntityBlocks(SEntityBlockSet& out, int32_t entityPosition);
    /// Destroys the body of the e-polygon that holds it; false when none does.
    bool DestroyEPolygonBody(b2Body* body);

    // --- Lightmap ---
    /// Recomposes the blocks that lights changed (all of them when full) and rewrites the changed
    /// texels of both lightmap textures.
    void UpdateLightmap(int full);
    /// Lightmap coordinate of a world position; ambientUV outside every render block.
    CVec2 LightmapUVAt(const CVec2& position) const;
    /// Light colour at a world position (bilinear in the colour grid); ambientColour outside.
    CColorF SampleLight(const CVec2& position) const;
    /// Rebuilds the index that finds the render blocks at a position (loading does it); needed
    /// after renderBlocks or their rectangles changed.
    void RebuildBlockIndex();

    /// True while the in-game menu is shown.
    bool IsMenuShown() const;

    // --- What other entities read and ask of the map ---
    bool IsLoaded() const { return loaded != 0; }
    /// kMissionRunning (0), kMissionCompleted (1) or kMissionFailed (2).
    int32_t GetMissionState() const { return missionState; }
    /// The mission-end fade: 1 when the mission ends, falling to 0 (seconds of it left / its length).
    float GetFade() const { return fade; }
    /// Seconds until the change of map; 0 or below while none is pending.
    float GetReloadCountdown() const { return reloadCountdown; }
    /// 0 to 1: the highest suspicion among the living enemies.
    float GetAlertLevel() const { return alertLevel; }
    /// The level light outside every render block.
    const CColorF& GetAmbientColour() const { return ambientColour; }
    /// The camera the level was last drawn through.
    const SCamera& GetLevelCamera() const { return levelCamera; }
    /// A cutscene that moves the camera says so while it runs: the map leaves the camera alone.
    void SetCutsceneActive(bool active) { cutsceneActive = active ? 1 : 0; }
    /// Appends a named position ("pos_node").
    void AddPosNode(const SPosNode& node) { posNodes.push_back(node); }
    /// The state word of the light whose handle this is (0 off, anything else on); null when no light
    /// of the loaded map has it.
    int32_t* FindLightState(const SLightHandle* handle) const;

    // --- Level music (the script's music functions) ---
    /// Loads a file into a music slot, replacing what the slot held: 0 normal (looping, started at
    /// volume 0), 1 combat (looping), 2 custom (once), 3 custom (looping). Other slots do nothing.
    void SetLevelMusic(int32_t slot, const std::wstring& file);
    /// 0 turns the custom music off; 1 on; 2 on and the custom music started.
    void EnableCustomMusic(int32_t mode);

    // --- Read access for other entities, tools and tests ---
    /// The current compiled map (at most kNextMapPathChars characters); empty before any load.
    const std::wstring& GetPath() const { return path; }
    /// True while a cutscene that moves the camera runs.
    bool IsCutsceneActive() const { return cutsceneActive != 0; }
    /// True once a saved game of this level was written or loaded ("Last save" can be offered).
    bool HasSave() const { return saveExists != 0; }
    /// The named positions ("pos_node"), in the order they were added.
    const std::vector<SPosNode>& GetPosNodes() const { return posNodes; }
    /// The level's entities, in creation order.
    const std::vector<CEntity*>& GetEntities() const { return entities; }
    /// The entities a change of map carries over.
    const std::vector<CEntity*>& GetKeepList() const { return keepList; }
    const std::vector<std::unique_ptr<SGameMapRenderBlock>>& GetRenderBlocks() const { return renderBlocks; }
    const std::vector<std::unique_ptr<SGameMapEPolygon>>& GetEPolygons() const { return ePolygons; }
    /// The static bodies of the solid blocks, in file order.
    const std::vector<b2Body*>& GetSolidBodies() const { return solidBodies; }
    const std::vector<std::unique_ptr<SGameMapLight>>& GetLights() const { return lights; }
    /// 1, 2 or 3: the level effect that draws the geometry.
    int32_t GetShaderLevel() const { return shaderLevel; }
    /// The colour lightmap as composed from blocks and lights.
    const CImageF4& GetLightGrid() const { return lightGrid; }
    /// The colour lightmap texture (stage 1).
    CResource* GetLightmapTexture() const { return lightmapTexture; }
    /// Uploads of lightmap rectangles since the map was created (both textures counted).
    uint32_t GetLightmapUploads() const { return lightmapUploads; }
    /// The lightmap coordinate used outside every render block.
    const CVec2& GetAmbientUV() const { return ambientUV; }

private:
    /// Tests reach the state no operation sets in one step (a fade half way, a lit level with no
    /// blocks) and the internals they check through this helper alone.
    friend class CGameMapTestAccess;

    // The map's own state; other entities use the operations and read accessors above.
    std::wstring path;          ///< the current compiled map (at most kNextMapPathChars characters)
    int32_t cutsceneActive = 0; ///< non-zero while a cutscene runs: the map does not set the camera
    SCamera levelCamera;        ///< the camera the level was last drawn through (a cutscene's speech uses it)
    std::vector<SPosNode> posNodes;
    CColorF ambientColour;
    CSound* normalMusic = nullptr;
    CSound* combatMusic = nullptr;
    CSound* customMusic = nullptr;
    int32_t customMusicMode = 0;
    CSmoothValue normalVolume;
    CSmoothValue combatVolume;
    float combatTimer = 0.0f; ///< seconds of combat music left
    float alertLevel = 0.0f;  ///< 0 to 1
    float alertPulse = 0.0f;  ///< seconds, wrapped; phase of the alert indicator's pulse
    int32_t loaded = 0;
    float reloadCountdown = -1.0f; ///< seconds; above 0 counts down to a change of map
    float fade = 0.0f;
    int32_t missionState = kMissionRunning; ///< kMissionRunning, kMissionCompleted or kMissionFailed
    int32_t saveExists = 0;
    CGuiWidget* menuRoot = nullptr;
    CGuiWidget* continueButton = nullptr;
    CGuiWidget* lastSaveButton = nullptr;
    CGuiWidget* restartButton = nullptr;
    CGuiWidget* quitButton = nullptr;
    CSound* completedMusic = nullptr;
    CSound* failedMusic = nullptr;
    int32_t shaderLevel = 3; ///< 1, 2 or 3: the level effect that draws the geometry
    CImageF4 lightGrid;      ///< the colour lightmap as composed from blocks and lights
    CImageF4 lightGrid2;     ///< the second lightmap, composed the same way
    float viewpointHeight = 0.0f;
    CVec2 ambientUV;
    CResource* staticVB = nullptr;
    CResource* lightmapTexture = nullptr;  ///< stage 1
    CResource* lightmapTexture2 = nullptr; ///< stage 3
    std::vector<std::unique_ptr<SGameMapRenderBlock>> renderBlocks;
    std::vector<std::unique_ptr<SGameMapEPolygon>> ePolygons;
    std::vector<b2Body*> solidBodies;
    std::vector<std::unique_ptr<SGameMapLight>> lights;
    std::vector<CEntity*> entities;
    std::unordered_set<const CEntity*> m_listed; ///< the entities of `entities`, found at once
    std::vector<CEntity*> keepList;
    CEntity* soundEvents = nullptr;
    CEntity* materialStore = nullptr;
    CEntity* infoBox = nullptr;
    CEntity* postFx = nullptr;

    /// The CPU copies of the two lightmap textures (0xAARRGGBB, rows top first): texels are
    /// converted into them and only the changed rectangle is uploaded.
    std::vector<uint32_t> lightmapTexels;
    std::vector<uint32_t> lightmapTexels2;
    /// Uploads of lightmap rectangles since the map was created (both textures counted).
    uint32_t lightmapUploads = 0;

    /// What became of one entity record of the map file.
    struct SCreatedRecord
    {
        int32_t position = -1; ///< its number among the records whose type exists ("__enum"); -1: skipped
        CEntity* entity = nullptr;
    };

    /// Deletes every entity of the level's list, in list order, except (with spareKept) those on the
    /// keep list; the list is empty afterwards but for what the deletions themselves listed.
    void DeleteLevelEntities(bool spareKept);
    /// Loads a texture that is not loaded yet (one that failed is not tried again); true when it is
    /// loaded.
    static bool TouchTexture(CResource* texture);
    /// The in-game menu and the mission end; false ends the step here (the map may be gone).
    bool RunMenuAndMissionEnd();
    /// The end of a mission once its fade is over; false when the step ends here.
    bool RunMissionEndAction();
    /// Writes the requested saved game; once it was written whole the map counts as saved. A save
    /// that fails is told to the player and changes nothing.
    void PerformRequestedSave();
    /// Stops the three level musics where loaded.
    void StopLevelMusic();
    /// What becomes of the map file's entity records while loading.
    enum class EEntityRecords
    {
        ReuseKept, ///< created, or taken from the keep list
        CreateNew, ///< created, the keep list left alone
        NumberOnly ///< only numbered for their blocks and lights (a saved game brings the entities)
    };
    /// LoadMap, creating the map file's entities or only numbering them.
    void LoadMapFile(bool createEntities);
    /// Whether the unload now under way deletes the level's entities.
    bool UnloadDeletesEntities() const;
    /// Builds an e-polygon with its body from its file record (loading and restarting alike).
    std::unique_ptr<SGameMapEPolygon> BuildEPolygon(const SMapEPolygon& record, size_t index);
    /// Creates the map's entities (reusing kept ones when allowed) and binds their blocks; fills the
    /// table of what became of each file record.
    void CreateEntities(const SMapData& data, EEntityRecords mode, std::vector<SCreatedRecord>& created);
    /// Builds the lights and hands each the entity created from its record.
    void CreateLights(const SMapData& data, const std::vector<SCreatedRecord>& created);
    /// Frees the e-polygons and the lights; every hold on those blocks lapses.
    void DestroyEPolygonsAndLights();
    /// After a failed load: logs the reason (a sentence), frees what was read and returns to the main
    /// menu, whose box names the map and gives the same reason.
    void FailLoad(SMapData& data, const std::string& reason);
    void DrawLoadingScreen();
    void DrawEPolygons();
    /// Writes the changed texels of both grids into the CPU copies and uploads the rectangle
    /// (edges included); false when the colour texture could not be written.
    bool WriteLightmapTexels(const CRectI& area);

    /// A uniform grid over the render blocks' cells: each grid cell lists, in list order, the blocks
    /// whose cell (edges included) reaches it, so a position is located among a few blocks with the
    /// same answer as a walk over all of them.
    struct SBlockIndex
    {
        CVec2 origin;
        CVec2 cellSize;
        int32_t columns = 0;
        int32_t rows = 0;
        std::vector<uint32_t> first; ///< per grid cell, its first entry in `blocks` (one more at the end)
        std::vector<int32_t> blocks; ///< block positions, grid cell after grid cell
    };

    /// The grid cell column (or row) of a coordinate, clamped to the grid.
    static int32_t IndexCell(float value, float origin, float size, int32_t count);
    /// The first render block whose cell holds the position, or null.
    const SGameMapRenderBlock* FindBlockAt(const CVec2& position) const;

    SBlockIndex m_blockIndex;
    std::wstring m_textSet;           ///< the text table attached for the loaded map; empty: none
    /// Lives as long as the current e-polygons: block holds watch it.
    std::shared_ptr<const int> m_blockLife = std::make_shared<const int>(0);
    bool m_changingMap = false;              ///< set around an unload that replaces the level
    bool m_saveRequested = false;            ///< a level script asked for a saved game
    SLevelVertex m_ePolygonVertices[8] = {}; ///< one e-polygon as drawn this frame
    CResource* m_menuCursor = nullptr;       ///< the in-game menu's mouse cursor ("other/cursor.png")
};

/// The running game map, or null.
CGameMap* FindGameMap();

/// Replaces the running game with a level's saved game: the entity manager's load, refused whole
/// (nothing changes, the reason logged) unless the set makes a level: exactly one game map, whose file
/// loads and has the blocks and lights its record saved, one player, one input entity ("_einput"), no
/// front-end or tool entity, each level script the map declares, and everything the records note
/// (GameMapLink.h) resolving in that map: places the physics world holds, map positions of the
/// entity's own type, held blocks with bodies, copies of map parameters, textures the game has. The
/// caller must return at once on true (see CEntityManager::LoadState); on false GetLoadRefusal says
/// why.
bool LoadSavedLevel(const std::wstring& path);

/// Whether LoadSavedLevel would take the saved game, read and checked without loading it.
bool CheckSavedLevel(const std::wstring& path);

/// The light at a world position softened for tinting sprites: each of r, g, b pulled a quarter of
/// the way toward 0.5, alpha 1. Opaque white when there is no map or no level loaded.
CColorF GetLightAt(const CGameMap* map, const CVec2& position);

/// The text set of a map path: the file name without a final ".gcm". Empty when it holds anything
/// but letters, digits, '_', '-' and '.'.
std::wstring MapTextSetName(const std::wstring& path);

/// A colour-grid value as a lightmap texel: each channel clamped to [0, 1], times 255, rounded to
/// the nearest integer (halves to even), packed 0xAARRGGBB.
uint32_t LightmapTexel(const CColorF& value);

/// A second-grid value as a texel of the second texture: alpha a x 0.5 + 1, colour c x 0.5 + 0.5
/// (signed values brought into 0 to 1), packed as LightmapTexel.
uint32_t LightmapTexel2(const CColorF& value);
