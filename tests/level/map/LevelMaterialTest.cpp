// Level materials: material files, the two textures they name, readiness and binding.
#include "level/map/LevelMaterial.h"

#include "core/app/Log.h"
#include "core/render/TextureResource.h"
#include "platform/StringUtil.h"
#include "tests/core/render/RenderTestSupport.h"
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using render_test::RenderFixture;
using render_test::WriteImage;
using render_test::WriteText;

namespace
{
// Gives the path of a texture resource, or "(none)" for a null pointer, so the case tables can
// compare an empty slot with a plain string; it casts to CTextureResource, so it is only handed
// material texture slots.
std::string PathOf(const CResource* texture)
{
    return texture ? WideToNarrow(static_cast<const CTextureResource*>(texture)->GetPath()) : std::string("(none)");
}
} // namespace

// Every test gets a fresh temporary directory, an open log and a 64 x 64 renderer; TearDown undoes
// these in reverse order, dropping the directory last.
class CLevelMaterialTest : public RenderFixture
{
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        m_dir = std::make_unique<testing_support::ScopedTempDir>();
        LogOpen();
        CreateRenderer(64, 64);
        std::filesystem::create_directories("textures/level");
    }

    void TearDown() override
    {
        RenderFixture::TearDown();
        LogClose();
        m_dir.reset();
    }

    // Reads the whole log file again on each call, so a search sees everything logged so far in
    // the test.
    std::string Log() { return testing_support::ReadFileText("last_run.log"); }

    std::unique_ptr<testing_support::ScopedTempDir> m_dir;
};

// A word counts only when whitespace ends it, and at most two are taken: "a b" yields 1 with first
// "a" and second empty, because the unended "b" is dropped, and "a b c\n" yields 2 with "c"
// ignored.
TEST(ParseMaterialText, UsesTheFirstTwoEndedWords)
{
    struct Case
    {
        const wchar_t* text;
        int count;
        const wchar_t* first;
        const wchar_t* second;
    };

    const Case cases[] = {
        {L"a b\n", 2, L"a", L"b"},  {L"a b", 1, L"a", L""},      {L"a\n", 1, L"a", L""},
        {L"a", 0, L"", L""},        {L"a b c\n", 2, L"a", L"b"}, {L"\r\n\t a\r\n\r\nb\r\n", 2, L"a", L"b"},
        {L"a\vb\f", 2, L"a", L"b"}, {L"", 0, L"", L""},          {L" \n\n ", 0, L"", L""},
    };
    for (const Case& c : cases)
    {
        // Seeding both outputs with "stale" shows the parser overwrites them even when it finds
        // fewer than two words, as in the empty and blank cases.
        std::wstring first = L"stale";
        std::wstring second = L"stale";
        EXPECT_EQ(ParseMaterialText(c.text, first, second), c.count) << WideToNarrow(c.text);
        EXPECT_EQ(first, c.first) << WideToNarrow(c.text);
        EXPECT_EQ(second, c.second) << WideToNarrow(c.text);
    }
}

// The first word of a material must be the path of an image: a level script's "--" or a text file is none.
TEST(IsImagePath, TakesAPngPathInAnyCase)
{
    struct Case
    {
        const wchar_t* word;
        bool image;
    };

    // The extension check ignores case, but ".png" and "textures/.png" show an empty file stem is
    // refused, and "a.png.bak" shows only the final extension counts.
    const Case cases[] = {
        {L"textures/level/brick.png", true},
        {L"BRICK.PNG", true},
        {L"a.Png", true},
        {L"--", false},
        {L".png", false},
        {L"textures/.png", false},
        {L"textures/notes.txt", false},
        {L"a.png.bak", false},
        {L"png", false},
        {L"", false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(IsImagePath(c.word), c.image) << WideToNarrow(c.word);
    }
}

TEST_F(CLevelMaterialTest, LoadsTheTexturesItsFileNames)
{
    struct Case
    {
        const char* name;
        const char* file;    // material file to write (null: none written)
        std::string content; // its bytes
        const char* path;    // path handed to LoadFromFile
        const char* first;
        const char* second;
        const char* logged; // expected log text, or null
    };

    // Starts with two valid words and then adds kMaxMaterialFileBytes spaces, so the file exceeds
    // the cap only by its prefix; the whole file must still be refused.
    const std::string oversized = "textures/a.png textures/b.png\n" + std::string(kMaxMaterialFileBytes, ' ');
    // Taken before any case loads, so the final check shows every material released what it
    // loaded.
    const size_t before = R().GetResourceCount();
    // In the outside-path case only the rejected first texture is "(none)"; the second word in the
    // same file still loads.
    const Case cases[] = {
        {"two ended words", "m1.mat", "textures/a.png textures/b.png\n", "m1.mat", "textures/a.png", "textures/b.png",
         nullptr},
        {"no final line break", "m2.mat", "textures/a.png textures/b.png", "m2.mat", "textures/a.png", "(none)",
         nullptr},
        {"one word", "m3.mat", "textures/a.png\n", "m3.mat", "textures/a.png", "(none)", nullptr},
        {"three words", "m4.mat", "textures/a.png textures/b.png textures/c.png\n", "m4.mat", "textures/a.png",
         "textures/b.png", nullptr},
        {"CR LF and a subfolder", "textures/level/m5.mat", "textures/a.png\r\ntextures/b.png\r\n",
         "textures/level/m5.mat", "textures/a.png", "textures/b.png", nullptr},
        {"empty file", "m6.mat", "", "m6.mat", "(none)", "(none)", nullptr},
        {"missing file", nullptr, "", "missing.mat", "(none)", "(none)", nullptr},
        {"file outside the game folder", nullptr, "", "../m1.mat", "(none)", "(none)", "outside the game folder"},
        {"texture outside the game folder", "m7.mat", "../secret.png textures/b.png\n", "m7.mat", "(none)",
         "textures/b.png", "Only local paths are supported"},
        {"file over the size cap", "m8.mat", oversized, "m8.mat", "(none)", "(none)", "larger than 65536 bytes"},
    };
    for (const Case& c : cases)
    {
        if (c.file)
        {
            WriteText(c.file, c.content);
        }
        CLevelMaterial material;
        // Loading old textures first shows that each LoadFromFile replaces them, including failed
        // loads, which leave "(none)" rather than old1 or old2.
        material.Load(L"textures/old1.png", L"textures/old2.png"); // replaced by every load
        material.LoadFromFile(NarrowToWide(c.path));
        EXPECT_EQ(PathOf(material.texture1), c.first) << c.name;
        EXPECT_EQ(PathOf(material.texture2), c.second) << c.name;
        if (c.logged)
        {
            // Checked only for cases with expected text; the search runs over the whole log, not
            // just the output of this case.
            EXPECT_NE(Log().find(c.logged), std::string::npos) << c.name << "\n" << Log();
        }
    }
    // Every material above gave its textures back.
    EXPECT_EQ(R().GetResourceCount(), before);
}

TEST_F(CLevelMaterialTest, ReadinessDependsOnThePresentTextures)
{
    // Both 4 x 4 images exist on disk, so only Touch and the missing file decide readiness below.
    WriteImage("textures/level/wall.png", 4, 4, std::vector<uint32_t>(16, 0xFF808080));
    WriteImage("textures/level/wall_n.png", 4, 4, std::vector<uint32_t>(16, 0xFF8080FF));

    CLevelMaterial none;
    // A material with no textures counts as ready.
    EXPECT_TRUE(none.IsReady());

    CLevelMaterial firstOnly;
    firstOnly.Load(L"textures/level/wall.png", L"");
    EXPECT_EQ(firstOnly.texture2, nullptr);
    // Load alone does not make the material ready; Touch loads the first texture, and an empty
    // second path leaves nothing else to wait for.
    EXPECT_FALSE(firstOnly.IsReady());
    firstOnly.Touch();
    EXPECT_TRUE(firstOnly.IsReady());

    CLevelMaterial both;
    both.Load(L"textures/level/wall.png", L"textures/level/wall_n.png");
    // The same path gives the same resource, so the first texture is already loaded and only the
    // second holds readiness back.
    EXPECT_EQ(both.texture1, firstOnly.texture1); // shared by path
    EXPECT_FALSE(both.IsReady());                 // the second one is not loaded yet
    both.Touch();
    EXPECT_TRUE(both.IsReady());

    CLevelMaterial brokenSecond;
    brokenSecond.Load(L"textures/level/wall.png", L"textures/level/missing_n.png");
    brokenSecond.Touch();
    // A second texture that cannot load keeps the material unready even after Touch.
    EXPECT_FALSE(brokenSecond.IsReady());
}

TEST_F(CLevelMaterialTest, BindsStagesZeroAndOneAndReleasesOnce)
{
    WriteImage("textures/level/wall.png", 4, 4, std::vector<uint32_t>(16, 0xFF808080));
    WriteImage("textures/level/wall_n.png", 4, 4, std::vector<uint32_t>(16, 0xFF8080FF));
    const size_t before = R().GetResourceCount();
    {
        CLevelMaterial material;
        material.Load(L"textures/level/wall.png", L"textures/level/wall_n.png");
        material.Touch();
        material.Bind();
        const auto* first = static_cast<CTextureResource*>(material.texture1)->GetTexture();
        const auto* second = static_cast<CTextureResource*>(material.texture2)->GetTexture();
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        // Bind puts texture1 in stage 0 and texture2 in stage 1 of the state cache's wanted
        // textures.
        EXPECT_EQ(R().GetStateCache().m_wantedTextures[0], first);
        EXPECT_EQ(R().GetStateCache().m_wantedTextures[1], second);
        // The two textures add exactly two resources.
        EXPECT_EQ(R().GetResourceCount(), before + 2);

        // Moving hands the references over; the moved-from material holds nothing.
        CLevelMaterial moved(std::move(material));
        // After the move the source holds no textures, so its destructor has nothing to release.
        EXPECT_EQ(material.texture1, nullptr);
        EXPECT_EQ(material.texture2, nullptr);
        CLevelMaterial assigned;
        assigned = std::move(moved);
        // Move assignment passes the reference on without adding one: still one reference and no
        // new resources.
        EXPECT_EQ(assigned.texture1->GetReferences(), 1);
        EXPECT_EQ(R().GetResourceCount(), before + 2);
    }
    // Leaving the scope destroys all three materials; only the assigned one still holds textures,
    // and the resource count returns to its starting value.
    EXPECT_EQ(R().GetResourceCount(), before);
}
