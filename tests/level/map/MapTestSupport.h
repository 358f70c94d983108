#pragma once
// The game map's tests: the real application started headless in a scratch game folder (real GL,
// OpenAL's null device, the physics world, GUI, text and entity manager), stepped and drawn by hand,
// and a small builder of compiled maps whose every texel, surface, entity and light the test chooses.

#include "level/map/GameMap.h"
#include "level/map/MapData.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CGameApp;

namespace testing_support
{
class ScopedTempDir;
}

namespace map_test
{
/// Textures the scratch folder holds (8 x 8, one colour each).
inline const std::wstring kWhite = L"textures/test/white.png";
inline const std::wstring kGrey = L"textures/test/grey.png";
inline const std::wstring kFlat = L"textures/test/flat_n.png"; ///< a flat normal map

class CMapApp
{
public:
    /// Copies the content the level needs into a scratch folder, writes config.cfg (640 x 480
    /// windowed, plus the world-lighting level when it is 0 to 2) and starts the application with
    /// only the input entity ("_einput").
    explicit CMapApp(int worldShaderLevel = -1);
    ~CMapApp();
    CMapApp(const CMapApp&) = delete;
    CMapApp& operator=(const CMapApp&) = delete;

    /// Fixed steps as the main loop runs them (time scale x 1/30 s each).
    void Step(int count = 1);

    /// Clears the frame to black, runs the draw pass with the main loop's default camera and reads
    /// the frame back (640 x 480, 0xAARRGGBB, rows from the top), then presents. The level's
    /// post-processing is left out of the pass, so the frame is the level as the map draws it.
    std::vector<uint32_t> DrawFrame();

    /// Sets the next-map path, creates "game_map" and hands it "reload", as the main menu does.
    CGameMap* StartMap(const std::wstring& path);

    /// Bodies in the physics world besides its ground body.
    static int BodyCount();

    /// The log so far.
    static std::string Log();

private:
    std::unique_ptr<testing_support::ScopedTempDir> m_dir;
    std::unique_ptr<CGameApp> m_app;
};

/// Pixel (x, y) of a frame of DrawFrame.
uint32_t PixelOf(const std::vector<uint32_t>& frame, int x, int y);

/// A compiled map put together piece by piece. The atlas starts black with an ambient patch of
/// 2 x 2 texels at its top-left corner.
class CTestMap
{
public:
    CTestMap(int atlasWidth, int atlasHeight, uint32_t ambient);

    /// A render block (its position is its region) over the world cell, lit by the atlas texels of
    /// texRect, which are filled with the colour; the world rectangle is the cell.
    int AddBlock(const CRect& cell, const CRectI& texRect, uint32_t fill);

    /// Sets one texel of the colour atlas.
    void SetTexel(int x, int y, uint32_t colour);

    /// A box surface of a region, as two triangles, with texture coordinates 0 to 1 over the box.
    void AddSurface(int region, const CRect& box, const std::wstring& texture1, const std::wstring& texture2 = L"",
                    uint32_t flags = 0);

    void AddSolid(const CRect& box, uint32_t flags);
    /// An e-polygon box; answers its position.
    int AddEPolygon(const CRect& box, uint32_t flags, const std::wstring& texture1 = kWhite);

    /// An entity record; answers its position.
    int AddEntity(const std::string& type, const EntityParamMap& params, const std::vector<uint32_t>& blocks = {});
    /// An entity record with a raw parameter string.
    int AddEntityRaw(const std::string& type, const std::string& params);

    /// A light of the entity record; each piece adds `fill` over the texRect to a render block.
    struct SPiece
    {
        int region;
        CRectI texRect;
        uint32_t fill;
    };

    int AddLight(uint32_t entityIndex, const std::vector<SPiece>& pieces);

    /// Writes the map through the game's writer (folders made).
    void Write(const std::string& path) const;

    SMapData data;

private:
    void Fill(const CRectI& texRect, uint32_t colour);
};

/// The entity that records every parameter map it is handed; type "test_map_recorder".
class CRecorder : public CEntity
{
public:
    DECLARE_ENTITY_TYPE();

    CRecorder();
    ~CRecorder() override;
    void SetParams(EntityParamMap* params) override;

    void Precache() override { ++precached; }

    /// Brought back by a saved game (which holds nothing of its own), it lists itself with the map
    /// again, as the level's own entities do.
    void Load(CSaveStream* stream) override;
    /// Its record is empty.
    static bool CheckSavedRecord(CSaveStream* /*stream*/) { return true; }

    struct SMessage
    {
        EntityParamMap params;
        SGameMapBlockInfo block; ///< a copy of the block record, for "__block"
        SLightHandle* light = nullptr;
    };

    std::vector<SMessage> messages;
    int precached = 0;

    /// Recorders alive now: counted where one is made, whatever makes it (a map, a saved game, a test).
    static int s_alive;
};
} // namespace map_test
