// What the editor document draws and loads through a real renderer (GL read back).
#include "core/render/TextureResource.h"
#include "tests/core/render/RenderTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/tools/editor/EditorTestSupport.h"
#include "tools/editor/EditorDocument.h"
#include "tools/editor/EditorDraw.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace
{
using render_test::Near;
using render_test::RenderFixture;

// Each test holds a temporary directory and a 640 by 480 renderer for its whole run; the probes
// below use pixel coordinates in that 640 by 480 frame.
class EditorRenderTest : public RenderFixture
{
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        m_dir = std::make_unique<testing_support::ScopedTempDir>();
        CreateRenderer(640, 480);
    }

    void TearDown() override
    {
        // This undoes SetUp in reverse order: the renderer goes first, then the temporary
        // directory.
        RenderFixture::TearDown();
        m_dir.reset();
    }

    std::unique_ptr<testing_support::ScopedTempDir> m_dir;
};

TEST_F(EditorRenderTest, SelectionShapesFillTheBlockAndTheQuad)
{
    // The page is cleared to white so that each translucent fill can be read as a blend over
    // white. For example, blue at alpha 0x7F over white gives about 0x80 in red and green and 0xFF
    // in blue, which is the first probe's 0xFF8080FF.
    R().Clear(0xFFFFFFFF);
    const auto triangle = editor_test::MakeBlock({{10, 10}, {110, 10}, {10, 110}});
    FillBlockPolygonBlue(*triangle);
    const auto square = editor_test::MakeBlock({{200, 10}, {300, 10}, {300, 110}, {200, 110}});
    FillBlockPolygonRed(*square);
    // A block of only two vertices encloses no area, so its probe at (450, 60) must stay white.
    const auto line = editor_test::MakeBlock({{400, 10}, {500, 110}});
    FillBlockPolygonRed(*line);
    // The second argument is a half size. The left edge lies at 100 - 50 = 50, which is where the
    // outline check looks. The bottom lies at 300 + 40 = 340, so the probe at y = 345 falls
    // outside and stays white.
    DrawOutlinedQuad({100, 300}, {50, 40});
    DrawFilledQuad({400, 300}, {20, 20}, 0xFF00FF00);

    struct Probe
    {
        int x, y;
        uint32_t colour;
    };

    const Probe probes[] = {
        {30, 30, 0xFF8080FF},   // half blue over white
        {100, 100, 0xFFFFFFFF}, // outside the triangle
        {250, 60, 0xFFFF8080},  // half red
        {450, 60, 0xFFFFFFFF},  // a block of two vertices fills nothing
        {100, 300, 0xFF8092DF}, // the quad's translucent blue
        {100, 345, 0xFFFFFFFF}, {400, 300, 0xFF00FF00},
    };
    // Near allows up to 3 per channel, so small differences from blending and rounding still pass.
    for (const Probe& p : probes)
    {
        // The back buffer's alpha is blended too: only the colour is compared.
        const uint32_t seen = Pixel(p.x, p.y) | 0xFF000000;
        EXPECT_TRUE(Near(seen, p.colour, 3)) << p.x << ", " << p.y << ": " << std::hex << seen;
    }
    // The outline runs along the quad's left edge at x = 50.
    EXPECT_TRUE((Pixel(49, 300) & 0xFFFFFF) == 0 || (Pixel(50, 300) & 0xFFFFFF) == 0);
}

TEST_F(EditorRenderTest, LoadedMapsTakeTheirTexturesAndTheEditorKeepsThem)
{
    std::filesystem::create_directories("tex");
    // The image is 8 by 4 in a single colour, and the test later expects the loaded height to be
    // 4.
    render_test::WriteImage("tex/wall.png", 8, 4, std::vector<uint32_t>(32, 0xFF336699));
    // The material names a texture and then a second image. Only the first file exists, so the
    // block's texture info cannot become ready.
    testing_support::WriteFileText("mat/wall.mat", "tex/wall.png tex/missing.png\n");
    // This count is taken before the document exists. The final check then shows that every
    // resource the loads took was given back when the document was destroyed.
    const size_t resourcesBefore = R().GetResourceCount();
    {
        CEditorDocument doc;
        doc.m_blocks.push_back(editor_test::MakeBlock({{0, 0}, {16, 0}, {16, 8}}, L"mat/wall.mat"));
        doc.m_blocks.push_back(editor_test::MakeBlock({{0, 0}, {16, 0}, {16, 8}}, L"mat/wall.mat"));
        ASSERT_TRUE(doc.SaveMap(L"room.gmf"));
        ASSERT_TRUE(doc.LoadMap(L"room.gmf"));
        ASSERT_EQ(doc.m_blocks.size(), 2u);
        CResource* wall = doc.m_blocks[0]->textures.texture1;
        ASSERT_NE(wall, nullptr);
        // Both blocks name the same material path, so they must end up with one shared resource
        // pointer.
        EXPECT_EQ(doc.m_blocks[1]->textures.texture1, wall) << "shared by path";
        wall->EnsureLoaded(0);
        EXPECT_EQ(static_cast<CTextureResource*>(wall)->GetWidth(), doc.m_blocks[0]->textureInfo.width);
        EXPECT_EQ(doc.m_blocks[0]->textureInfo.height, 4u);
        EXPECT_FALSE(doc.m_blocks[0]->textureInfo.IsReady()) << "its second texture does not read";
        EXPECT_EQ(doc.m_keptTextures.size(), 2u);

        // Reloading frees the blocks; the kept references hold the textures meanwhile.
        const int32_t references = wall->GetReferences();
        ASSERT_TRUE(doc.LoadMap(L"room.gmf"));
        EXPECT_EQ(doc.m_blocks[0]->textures.texture1, wall);
        EXPECT_EQ(wall->GetReferences(), references);
        EXPECT_EQ(doc.m_keptTextures.size(), 2u);
    }
    EXPECT_EQ(R().GetResourceCount(), resourcesBefore) << "every reference given back";
}

TEST_F(EditorRenderTest, DeclarationIconsLoadFromTheGameFolderOnly)
{
    std::filesystem::create_directories("icons");
    render_test::WriteImage("icons/a.png", 32, 32, std::vector<uint32_t>(32 * 32, 0xFF00FF00));
    // Each line gives a name, two numbers, an icon path and one more number. The four entries
    // cover an existing image, a missing file, a path that climbs out with "..", and "null".
    testing_support::WriteFileText("editor/edlist.ged", "GMED\n"
                                                        "a 8 8 icons/a.png 0\n"
                                                        "gone 8 8 icons/gone.png 0\n"
                                                        "outside 8 8 ../icons/a.png 0\n"
                                                        "none 8 8 null 0\n");
    const size_t resourcesBefore = R().GetResourceCount();
    CEditorDocument doc;
    ASSERT_TRUE(doc.LoadDeclarations(doc.m_declarations));
    ASSERT_EQ(doc.m_declarations.size(), 4u);
    ASSERT_NE(doc.m_declarations[0].icon, nullptr);
    doc.m_declarations[0].icon->EnsureLoaded(0);
    EXPECT_TRUE(doc.m_declarations[0].icon->IsLoaded());
    ASSERT_NE(doc.m_declarations[1].icon, nullptr);
    doc.m_declarations[1].icon->EnsureLoaded(0);
    // A missing file still yields a resource that never loads. The ".." and "null" entries get no
    // resource at all.
    EXPECT_FALSE(doc.m_declarations[1].icon->IsLoaded()) << "the editor draws such a type as a square";
    EXPECT_EQ(doc.m_declarations[2].icon, nullptr);
    EXPECT_EQ(doc.m_declarations[3].icon, nullptr);
    // The icons are released before the count so that it can match the baseline.
    ReleaseDeclarationIcons(doc.m_declarations);
    EXPECT_EQ(R().GetResourceCount(), resourcesBefore);
}

TEST_F(EditorRenderTest, ShippedIconsAre32By32)
{
    std::vector<SEntityDecl> decls;
    std::string error;
    ASSERT_TRUE(ParseDeclarations(testing_support::ReadFileText(testing_support::DataDir() / "editor/edlist.ged"),
                                  decls, error));
    const std::filesystem::path previous = std::filesystem::current_path();
    // Icon paths are relative, so the current directory is switched to the shipped data while they
    // load and is put back at the end.
    std::filesystem::current_path(testing_support::DataDir());
    LoadDeclarationIcons(decls);
    for (const SEntityDecl& decl : decls)
    {
        ASSERT_NE(decl.icon, nullptr) << decl.Name();
        auto* icon = static_cast<CTextureResource*>(decl.icon);
        icon->EnsureLoaded(0);
        EXPECT_TRUE(icon->IsLoaded()) << decl.Name();
        EXPECT_EQ(icon->GetWidth(), 32u) << decl.Name();
        EXPECT_EQ(icon->GetHeight(), 32u) << decl.Name();
    }
    ReleaseDeclarationIcons(decls);
    std::filesystem::current_path(previous);
}
} // namespace
