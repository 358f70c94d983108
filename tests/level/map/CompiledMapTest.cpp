// Compiled map files: the byte layout, round trips, the reader's limits and the validation rules.
#include "level/map/CompiledMap.h"

#include "core/app/Log.h"
#include "core/entity/SaveStream.h"
#include "level/map/MapValidation.h"
#include "platform/GzFile.h"
#include "platform/StringUtil.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// Sets only the three corners, in the order given. The same helper builds world triangles and
// texture-coordinate triangles, and the writer refuses a surface whose texture-coordinate list is
// shorter than its triangle list.
SMapTriangle Triangle(CVec2 a, CVec2 b, CVec2 c)
{
    SMapTriangle t;
    t.corners = {a, b, c};
    return t;
}

// Gathers a lightmap piece: its texel rectangle in the atlas, the world rectangle it covers, and
// the index of the render block it belongs to. Validation refuses a piece that lies outside the
// atlas, is inverted, has a world rectangle without area, or names a render block that does not
// exist.
CMapLightmapRect Piece(CRectI texRect, CRect worldRect, uint32_t region)
{
    CMapLightmapRect piece;
    piece.texRect = texRect;
    piece.worldRect = worldRect;
    piece.region = region;
    return piece;
}

// A small map with every chunk populated: two render blocks with 3 x 2 texel pieces, surfaces with
// and without a second texture (one path outside the Basic Multilingual Plane), a solid block,
// e-polygons of 3 and 8 points, an entity owning two of them with a type of 31 characters, and a
// light of kind 257 with a piece in each block, on 8 x 4 lightmaps.
SMapData FullMap()
{
    SMapData map;
    // Both atlases must keep one size, because validation refuses a map whose two lightmaps differ
    // (the case that reallocates the second one as 8 x 5).
    map.lightmap.Alloc(8, 4);
    map.lightmap2.Alloc(8, 4);
    // Each texel gets its own value, so a reader that swaps x and y or reorders bytes fails the
    // round trip. For example, texel (7, 3) is 0xFF000000 | (0x777777 + 0x60) = 0xFF7777D7. At (5,
    // 2) the second and third constructor arguments are 0.25 and -1.0, which the round-trip test
    // reads back as r and g. The second lightmap also holds negative floats.
    for (int y = 0; y < 4; ++y)
    {
        for (int x = 0; x < 8; ++x)
        {
            *map.lightmap.PixelAddress(x, y) = 0xFF000000u | static_cast<uint32_t>(x * 0x111111 + y * 0x20);
            *map.lightmap2.PixelAddress(x, y) = CColorF(1.0f, 0.25f * x - 1.0f, -0.5f * y, 0.75f);
        }
    }
    // Two columns and two rows at the right edge of the 8 x 4 atlas. The validation cases move it
    // to (7, 0, 9, 2), which crosses the width of 8, and to (6, 0, 6, 2), which has no width.
    map.ambientRect = CRectI(6, 0, 8, 2);
    map.viewpointHeight = 80.0f;

    // A render block's region must equal its position in the list: renaming block 1 to region 0 is
    // refused. Its piece takes texel columns 0 to 3 of rows 0 to 2.
    SMapRenderBlock block0;
    block0.region = 0;
    block0.rect = CRect(0, 0, 700, 700);
    block0.lightmapRect = Piece(CRectI(0, 0, 3, 2), CRect(-4, -4, 8, 4), 0);
    SMapRenderBlock block1;
    block1.region = 1;
    block1.rect = CRect(700, 0, 1400, 700);
    // Takes columns 3 to 6 beside block 0's piece. Its world rectangle spans x 700 to 712, so
    // setting x2 to 700 leaves no area.
    block1.lightmapRect = Piece(CRectI(3, 0, 6, 2), CRect(700, -4, 712, 4), 1);
    map.renderBlocks = {block0, block1};

    SMapSurface wall;
    wall.flags = kBlockSolid | kBlockConcrete;
    wall.region = 0;
    // The two triangles cover a 10 x 10 square, and each one has its own texture-coordinate
    // triangle.
    wall.triangles = {Triangle({0, 0}, {10, 0}, {10, 10}), Triangle({0, 0}, {10, 10}, {0, 10})};
    wall.texTriangles = {Triangle({0, 0}, {1, 0}, {1, 1}), Triangle({0, 0}, {1, 1}, {0, 1})};
    // No second texture is set, so the round trip checks that an empty text is stored and read
    // back as empty.
    wall.texture1 = L"textures/level/wall.png";
    SMapSurface back;
    back.flags = 0;
    back.region = 1;
    // 700.5 and 1.25 are exact in binary floating point, so the round-trip test can compare them
    // with ==. The texture coordinate -3 checks signed values.
    back.triangles = {Triangle({700.5f, 1.25f}, {720, 1}, {720, 40})};
    back.texTriangles = {Triangle({0.5f, 0}, {2, 0}, {2, -3})};
    // Texts are stored as UTF-16 (see the byte-order test), so the last character needs a
    // surrogate pair. The round trip compares the whole path with the original.
    back.texture1 = L"textures/level/\u00fc\u20ac\U0001D11E.png";
    back.texture2 = L"textures/level/back_n.png";
    map.surfaces = {wall, back};

    SMapSolidBlock solid;
    // Four points out of the eight slots. Validation refuses fewer than three points, and the
    // reader and writer refuse more than eight.
    solid.pointCount = 4;
    solid.points = {CVec2(0, 0), CVec2(10, 0), CVec2(10, 10), CVec2(0, 10)};
    solid.flags = kBlockSolid | kBlockConcrete;
    map.solidBlocks = {solid};

    SMapEPolygon triangle;
    triangle.pointCount = 3;
    triangle.flags = kBlockSolid | kBlockWood;
    triangle.points = {CVec2(100, 100), CVec2(120, 100), CVec2(110, 80)};
    triangle.texCoords = {CVec2(0, 0), CVec2(1, 0), CVec2(0.5f, -1)};
    triangle.texture1 = L"textures/level/crate.png";
    SMapEPolygon octagon;
    octagon.pointCount = 8;
    octagon.flags = kBlockAmbientOnly;
    for (int k = 0; k < 8; ++k)
    {
        // 0.785398 is close to pi / 4, so k = 0 to 7 walks a circle of radius 20 around (300,
        // 300). These sums are not exact, which is why the round trip compares points[7] against
        // the original instead of a literal.
        const float angle = static_cast<float>(k) * 0.785398f;
        octagon.points[k] = CVec2(300 + 20 * std::cos(angle), 300 + 20 * std::sin(angle));
        octagon.texCoords[k] = CVec2(std::cos(angle), std::sin(angle));
    }
    octagon.texture2 = L"textures/level/glass_n.png";
    map.ePolygons = {triangle, octagon};

    SMapEntity lamp;
    lamp.SetType("light");
    // Light 0 points at this entity through entityIndex 0. The validation case that adds a key
    // starting with "__" changes these parameters.
    lamp.params = "##name#lamp1#";
    SMapEntity owner;
    // 31 characters is the longest type. The reader refuses a stored length of 32, and the writer
    // refuses a 32-byte type with no terminator.
    owner.SetType("abcdefghijklmnopqrstuvwxyz01234");
    // Owns e-polygons 1 and 0, in reverse order. Validation requires each index to be below the
    // e-polygon count of 2, so changing blocks[1] to 2 is refused.
    owner.blockCount = 2;
    owner.blocks[0] = 1;
    owner.blocks[1] = 0;
    // Empty fields between the separators must survive the round trip exactly.
    owner.params = "##a#b#c#d##";
    map.entities = {lamp, owner};

    SMapLight light;
    // 257 is 0x101. Only the low byte is stored, so it reads back as 1.
    light.kind = 257;
    light.x = 350.0f;
    light.y = 120.0f;
    light.dirX = -1.0f;
    light.dirY = 0.5f;
    light.radius = 400.0f;
    light.size = 16.0f;
    light.colour = 0xFFEEDDCC;
    light.SetName("lamp1");
    light.entityIndex = 0;
    // Each piece is 3 x 2 texels, the same size as the piece of the render block it names. A 2 x 2
    // piece is refused as "not the size". The pieces use rows 2 to 4, below the render blocks'
    // pieces.
    light.rects = {Piece(CRectI(0, 2, 3, 4), CRect(-4, -4, 8, 4), 0), Piece(CRectI(3, 2, 6, 4), CRect(1, 2, 3, 4), 1)};
    map.lights = {light};
    return map;
}

// A failed write is recorded as a test failure, and whatever the writer left in the vector is
// still returned.
Bytes Serialized(const SMapData& map)
{
    Bytes bytes;
    EXPECT_TRUE(WriteCompiledMapToMemory(map, bytes));
    return bytes;
}

// Reads the whole decompressed stream in 4096-byte chunks. An unopenable file gives an empty
// vector. A Read result of zero or less ends the loop, so a read error part-way returns the bytes
// gathered so far.
Bytes Gunzipped(const std::string& path)
{
    plat::CGzFile file;
    Bytes bytes;
    if (!file.Open(NarrowToWide(path), "rb"))
    {
        return bytes;
    }
    uint8_t chunk[4096];
    int64_t got = 0;
    while ((got = file.Read(chunk, sizeof chunk)) > 0)
    {
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return bytes;
}

void WriteGzip(const std::string& path, const Bytes& bytes)
{
    plat::CGzFile file;
    // These ASSERTs return only from this helper. The calling test goes on, but the failure is
    // recorded.
    ASSERT_TRUE(file.Open(NarrowToWide(path), "wb"));
    ASSERT_TRUE(file.Write(bytes.data(), bytes.size()));
    ASSERT_TRUE(file.Close());
}

// Returns the offset of the first match. Data bytes could spell a tag earlier than its chunk, so
// the first match wins. A missing tag records a failure and returns 0, so any patch then lands at
// the start of the data.
size_t Find(const Bytes& bytes, const char* tag)
{
    for (size_t i = 0; i + 4 <= bytes.size(); ++i)
    {
        if (std::memcmp(bytes.data() + i, tag, 4) == 0)
        {
            return i;
        }
    }
    ADD_FAILURE() << "no " << tag;
    return 0;
}

// Writes big-endian, the same as BigEndian below. The caller must keep at + 4 within the vector.
// For example, value 5 at PRLM + 28 becomes 00 00 00 05.
void PutU32(Bytes& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
    {
        bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    }
}

// Four big-endian bytes per value. For example, 1 gives 00 00 00 01, and 0x3F800000 gives 3F 80 00
// 00, the bit pattern of float 1.0.
Bytes BigEndian(std::initializer_list<uint32_t> values)
{
    Bytes bytes;
    for (uint32_t v : values)
    {
        for (int i = 0; i < 4; ++i)
        {
            bytes.push_back(static_cast<uint8_t>(v >> (24 - 8 * i)));
        }
    }
    return bytes;
}

class CompiledMapTest : public ::testing::Test
{
protected:
    // Each test gets a new temporary directory. The tests then use bare relative file names such
    // as "first.gcm" and "last_run.log".
    void SetUp() override
    {
        m_dir = std::make_unique<testing_support::ScopedTempDir>();
        LogOpen();
    }

    // Undoes SetUp in reverse order: the log is closed before the directory is removed.
    void TearDown() override
    {
        LogClose();
        m_dir.reset();
    }

    // The whole log text. Tests search it for the exact refusal lines the reader and writer emit.
    std::string Log() { return testing_support::ReadFileText("last_run.log"); }

    std::unique_ptr<testing_support::ScopedTempDir> m_dir;
};
} // namespace

TEST_F(CompiledMapTest, EveryChunkRoundTripsByteForByte)
{
    const SMapData original = FullMap();
    // Validating first makes sure the round trip uses a map the file reader accepts, since
    // ReadCompiledMap refuses maps that break the rules.
    ASSERT_TRUE(ValidateMapData(original));
    ASSERT_TRUE(WriteCompiledMap(L"first.gcm", original));
    // The writer must leave no ".tmp" file beside the target once it succeeds.
    EXPECT_FALSE(std::filesystem::exists("first.gcm.tmp"));

    SMapData read;
    ASSERT_TRUE(ReadCompiledMap(L"first.gcm", read)) << Log();
    // Writing what was read, then comparing the decompressed contents, proves the reader keeps
    // every byte the writer produced.
    ASSERT_TRUE(WriteCompiledMap(L"second.gcm", read));
    const Bytes first = Gunzipped("first.gcm");
    EXPECT_EQ(first, Gunzipped("second.gcm"));
    EXPECT_EQ(first, Serialized(original)); // the file holds exactly what the memory writer gives

    // The fields themselves, so that a reader and writer cannot agree on a wrong layout unseen.
    ASSERT_EQ(read.surfaces.size(), 2u);
    // A surface without a second texture reads back as an empty text.
    EXPECT_EQ(read.surfaces[0].texture2, L"");
    EXPECT_EQ(read.surfaces[1].texture1, original.surfaces[1].texture1);
    EXPECT_EQ(read.surfaces[1].triangles[0].corners[0], CVec2(700.5f, 1.25f));
    EXPECT_EQ(read.surfaces[1].texTriangles[0].corners[2], CVec2(2, -3));
    ASSERT_EQ(read.solidBlocks.size(), 1u);
    EXPECT_EQ(read.solidBlocks[0].points[2], CVec2(10, 10));
    EXPECT_EQ(read.solidBlocks[0].flags, kBlockSolid | kBlockConcrete);
    ASSERT_EQ(read.renderBlocks.size(), 2u);
    // Spot checks reach into each chunk, so two mistakes that cancel out, one in the reader and
    // one in the writer, still fail here.
    EXPECT_EQ(read.renderBlocks[1].rect.x1, 700.0f);
    EXPECT_EQ(read.renderBlocks[1].lightmapRect.texRect.x1, 3);
    EXPECT_EQ(read.renderBlocks[1].lightmapRect.texRect.y2, 2);
    EXPECT_EQ(read.renderBlocks[1].lightmapRect.worldRect.x2, 712.0f);
    ASSERT_EQ(read.ePolygons.size(), 2u);
    EXPECT_EQ(read.ePolygons[1].pointCount, 8u);
    EXPECT_EQ(read.ePolygons[1].points[7], original.ePolygons[1].points[7]);
    EXPECT_EQ(read.ePolygons[0].texCoords[2], CVec2(0.5f, -1));
    ASSERT_EQ(read.entities.size(), 2u);
    EXPECT_STREQ(read.entities[1].type, "abcdefghijklmnopqrstuvwxyz01234");
    EXPECT_EQ(read.entities[1].blockCount, 2u);
    EXPECT_EQ(read.entities[1].blocks[0], 1u);
    EXPECT_EQ(read.entities[1].params, "##a#b#c#d##");
    ASSERT_EQ(read.lights.size(), 1u);
    EXPECT_EQ(read.lights[0].kind, 1u); // only the low byte of 257 is stored
    EXPECT_EQ(read.lights[0].dirY, 0.5f);
    EXPECT_EQ(read.lights[0].colour, 0xFFEEDDCCu);
    EXPECT_STREQ(read.lights[0].name, "lamp1");
    ASSERT_EQ(read.lights[0].rects.size(), 2u);
    EXPECT_EQ(read.lights[0].rects[1].texRect.y1, 2);
    EXPECT_EQ(read.lights[0].rects[1].region, 1u);
    EXPECT_EQ(read.ambientRect.x1, 6);
    EXPECT_EQ(read.ambientRect.y2, 2);
    EXPECT_EQ(read.viewpointHeight, 80.0f);
    EXPECT_EQ(*read.lightmap.PixelAddress(7, 3), *original.lightmap.PixelAddress(7, 3));
    // The values set by the second and third constructor arguments at (5, 2) in FullMap.
    EXPECT_EQ(read.lightmap2.PixelAddress(5, 2)->r, 0.25f);
    EXPECT_EQ(read.lightmap2.PixelAddress(5, 2)->g, -1.0f);
}

TEST_F(CompiledMapTest, EmptyMapIsEightyEightBytes)
{
    SMapData empty;
    empty.ambientRect = CRectI(1, 2, 3, 4);
    empty.viewpointHeight = 1.0f;
    ASSERT_TRUE(WriteCompiledMap(L"empty.gcm", empty));
    const Bytes bytes = Gunzipped("empty.gcm");
    Bytes expected;
    // Six list chunks, each a tag followed by a record count of zero: 6 x 8 = 48 bytes.
    for (const char* tag : {"SRBS", "SBLS", "RGNS", "ERPS", "ENTS", "LYTS"})
    {
        expected.insert(expected.end(), tag, tag + 4);
        expected.insert(expected.end(), 4, 0);
    }
    expected.insert(expected.end(), {'P', 'R', 'L', 'M'});
    // After the lightmap tag come the ambient rectangle in constructor order, 1.0 for the
    // viewpoint height, then width and height of 0 for each lightmap: 9 words, or 36 bytes. So 48
    // + 4 + 36 = 88.
    const Bytes tail = BigEndian({1, 2, 3, 4, 0x3F800000, 0, 0, 0, 0});
    expected.insert(expected.end(), tail.begin(), tail.end());
    ASSERT_EQ(bytes.size(), 88u);
    EXPECT_EQ(bytes, expected);

    // The reader takes the same bytes back (the rectangle lies outside the empty atlases, which
    // only validation refuses).
    SMapData parsed;
    CSaveStreamMemoryReader stream(bytes.data(), bytes.size());
    ASSERT_TRUE(ParseCompiledMap(stream, parsed));
    EXPECT_EQ(parsed.ambientRect.x2, 3);
    // Writing the parsed map again must give the same 88 bytes.
    EXPECT_EQ(Serialized(parsed), expected);

    // With the default rectangle the empty map is valid and reads back the same.
    ASSERT_TRUE(WriteCompiledMap(L"empty.gcm", SMapData()));
    SMapData read;
    ASSERT_TRUE(ReadCompiledMap(L"empty.gcm", read)) << Log();
    EXPECT_TRUE(read.surfaces.empty() && read.lights.empty() && read.entities.empty());
    EXPECT_EQ(read.lightmap.Width(), 0);
    EXPECT_EQ(read.lightmap2.Height(), 0);
    EXPECT_EQ(Gunzipped("empty.gcm").size(), 88u);
}

TEST_F(CompiledMapTest, ByteOrdersOnDisk)
{
    SMapData map;
    SMapRenderBlock block;
    // x1 is 1.0, so the first float of the rectangle shows the byte order.
    block.rect = CRect(1.0f, 0, 2, 2);
    block.lightmapRect = Piece(CRectI(1, 2, 3, 4), CRect(0, 0, 1, 1), 0);
    map.renderBlocks = {block};
    SMapSolidBlock solid;
    solid.pointCount = 3;
    solid.points = {CVec2(1.0f, 0), CVec2(2, 0), CVec2(2, 2)};
    map.solidBlocks = {solid};
    SMapSurface surface;
    surface.texture1 = L"ab";
    map.surfaces = {surface};
    SMapLight light;
    light.kind = 0x1234;
    map.lights = {light};
    map.lightmap.Alloc(1, 1);
    *map.lightmap.PixelAddress(0, 0) = 0xAABBCCDD;
    map.lightmap2.Alloc(1, 1);
    *map.lightmap2.PixelAddress(0, 0) = CColorF(1.0f, 0, 0, 0);

    const Bytes bytes = Serialized(map);
    // In this record the rectangle's first float starts at offset 12, after the tag, the count and
    // four more bytes.
    const size_t rgns = Find(bytes, "RGNS");
    // A rectangle's floats are big-endian: 1.0 is 3F 80 00 00.
    EXPECT_EQ(Bytes(bytes.begin() + rgns + 12, bytes.begin() + rgns + 16), (Bytes{0x3F, 0x80, 0x00, 0x00}));
    // The lightmap rectangle crosses x2 and y1: texRect (1, 2, 3, 4) is stored 1, 3, 2, 4.
    EXPECT_EQ(Bytes(bytes.begin() + rgns + 28, bytes.begin() + rgns + 44), BigEndian({1, 3, 2, 4}));
    // A point array is little-endian: 1.0 is 00 00 80 3F.
    const size_t sbls = Find(bytes, "SBLS");
    // The point count sits at SBLS + 8, so the first point's x starts at + 12.
    EXPECT_EQ(Bytes(bytes.begin() + sbls + 12, bytes.begin() + sbls + 16), (Bytes{0x00, 0x00, 0x80, 0x3F}));
    // Both text lengths come before the texts, which are UTF-16 little-endian.
    const size_t srbs = Find(bytes, "SRBS");
    // The surface has no triangles, so its two text lengths sit at + 20 and + 24 (2 and 0), and
    // "ab" follows as 'a' 0 'b' 0. In FullMap the two triangles add 96 bytes first: 2 triangles x
    // 3 corners x 2 floats x 4 bytes, for the world list and again for the texture list.
    EXPECT_EQ(Bytes(bytes.begin() + srbs + 20, bytes.begin() + srbs + 32),
              (Bytes{0, 0, 0, 2, 0, 0, 0, 0, 'a', 0, 'b', 0}));
    // Only the low byte of the light kind is stored.
    EXPECT_EQ(bytes[Find(bytes, "LYTS") + 8], 0x34);
    // Colour texels are little-endian words (B, G, R, A); the second lightmap's floats big-endian.
    const size_t prlm = Find(bytes, "PRLM");
    // Layout after the tag: the ambient rectangle (+ 4 to + 20), the viewpoint height (+ 20), the
    // width and height (+ 24 and + 28), then the texels from + 32.
    EXPECT_EQ(Bytes(bytes.begin() + prlm + 32, bytes.begin() + prlm + 36), (Bytes{0xDD, 0xCC, 0xBB, 0xAA}));
    // The 1 x 1 colour lightmap takes 4 bytes, so the second lightmap's width and height are at +
    // 36 and + 40, and its four floats start at + 44.
    EXPECT_EQ(Bytes(bytes.begin() + prlm + 44, bytes.begin() + prlm + 48), (Bytes{0x3F, 0x80, 0x00, 0x00}));
    // Nothing follows the second lightmap's 16 bytes.
    EXPECT_EQ(bytes.size(), prlm + 44 + 16);
}

TEST_F(CompiledMapTest, ReaderKeepsWhatTheFormatAllows)
{
    struct Case
    {
        const char* name;
        std::function<void(SMapData&)> change;
        std::function<void(const SMapData&)> check;
    };

    const std::vector<Case> cases = {
        {"type of 31 characters", [](SMapData& m) { m.entities[0].SetType("0123456789012345678901234567890"); },
         [](const SMapData& m) { EXPECT_STREQ(m.entities[0].type, "0123456789012345678901234567890"); }},
        {"empty second texture", [](SMapData& m) { m.surfaces[1].texture2.clear(); },
         [](const SMapData& m) { EXPECT_TRUE(m.surfaces[1].texture2.empty()); }},
        {"empty entity parameters", [](SMapData& m) { m.entities[0].params.clear(); },
         [](const SMapData& m) { EXPECT_TRUE(m.entities[0].params.empty()); }},
        {"light name of 63 characters", [](SMapData& m) { m.lights[0].SetName(std::string(63, 'n')); },
         [](const SMapData& m) { EXPECT_EQ(std::string(m.lights[0].name), std::string(63, 'n')); }},
        {"surface without triangles",
         [](SMapData& m) { m.surfaces[0].triangles.clear(), m.surfaces[0].texTriangles.clear(); },
         [](const SMapData& m) { EXPECT_TRUE(m.surfaces[0].triangles.empty()); }},
        {"texture path of 1024 units", [](SMapData& m) { m.surfaces[0].texture1 = std::wstring(1024, L'x'); },
         [](const SMapData& m) { EXPECT_EQ(m.surfaces[0].texture1.size(), 1024u); }},
    };
    for (const Case& c : cases)
    {
        // Each case changes a fresh copy, so one change cannot hide another.
        SMapData map = FullMap();
        c.change(map);
        const Bytes bytes = Serialized(map);
        SMapData read;
        // The name passed in is the one that would appear in the log line.
        ASSERT_TRUE(ReadCompiledMapFromMemory(bytes.data(), bytes.size(), read, L"case")) << c.name << "\n" << Log();
        c.check(read);
    }

    // A colour lightmap of width 0 holds no texels: none are read before the second size.
    Bytes bytes = Serialized(SMapData());
    PutU32(bytes, Find(bytes, "PRLM") + 28, 5); // height 5, width 0
    SMapData read;
    EXPECT_TRUE(ReadCompiledMapFromMemory(bytes.data(), bytes.size(), read, L"w0")) << Log();
    // A height of 5 with a width of 0 reads back as 0 x 0: the height is not kept for an atlas
    // that holds no texels.
    EXPECT_EQ(read.lightmap.Width(), 0);
    EXPECT_EQ(read.lightmap.Height(), 0);
}

TEST_F(CompiledMapTest, WrongTagKeepsTheChunksReadBefore)
{
    Bytes bytes = Serialized(FullMap());
    // Only the first byte of the fourth chunk's tag changes.
    bytes[Find(bytes, "ERPS")] = 'X';
    WriteGzip("wrong_tag.gcm", bytes);
    SMapData read;
    EXPECT_FALSE(ReadCompiledMap(L"wrong_tag.gcm", read));
    // The chunks read before the damaged tag stay in the output, and nothing from the damaged
    // chunk or the ones after it is added.
    EXPECT_EQ(read.surfaces.size(), 2u);
    EXPECT_EQ(read.solidBlocks.size(), 1u);
    EXPECT_EQ(read.renderBlocks.size(), 2u);
    EXPECT_TRUE(read.ePolygons.empty());
    // The log line quotes the expected tag and the one found.
    EXPECT_NE(Log().find("GMP: Compiled map refused, wrong_tag.gcm: chunk \"ERPS\": found \"XRPS\""), std::string::npos)
        << Log();
}

// Every prefix of a valid map is refused without a crash (the sanitizers watch the reads).
TEST_F(CompiledMapTest, TruncatedContentIsRefusedAtEveryLength)
{
    const Bytes bytes = Serialized(FullMap());
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        // A copy of exactly this length, so that reading past it is a sanitizer error.
        const std::unique_ptr<uint8_t[]> prefix = std::make_unique<uint8_t[]>(length + 1);
        std::memcpy(prefix.get(), bytes.data(), length);
        SMapData read;
        CSaveStreamMemoryReader stream(prefix.get(), length);
        std::string error;
        // Every shorter prefix, length 0 included, must fail and also set a reason.
        EXPECT_FALSE(ParseCompiledMap(stream, read, &error)) << length;
        EXPECT_FALSE(error.empty()) << length;
    }
}

TEST_F(CompiledMapTest, DamagedContentIsRefusedWithItsReason)
{
    // Byte patches of a valid map: each must be refused before any allocation it asks for.
    struct Case
    {
        const char* name;
        std::function<void(Bytes&)> patch;
        const char* reason;
    };

    const uint32_t huge = 0xFFFFFFFF;
    const std::vector<Case> cases = {
        {"huge surface count", [&](Bytes& b) { PutU32(b, Find(b, "SRBS") + 4, huge); }, "record count 4294967295"},
        {"huge solid count", [&](Bytes& b) { PutU32(b, Find(b, "SBLS") + 4, 0x10000000); }, "record count"},
        {"huge render count", [&](Bytes& b) { PutU32(b, Find(b, "RGNS") + 4, huge); }, "record count"},
        {"huge e-polygon count", [&](Bytes& b) { PutU32(b, Find(b, "ERPS") + 4, huge); }, "record count"},
        {"huge entity count", [&](Bytes& b) { PutU32(b, Find(b, "ENTS") + 4, huge); }, "record count"},
        {"huge light count", [&](Bytes& b) { PutU32(b, Find(b, "LYTS") + 4, huge); }, "record count"},
        {"huge triangle count", [&](Bytes& b) { PutU32(b, Find(b, "SRBS") + 16, 0x40000000); }, "triangle count"},
        {"text length over the limit", [&](Bytes& b) { PutU32(b, Find(b, "SRBS") + 20 + 96, 1025); },
         "texture path longer than 1024"},
        {"huge text length", [&](Bytes& b) { PutU32(b, Find(b, "SRBS") + 24 + 96, huge); }, "texture path longer"},
        {"nine points in a solid block", [&](Bytes& b) { PutU32(b, Find(b, "SBLS") + 8, 9); }, "point count 9"},
        {"nine points in an e-polygon", [&](Bytes& b) { PutU32(b, Find(b, "ERPS") + 8, 9); }, "point count 9"},
        {"nine blocks in an entity", [&](Bytes& b) { PutU32(b, Find(b, "ENTS") + 8, 9); }, "block count 9"},
        {"type length 32", [&](Bytes& b) { PutU32(b, Find(b, "ENTS") + 12, 32); }, "type length 32"},
        {"parameters over 64 KiB", [&](Bytes& b) { PutU32(b, Find(b, "ENTS") + 12 + 4 + 5, 65537); },
         "parameters longer than 65536"},
        {"parameters past the end", [&](Bytes& b) { PutU32(b, Find(b, "ENTS") + 12 + 4 + 5, 60000); },
         "the data ends early"},
        {"huge light piece count", [&](Bytes& b) { PutU32(b, Find(b, "LYTS") + 8 + 97, huge); },
         "lightmap rectangle count"},
        {"lightmap side 4097", [&](Bytes& b) { PutU32(b, Find(b, "PRLM") + 24, 4097); }, "larger than 4096"},
        {"lightmap texels missing", [&](Bytes& b) { PutU32(b, Find(b, "PRLM") + 24, 4096); }, "texels missing"},
        {"second lightmap texels missing", [&](Bytes& b) { PutU32(b, Find(b, "PRLM") + 28 + 4 + 128, 4096); },
         "second lightmap texels missing"},
        {"tag damaged", [&](Bytes& b) { b[Find(b, "PRLM") + 3] = 0x01; }, "chunk \"PRLM\": found \"PRL?\""},
    };
    for (const Case& c : cases)
    {
        // Each patch starts from fresh bytes, so one damage cannot mask another.
        Bytes bytes = Serialized(FullMap());
        c.patch(bytes);
        SMapData read;
        CSaveStreamMemoryReader stream(bytes.data(), bytes.size());
        std::string error;
        EXPECT_FALSE(ParseCompiledMap(stream, read, &error)) << c.name;
        // The reason is a substring of the error text, so the reader may add context around it.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
}

TEST_F(CompiledMapTest, BrokenRulesRefuseTheMap)
{
    struct Case
    {
        const char* name;
        std::function<void(SMapData&)> change;
        const char* rule;
    };

    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Case> cases = {
        {"lightmap sizes differ", [](SMapData& m) { m.lightmap2.Alloc(8, 5); }, "lightmaps differ in size"},
        {"ambient rectangle outside", [](SMapData& m) { m.ambientRect = CRectI(7, 0, 9, 2); },
         "ambient rectangle lies outside"},
        {"ambient rectangle empty", [](SMapData& m) { m.ambientRect = CRectI(6, 0, 6, 2); },
         "ambient rectangle is empty"},
        {"region differs from position", [](SMapData& m) { m.renderBlocks[1].region = 0; },
         "render block 1: region 0 differs"},
        {"render piece outside the atlas",
         [](SMapData& m) { m.renderBlocks[0].lightmapRect.texRect = CRectI(6, 2, 9, 4); },
         "render block 0: lightmap piece outside"},
        {"render piece inverted", [](SMapData& m) { m.renderBlocks[0].lightmapRect.texRect = CRectI(3, 0, 0, 2); },
         "render block 0: lightmap piece outside"},
        {"world rectangle without area", [](SMapData& m) { m.renderBlocks[1].lightmapRect.worldRect.x2 = 700; },
         "render block 1: its lightmap's world rectangle has no area"},
        {"surface of a missing region", [](SMapData& m) { m.surfaces[1].region = 2; }, "surface 1: region 2"},
        {"surface corner NaN", [](SMapData& m) { m.surfaces[0].triangles[1].corners[2].y = nan; },
         "surface 0: a corner that is not finite"},
        {"absolute texture path", [](SMapData& m) { m.surfaces[0].texture2 = L"/etc/passwd"; },
         "surface 0: a texture path"},
        {"texture path with ..", [](SMapData& m) { m.ePolygons[0].texture1 = L"textures/../../x.png"; },
         "e-polygon 0: a texture path"},
        {"solid block of two points", [](SMapData& m) { m.solidBlocks[0].pointCount = 2; }, "solid block 0: 2 points"},
        {"e-polygon point infinite",
         [](SMapData& m) { m.ePolygons[1].points[4].x = std::numeric_limits<float>::infinity(); },
         "e-polygon 1: a point that is not finite"},
        {"entity names a missing e-polygon", [](SMapData& m) { m.entities[1].blocks[1] = 2; },
         "entity 1: e-polygon 2 does not exist"},
        {"engine message key in parameters", [](SMapData& m) { m.entities[0].params = "##name#x#__light#1234##"; },
         "entity 0: a parameter key starts with \"__\""},
        {"light of a missing entity", [](SMapData& m) { m.lights[0].entityIndex = 2; },
         "light 0: entity 2 does not exist"},
        {"light piece of a missing block", [](SMapData& m) { m.lights[0].rects[1].region = 5; },
         "light 0 piece 1: render block 5"},
        {"light piece outside the atlas", [](SMapData& m) { m.lights[0].rects[0].texRect = CRectI(6, 3, 9, 5); },
         "light 0 piece 0: lightmap piece outside"},
        {"light piece of another size", [](SMapData& m) { m.lights[0].rects[0].texRect = CRectI(0, 2, 2, 4); },
         "light 0 piece 0: not the size"},
        {"light radius NaN", [](SMapData& m) { m.lights[0].radius = nan; }, "light 0: a value that is not finite"},
        {"second lightmap NaN", [](SMapData& m) { m.lightmap2.PixelAddress(7, 3)->b = nan; },
         "second lightmap holds a value that is not a finite number"},
        {"second lightmap infinite",
         [](SMapData& m) { m.lightmap2.PixelAddress(0, 0)->a = -std::numeric_limits<float>::infinity(); },
         "second lightmap holds a value that is not a finite number"},
        {"viewpoint height infinite", [](SMapData& m) { m.viewpointHeight = -std::numeric_limits<float>::infinity(); },
         "viewpoint height"},
    };
    for (const Case& c : cases)
    {
        SMapData map = FullMap();
        c.change(map);
        std::string error;
        EXPECT_FALSE(ValidateMapData(map, &error)) << c.name;
        // The rule is matched as a substring of the validation error.
        EXPECT_NE(error.find(c.rule), std::string::npos) << c.name << ": " << error;
        // The file reader refuses the same map with one log line naming it and the rule.
        const std::string file = std::string("rule_") + std::to_string(&c - cases.data()) + ".gcm";
        // The writer checks only what the reader could not parse, so a map that breaks a
        // validation rule is still written.
        ASSERT_TRUE(WriteCompiledMap(NarrowToWide(file), map)) << c.name;
        SMapData read;
        EXPECT_FALSE(ReadCompiledMap(NarrowToWide(file), read)) << c.name;
        // The reader's log line repeats the validation error word for word, ending in a newline.
        EXPECT_NE(Log().find("GMP: Compiled map refused, " + file + ": " + error + "\n"), std::string::npos)
            << c.name << "\n"
            << Log();
    }
}

TEST_F(CompiledMapTest, WriterRefusesWhatTheReaderCouldNotRead)
{
    struct Case
    {
        const char* name;
        std::function<void(SMapData&)> change;
        const char* reason;
    };

    const std::vector<Case> cases = {
        {"short texture triangle list", [](SMapData& m) { m.surfaces[0].texTriangles.pop_back(); },
         "surface 0 has fewer texture-coordinate triangles"},
        {"type without terminator", [](SMapData& m) { std::memset(m.entities[1].type, 'x', 32); },
         "entity 1 has a type without its terminator"},
        {"light name without terminator", [](SMapData& m) { std::memset(m.lights[0].name, 'n', 64); },
         "light 0 has a name without its terminator"},
        {"nine points", [](SMapData& m) { m.solidBlocks[0].pointCount = 9; }, "solid block 0 has more than 8"},
        {"nine blocks", [](SMapData& m) { m.entities[0].blockCount = 9; }, "entity 0 owns more than 8"},
        {"long texture path", [](SMapData& m) { m.ePolygons[1].texture2 = std::wstring(1025, L'p'); },
         "e-polygon 1 has a texture path over the length limit"},
        {"long parameters", [](SMapData& m) { m.entities[0].params = std::string(65537, 'p'); },
         "entity 0 has parameters over the length limit"},
        {"lightmap too large", [](SMapData& m) { m.lightmap.Alloc(4097, 1); }, "larger than 4096"},
    };
    // A valid file is written first under the same name each refused write targets. Afterwards it
    // must be byte-for-byte unchanged.
    ASSERT_TRUE(WriteCompiledMap(L"kept.gcm", FullMap()));
    const Bytes kept = Gunzipped("kept.gcm");
    for (const Case& c : cases)
    {
        SMapData map = FullMap();
        c.change(map);
        // FindUnwritableMapData gives the same text the writer logs, so it is called again when
        // building the expected log line.
        EXPECT_NE(FindUnwritableMapData(map).find(c.reason), std::string::npos) << c.name;
        EXPECT_FALSE(WriteCompiledMap(L"kept.gcm", map)) << c.name;
        Bytes memory;
        EXPECT_FALSE(WriteCompiledMapToMemory(map, memory)) << c.name;
        // A refused write leaves the output vector empty, not holding part of a map.
        EXPECT_TRUE(memory.empty()) << c.name;
        EXPECT_NE(Log().find("GMP: Compiled map not written, kept.gcm: " + FindUnwritableMapData(map) + "\n"),
                  std::string::npos)
            << c.name;
    }
    // The file written before is untouched and no temporary file is left.
    EXPECT_EQ(Gunzipped("kept.gcm"), kept);
    EXPECT_FALSE(std::filesystem::exists("kept.gcm.tmp"));
}

TEST_F(CompiledMapTest, FileFailures)
{
    SMapData read;
    // A file that cannot be opened: false, and no log line (the game map logs its own progress).
    EXPECT_FALSE(ReadCompiledMap(L"missing.gcm", read));
    EXPECT_EQ(Log().find("missing.gcm"), std::string::npos);

    // A folder that does not exist cannot take the file.
    EXPECT_FALSE(WriteCompiledMap(L"no/such/folder/map.gcm", FullMap()));
    // The writer creates no missing folders, not even the first one.
    EXPECT_FALSE(std::filesystem::exists("no"));

    // Damaged gzip data: the check value of a valid file no longer matches.
    ASSERT_TRUE(WriteCompiledMap(L"good.gcm", FullMap()));
    std::string file = testing_support::ReadFileText("good.gcm");
    // size - 6 falls in the 4-byte CRC-32 that comes before the 4-byte length at the end of a gzip
    // member, so the data still inflates but fails the check.
    file[file.size() - 6] ^= 0x5A;
    testing_support::WriteFileText("damaged.gcm", file);
    EXPECT_FALSE(ReadCompiledMap(L"damaged.gcm", read));
    EXPECT_NE(Log().find("GMP: Compiled map refused, damaged.gcm: damaged gzip data"), std::string::npos) << Log();

    // A gzip stream cut short.
    testing_support::WriteFileText("cut.gcm", testing_support::ReadFileText("good.gcm").substr(0, 40));
    SMapData cut;
    EXPECT_FALSE(ReadCompiledMap(L"cut.gcm", cut));
    EXPECT_NE(Log().find("GMP: Compiled map refused, cut.gcm"), std::string::npos) << Log();
}
