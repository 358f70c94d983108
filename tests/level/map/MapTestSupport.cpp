// The game map's test application and map builder.
#include "tests/level/map/MapTestSupport.h"

#include "core/app/Config.h"
#include "core/app/GameApp.h"
#include "core/entity/EntityManager.h"
#include "core/gui/Gui.h"
#include "core/physics/PhysicsWorld.h"
#include "core/render/Camera.h"
#include "core/render/Renderer.h"
#include "level/campaign/MissionPack.h"
#include "level/map/CompiledMap.h"
#include "level/map/GameMapLink.h"
#include "platform/StringUtil.h"
#include "tests/core/render/RenderTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace map_test
{
// Registers the recorder under the type name the test maps give their entity records, so a loaded
// map creates recorders from them.
REGISTER_ENTITY_TYPE(CRecorder, "test_map_recorder");

// Starts at zero; the constructor and destructor keep it equal to the number of recorders alive.
int CRecorder::s_alive = 0;

CRecorder::CRecorder()
{
    ++s_alive;
}

CRecorder::~CRecorder()
{
    --s_alive;
}

// Appends one message per call, in call order: the whole parameter map, a copy of the block record
// when one is given, and the light handle pointer as it came (null when none). The lightmap tests
// find a light's handle by taking the first message whose pointer is set.
void CRecorder::SetParams(EntityParamMap* params)
{
    SMessage message;
    message.params = *params;
    if (params->refs.block)
    {
        message.block = *params->refs.block;
    }
    message.light = params->refs.light;
    messages.push_back(std::move(message));
}

// Reads nothing from the stream; rejoining the map's list is all a restored recorder needs.
void CRecorder::Load(CSaveStream* /*stream*/)
{
    AddToGameMapList(this);
}

// The scratch folder is made before anything is copied or written; all paths below are relative to
// the working directory.
CMapApp::CMapApp(int worldShaderLevel)
{
    m_dir = std::make_unique<testing_support::ScopedTempDir>();
    for (const char* folder : {"engine", "shaders", "music", "text", "gui", "other", "anim"})
    {
        std::filesystem::copy(testing_support::DataDir() / folder, folder, std::filesystem::copy_options::recursive);
    }
    std::filesystem::create_directories("textures/test");
    render_test::WriteImage("textures/test/white.png", 8, 8, std::vector<uint32_t>(64, 0xFFFFFFFFu));
    render_test::WriteImage("textures/test/grey.png", 8, 8, std::vector<uint32_t>(64, 0xFF808080u));
    render_test::WriteImage("textures/test/flat_n.png", 8, 8, std::vector<uint32_t>(64, 0x00807FFFu));
    testing_support::WriteFileText("config.cfg", "[Renderer]\nWidth=640\nHeight=480\nFullscreen=0\n");
    // A negative level writes nothing, so config.cfg keeps only the renderer section; the
    // level-effects test passes 0 to 2 and expects the map's shader level to be one more.
    if (worldShaderLevel >= 0)
    {
        ConfigWriteString(L"Graphics", L"WorldShaderLevel", std::to_wstring(worldShaderLevel));
    }
    SGameAppSetup setup;
    setup.firstEntity = "_einput"; // every run has it: it binds the keys, and a level's save holds it
    m_app = std::make_unique<CGameApp>(nullptr, setup);
    // Set once the application exists; a test that wants one screen pixel per world pixel sets the
    // zoom to 1 itself after starting its map.
    g_CameraZoom = 0.75f;
    g_InterpolationFactor = 0.0f;
}

// The application goes first, then the campaign globals, and the scratch folder last, after
// everything that used it.
CMapApp::~CMapApp()
{
    m_app.reset();
    ClearCampaign();
    m_dir.reset();
}

// Each step sets the frame time before the update, and GUI events are cleared after it, so an
// event added before a step is seen by that one step only, as Click relies on.
void CMapApp::Step(int count)
{
    for (int i = 0; i < count; ++i)
    {
        g_DeltaTime = static_cast<float>(g_TimeScale * kFixedStep);
        g_EntityManager->Update();
        g_Gui->ClearEvents();
    }
}

std::vector<uint32_t> CMapApp::DrawFrame()
{
    std::vector<uint32_t> pixels;
    // The level as the map draws it: the post-processing pair sits the pass out.
    std::vector<CEntity*> postProcessing;
    for (const char* type : {"_pfxb", "_pfx"})
    {
        CEntity* entity = g_EntityManager->FindByType(type);
        // Only entities that were drawing are switched off, so restoring them never turns on one
        // that was already off.
        if (entity && entity->m_drawEnabled)
        {
            entity->m_drawEnabled = false;
            postProcessing.push_back(entity);
        }
    }
    g_Renderer->HandleFocus();
    g_Renderer->Clear(0xFF000000u);
    g_Renderer->SetCamera(SCamera());
    g_EntityManager->Draw();
    for (CEntity* entity : postProcessing)
    {
        entity->m_drawEnabled = true;
    }
    // Queued drawing is flushed before the read so the frame holds the whole pass; the overlay is
    // drawn after the read, so it reaches the screen but not the returned pixels.
    g_Renderer->FlushStates();
    g_Renderer->GetDevice().ReadPixels(0, 0, 640, 480, pixels);
    g_Renderer->SetCamera(SCamera());
    g_EntityManager->DrawOverlay();
    g_Renderer->Present();
    return pixels;
}

// The path must be set before the map is created, because the "reload" parameter starts the load
// from it.
CGameMap* CMapApp::StartMap(const std::wstring& path)
{
    g_NextMapPath = path;
    CEntity* map = g_EntityManager->Create("game_map", nullptr);
    EntityParamMap params;
    params["reload"] = "";
    map->SetParams(&params);
    return static_cast<CGameMap*>(map);
}

int CMapApp::BodyCount()
{
    // The physics world's ground body is not counted; with no world the count is 0.
    return g_B2World ? g_B2World->GetBodyCount() - 1 : 0;
}

std::string CMapApp::Log()
{
    return testing_support::ReadFileText("last_run.log");
}

uint32_t PixelOf(const std::vector<uint32_t>& frame, int x, int y)
{
    // Frames are 640 pixels wide, row after row: (40, 180) is entry 180 x 640 + 40 = 115240. An
    // entry past the frame answers 0.
    const size_t at = static_cast<size_t>(y) * 640 + static_cast<size_t>(x);
    return at < frame.size() ? frame[at] : 0u;
}

// The colour atlas is opaque black before any fill; a 16 x 8 atlas holds 128 texels. The ambient
// patch is filled last, over the black.
CTestMap::CTestMap(int atlasWidth, int atlasHeight, uint32_t ambient)
{
    data.lightmap.Resize(atlasWidth, atlasHeight);
    std::fill(data.lightmap.Data(), data.lightmap.Data() + static_cast<size_t>(atlasWidth) * atlasHeight, 0xFF000000u);
    data.lightmap2.Alloc(atlasWidth, atlasHeight);
    data.ambientRect = CRectI(0, 0, 2, 2);
    Fill(data.ambientRect, ambient);
    data.viewpointHeight = 80.0f;
}

// Half-open in both axes: CRectI(2, 0, 6, 4) fills columns 2 to 5 of rows 0 to 3, 16 texels.
void CTestMap::Fill(const CRectI& texRect, uint32_t colour)
{
    for (int y = texRect.y1; y < texRect.y2; ++y)
    {
        for (int x = texRect.x1; x < texRect.x2; ++x)
        {
            SetTexel(x, y, colour);
        }
    }
}

void CTestMap::SetTexel(int x, int y, uint32_t colour)
{
    *data.lightmap.PixelAddress(x, y) = colour;
}

// The region is the block's index before the push, so the first block is region 0. Fills overwrite
// one another, so a later SetTexel or light piece wins over the block's fill.
int CTestMap::AddBlock(const CRect& cell, const CRectI& texRect, uint32_t fill)
{
    SMapRenderBlock block;
    block.region = static_cast<uint32_t>(data.renderBlocks.size());
    block.rect = cell;
    block.lightmapRect.texRect = texRect;
    block.lightmapRect.worldRect = cell;
    block.lightmapRect.region = block.region;
    data.renderBlocks.push_back(block);
    Fill(texRect, fill);
    return static_cast<int>(block.region);
}

// The two triangles share the top-left to bottom-right diagonal, and each corner gets the matching
// corner of the 0 to 1 texture square.
void CTestMap::AddSurface(int region, const CRect& box, const std::wstring& texture1, const std::wstring& texture2,
                          uint32_t flags)
{
    SMapSurface surface;
    surface.flags = flags;
    surface.region = static_cast<uint32_t>(region);
    surface.triangles.push_back({{box.TopLeft(), box.TopRight(), box.BottomRight()}});
    surface.triangles.push_back({{box.TopLeft(), box.BottomRight(), box.BottomLeft()}});
    surface.texTriangles.push_back({{CVec2(0, 0), CVec2(1, 0), CVec2(1, 1)}});
    surface.texTriangles.push_back({{CVec2(0, 0), CVec2(1, 1), CVec2(0, 1)}});
    surface.texture1 = texture1;
    surface.texture2 = texture2;
    data.surfaces.push_back(std::move(surface));
}

void CTestMap::AddSolid(const CRect& box, uint32_t flags)
{
    SMapSolidBlock block;
    block.pointCount = 4;
    block.points = {box.TopLeft(), box.TopRight(), box.BottomRight(), box.BottomLeft()};
    block.flags = flags;
    data.solidBlocks.push_back(block);
}

int CTestMap::AddEPolygon(const CRect& box, uint32_t flags, const std::wstring& texture1)
{
    SMapEPolygon polygon;
    polygon.pointCount = 4;
    polygon.flags = flags;
    polygon.points = {box.TopLeft(), box.TopRight(), box.BottomRight(), box.BottomLeft()};
    polygon.texCoords = {CVec2(0, 0), CVec2(1, 0), CVec2(1, 1), CVec2(0, 1)};
    polygon.texture1 = texture1;
    data.ePolygons.push_back(std::move(polygon));
    return static_cast<int>(data.ePolygons.size()) - 1;
}

// The record AddEntityRaw just pushed is the back one; the block list must fit the record's block
// array, which std::copy does not check.
int CTestMap::AddEntity(const std::string& type, const EntityParamMap& params, const std::vector<uint32_t>& blocks)
{
    const int index = AddEntityRaw(type, EncodeEntityParams(params));
    SMapEntity& entity = data.entities.back();
    entity.blockCount = static_cast<uint32_t>(blocks.size());
    std::copy(blocks.begin(), blocks.end(), entity.blocks.begin());
    return index;
}

int CTestMap::AddEntityRaw(const std::string& type, const std::string& params)
{
    SMapEntity entity;
    entity.SetType(type);
    entity.params = params;
    data.entities.push_back(std::move(entity));
    return static_cast<int>(data.entities.size()) - 1;
}

// Each piece's texels are filled in order into the colour atlas, so a later piece overwrites an
// earlier one where they overlap; the answer is the light's index.
int CTestMap::AddLight(uint32_t entityIndex, const std::vector<SPiece>& pieces)
{
    SMapLight light;
    light.kind = kLightPoint;
    light.colour = 0xFFFFFFFFu;
    light.radius = 100.0f;
    light.entityIndex = entityIndex;
    for (const SPiece& piece : pieces)
    {
        CMapLightmapRect rect;
        rect.texRect = piece.texRect;
        rect.region = static_cast<uint32_t>(piece.region);
        light.rects.push_back(rect);
        Fill(piece.texRect, piece.fill);
    }
    data.lights.push_back(std::move(light));
    return static_cast<int>(data.lights.size()) - 1;
}

// A failed ASSERT here returns from Write alone; the calling test goes on unless it checks for
// fatal failures.
void CTestMap::Write(const std::string& path) const
{
    const std::filesystem::path file(path);
    if (file.has_parent_path())
    {
        std::filesystem::create_directories(file.parent_path());
    }
    ASSERT_TRUE(WriteCompiledMap(NarrowToWide(path), data)) << path;
}
} // namespace map_test
