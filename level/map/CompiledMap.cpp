// Compiled map files: the reader (over decompressed content in memory, with every count and size
// bounded before anything is allocated) and the writer (through a save stream on a temporary file).
#include "level/map/CompiledMap.h"

#include "core/app/Log.h"
#include "core/entity/SaveStream.h"
#include "level/map/MapValidation.h"
#include "platform/GzFile.h"
#include "platform/StringUtil.h"

#include <algorithm>

#include <bit>
#include <cstring>
#include <filesystem>
#include <memory>

namespace
{
// Tags in chunk order, indexed by m_chunk and by WriteTag's chunk. Each entry holds four letters
// plus a terminator, and only the four letters are compared or written. Chunk 6 carries no record
// count.
constexpr char kTags[7][5] = {"SRBS", "SBLS", "RGNS", "ERPS", "ENTS", "LYTS", "PRLM"};

// Smallest stored size of one record of each counted chunk, in bytes, and of the pieces that have
// counts of their own: a count larger than the bytes left could hold is refused at once.
constexpr size_t kMinSurfaceBytes = 20;
// A solid block is its point count plus its flags, each four bytes. It has no points when the
// count is zero.
constexpr size_t kSolidBlockBytes = 8;
// A render block is the region word and four rectangle floats (20 bytes) plus one lightmap
// rectangle of kLightmapRectBytes (36), giving 56.
constexpr size_t kRenderBlockBytes = 56;
// An e-polygon is its point count and flags (8) plus the two text lengths (8), with no points and
// empty texts.
constexpr size_t kMinEPolygonBytes = 16;
// An entity is its block count, type length and parameter length, each four bytes, with every
// array empty.
constexpr size_t kMinEntityBytes = 12;
// A light is one kind byte, six floats, the colour and entity index words, the whole name field
// and the rectangle count.
constexpr size_t kMinLightBytes = 101;
// A triangle is three corners of two floats each: 3 x 2 x 4 = 24 bytes.
constexpr size_t kTriangleBytes = 24;
constexpr size_t kLightmapRectBytes = 36;

// Most records of one chunk whose room is taken at once, before they are read: a damaged count
// claims no more memory than this many records take.
constexpr size_t kMaxReservedRecords = 1 << 16;

// Arrays are converted through a scratch block of this many bytes.
constexpr size_t kScratchBytes = 64 * 1024;

// Moves an array of 4-byte values (floats or 32-bit words) stored in the given byte order. A
// loading stream fills `values`; a saving stream only reads them.
template <std::endian Order, typename T> void TransferWords(CSaveStream* stream, T* values, size_t count)
{
    // The byte swap below works on whole 32-bit words, so only 4-byte element types are allowed.
    static_assert(sizeof(T) == 4);
    if (count == 0)
    {
        return;
    }
    // When the stored order matches the machine, the bytes move as they are in both directions.
    if constexpr (Order == std::endian::native)
    {
        stream->Transfer(values, count * 4);
    }
    else if (stream->IsLoading())
    {
        // When loading, the words are read straight into the destination and then swapped in
        // place.
        stream->Transfer(values, count * 4);
        auto* words = reinterpret_cast<uint32_t*>(values);
        for (size_t i = 0; i < count; ++i)
        {
            words[i] = __builtin_bswap32(words[i]);
        }
    }
    else
    {
        // When saving, the caller's array is left unchanged: each block of up to 16384 words is
        // swapped into scratch and written from there. For example, 40000 words go out as 16384,
        // 16384 and 7232.
        uint32_t scratch[kScratchBytes / 4];
        const auto* words = reinterpret_cast<const uint32_t*>(values);
        for (size_t first = 0; first < count; first += std::size(scratch))
        {
            const size_t n = std::min(std::size(scratch), count - first);
            for (size_t i = 0; i < n; ++i)
            {
                scratch[i] = __builtin_bswap32(words[first + i]);
            }
            stream->Transfer(scratch, n * 4);
        }
    }
}

// Point arrays and triangles: raw vectors, little-endian.
void TransferVectors(CSaveStream* stream, CVec2* points, size_t count)
{
    // Each point is two floats, so count points are 2 x count words.
    TransferWords<std::endian::little>(stream, reinterpret_cast<float*>(points), count * 2);
}

void TransferTriangles(CSaveStream* stream, SMapTriangle* triangles, size_t count)
{
    // The three corners of a triangle are read as three consecutive points. With no triangles the
    // pointer may be null, but the count is then 0 and TransferWords returns before using it.
    TransferVectors(stream, triangles ? triangles->corners.data() : nullptr, count * 3);
}

// Low byte first in each unit. For example, L"A" becomes the bytes 0x41 and 0x00.
std::vector<uint8_t> Utf16LittleEndian(const std::wstring& text)
{
    const std::u16string units = WideToUtf16(text);
    std::vector<uint8_t> bytes(units.size() * 2);
    for (size_t i = 0; i < units.size(); ++i)
    {
        bytes[2 * i] = static_cast<uint8_t>(units[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>(units[i] >> 8);
    }
    return bytes;
}

// Pairs bytes low byte first. An odd trailing byte is dropped because the unit count is
// bytes.size() / 2.
std::wstring WideFromUtf16LittleEndian(const std::vector<uint8_t>& bytes)
{
    std::u16string units(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i)
    {
        units[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    return Utf16ToWide(units);
}

// Bytes outside printable ASCII show as '?', so a damaged tag cannot put control characters into
// the log.
std::string PrintableTag(const char (&tag)[4])
{
    std::string text;
    for (char c : tag)
    {
        text += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return text;
}

// The reader: one pass over decompressed content, with the first fault kept for the log.
class CMapParser
{
public:
    // The parser appends to whatever map already holds and does not clear it first.
    CMapParser(CSaveStreamMemoryReader& in, SMapData& map) : m_in(in), m_map(map) {}

    // The chunks must appear in this fixed order. The && stops at the first chunk that fails,
    // leaving the records read so far in the map.
    bool Run()
    {
        return Chunk(0, kMinSurfaceBytes, &CMapParser::Surface, m_map.surfaces) &&
               Chunk(1, kSolidBlockBytes, &CMapParser::SolidBlock, m_map.solidBlocks) &&
               Chunk(2, kRenderBlockBytes, &CMapParser::RenderBlock, m_map.renderBlocks) &&
               Chunk(3, kMinEPolygonBytes, &CMapParser::EPolygon, m_map.ePolygons) &&
               Chunk(4, kMinEntityBytes, &CMapParser::Entity, m_map.entities) &&
               Chunk(5, kMinLightBytes, &CMapParser::Light, m_map.lights) && Parameters();
    }

    const std::string& Error() const { return m_error; }

private:
    // Only the first fault is recorded, since later ones are usually its consequences. It names
    // the chunk tag and, inside a record, its index. It returns false so readers can write "return
    // Fail(...)".
    bool Fail(const std::string& what)
    {
        if (m_error.empty())
        {
            m_error = std::string("chunk \"") + kTags[m_chunk] + "\"";
            if (m_record >= 0)
            {
                m_error += ", record " + std::to_string(m_record);
            }
            m_error += ": " + what;
        }
        return false;
    }

    // After a group of reads: false when the content ended before them.
    bool Good() { return m_in.HasFailed() ? Fail("the data ends early") : true; }

    // The value starts at zero. Callers check Good once after a group of reads instead of after
    // each read.
    uint32_t U32()
    {
        uint32_t value = 0;
        TransferU32(&m_in, value);
        return value;
    }

    float F32()
    {
        float value = 0.0f;
        TransferFloat(&m_in, value);
        return value;
    }

    // A count whose items take at least bytesEach bytes each must fit into what is left.
    bool CountFits(uint32_t count, size_t bytesEach, const char* what)
    {
        // Dividing the remaining bytes avoids the overflow that count * bytesEach could cause. For
        // example, with 100 bytes left and 20 per record, at most 5 records pass.
        if (count > m_in.Remaining() / bytesEach)
        {
            return Fail(std::string(what) + " count " + std::to_string(count) + " is larger than the data");
        }
        return true;
    }

    // Reading the tag separately gives a truncated file its own message instead of a tag mismatch.
    bool Tag()
    {
        char tag[4] = {};
        m_in.Transfer(tag, 4);
        if (m_in.HasFailed())
        {
            return Fail("the data ends before the chunk");
        }
        if (std::memcmp(tag, kTags[m_chunk], 4) != 0)
        {
            return Fail("found \"" + PrintableTag(tag) + "\" in its place");
        }
        return true;
    }

    // A counted chunk whose records readRecord appends to records. Their room is taken at once: grown
    // record by record, the records of a large level would be copied, and their memory fetched
    // afresh, at every doubling.
    template <class TRecord>
    bool Chunk(int chunk, size_t minRecordBytes, bool (CMapParser::*readRecord)(), std::vector<TRecord>& records)
    {
        m_chunk = chunk;
        // Setting -1 keeps record numbers out of messages about the tag or count.
        m_record = -1;
        if (!Tag())
        {
            return false;
        }
        const uint32_t count = U32();
        if (!Good() || !CountFits(count, minRecordBytes, "record"))
        {
            return false;
        }
        // The reservation is capped at kMaxReservedRecords. For example, a count of 1,000,000 with
        // enough bytes left reserves 65536 records, and the rest grow normally. readRecord pushes
        // into the same m_map vector that is reserved here.
        records.reserve(records.size() + std::min<size_t>(count, kMaxReservedRecords));
        for (uint32_t i = 0; i < count; ++i)
        {
            // Every record reader appends its record only after all of its reads succeed.
            m_record = i;
            if (!(this->*readRecord)())
            {
                return false;
            }
        }
        return true;
    }

    // Two texts whose lengths (UTF-16 units) stand before both of them.
    bool Texts(std::wstring& first, std::wstring& second)
    {
        // Both lengths come before either text, and both are bounded before any bytes are
        // allocated.
        const uint32_t length1 = U32();
        const uint32_t length2 = U32();
        if (!Good())
        {
            return false;
        }
        if (length1 > kMaxMapTextUnits || length2 > kMaxMapTextUnits)
        {
            return Fail("texture path longer than " + std::to_string(kMaxMapTextUnits) + " units");
        }
        // The lengths are in UTF-16 units, two bytes each.
        std::vector<uint8_t> bytes(length1 * 2u);
        m_in.Transfer(bytes.data(), bytes.size());
        first = WideFromUtf16LittleEndian(bytes);
        bytes.assign(length2 * 2u, 0);
        m_in.Transfer(bytes.data(), bytes.size());
        second = WideFromUtf16LittleEndian(bytes);
        return Good();
    }

    bool PointCount(uint32_t count)
    {
        // Bounds the count before points are read into the record's fixed point array.
        return count > kMaxMapBlockPoints ? Fail("point count " + std::to_string(count) + " above 8") : true;
    }

    bool Surface()
    {
        SMapSurface surface;
        surface.flags = U32();
        surface.region = U32();
        const uint32_t triangles = U32();
        // Each triangle is stored twice, once for position and once for texture coordinates, so
        // each needs 2 x 24 = 48 bytes.
        if (!Good() || !CountFits(triangles, 2 * kTriangleBytes, "triangle"))
        {
            return false;
        }
        // Both arrays are sized before the transfers fill them.
        surface.triangles.resize(triangles);
        surface.texTriangles.resize(triangles);
        TransferTriangles(&m_in, surface.triangles.data(), triangles);
        TransferTriangles(&m_in, surface.texTriangles.data(), triangles);
        if (!Good() || !Texts(surface.texture1, surface.texture2))
        {
            return false;
        }
        m_map.surfaces.push_back(std::move(surface));
        return true;
    }

    bool SolidBlock()
    {
        SMapSolidBlock block;
        block.pointCount = U32();
        if (!Good() || !PointCount(block.pointCount))
        {
            return false;
        }
        // Unlike an e-polygon, a solid block stores its flags after its points.
        TransferVectors(&m_in, block.points.data(), block.pointCount);
        block.flags = U32();
        if (!Good())
        {
            return false;
        }
        m_map.solidBlocks.push_back(block);
        return true;
    }

    bool RenderBlock()
    {
        SMapRenderBlock block;
        block.region = U32();
        block.rect.x1 = F32();
        block.rect.y1 = F32();
        block.rect.x2 = F32();
        block.rect.y2 = F32();
        // A fixed-size record, so a single Good check covers all its reads.
        block.lightmapRect.Serialize(&m_in);
        if (!Good())
        {
            return false;
        }
        m_map.renderBlocks.push_back(block);
        return true;
    }

    bool EPolygon()
    {
        SMapEPolygon polygon;
        polygon.pointCount = U32();
        // Here the flags come before the points, unlike in a solid block.
        polygon.flags = U32();
        if (!Good() || !PointCount(polygon.pointCount))
        {
            return false;
        }
        TransferVectors(&m_in, polygon.points.data(), polygon.pointCount);
        TransferVectors(&m_in, polygon.texCoords.data(), polygon.pointCount);
        if (!Good() || !Texts(polygon.texture1, polygon.texture2))
        {
            return false;
        }
        m_map.ePolygons.push_back(std::move(polygon));
        return true;
    }

    bool Entity()
    {
        SMapEntity entity;
        entity.blockCount = U32();
        if (!Good())
        {
            return false;
        }
        // Bounded before the loop writes entity.blocks[i].
        if (entity.blockCount > kMaxEntityBlocks)
        {
            return Fail("block count " + std::to_string(entity.blockCount) + " above 8");
        }
        for (uint32_t i = 0; i < entity.blockCount; ++i)
        {
            entity.blocks[i] = U32();
        }
        const uint32_t typeLength = U32();
        if (!Good())
        {
            return false;
        }
        // The type is stored without a terminator, so its length is checked against
        // kMaxEntityTypeLength before the bytes go into entity.type.
        if (typeLength > kMaxEntityTypeLength)
        {
            return Fail("type length " + std::to_string(typeLength) + " above 31");
        }
        m_in.Transfer(entity.type, typeLength);
        const uint32_t paramLength = U32();
        if (!Good())
        {
            return false;
        }
        if (paramLength > kMaxMapParamBytes)
        {
            return Fail("parameters longer than " + std::to_string(kMaxMapParamBytes) + " bytes");
        }
        // Checked against the remaining bytes before resizing, so a false length allocates
        // nothing.
        if (paramLength > m_in.Remaining())
        {
            return Fail("the data ends early");
        }
        entity.params.resize(paramLength);
        m_in.Transfer(entity.params.data(), paramLength);
        if (!Good())
        {
            return false;
        }
        m_map.entities.push_back(std::move(entity));
        return true;
    }

    bool Light()
    {
        SMapLight light;
        uint8_t kind = 0;
        // The kind is stored as a single byte.
        TransferU8(&m_in, kind);
        light.kind = kind;
        light.x = F32();
        light.y = F32();
        light.dirX = F32();
        light.dirY = F32();
        light.radius = F32();
        light.size = F32();
        light.colour = U32();
        light.entityIndex = U32();
        m_in.Transfer(light.name, sizeof(light.name));
        // The name is read at full width, and its last byte is forced to a terminator, so a name
        // that fills the field still ends.
        light.name[sizeof(light.name) - 1] = '\0';
        const uint32_t rects = U32();
        // The whole rectangle array must fit into what is left before it is sized.
        if (!Good() || !CountFits(rects, kLightmapRectBytes, "lightmap rectangle"))
        {
            return false;
        }
        light.rects.resize(rects);
        for (CMapLightmapRect& rect : light.rects)
        {
            rect.Serialize(&m_in);
        }
        if (!Good())
        {
            return false;
        }
        m_map.lights.push_back(std::move(light));
        return true;
    }

    // Reads an atlas size; both sides within the limit and the texels (bytesEach each) present.
    bool AtlasSize(uint32_t& width, uint32_t& height, size_t bytesEach, const char* which)
    {
        width = U32();
        height = U32();
        if (!Good())
        {
            return false;
        }
        if (width > static_cast<uint32_t>(kMaxLightmapSide) || height > static_cast<uint32_t>(kMaxLightmapSide))
        {
            return Fail(std::string(which) + " of " + std::to_string(width) + " x " + std::to_string(height) +
                        " texels is larger than " + std::to_string(kMaxLightmapSide) + " on a side");
        }
        // The product is computed in 64 bits so that width x height x bytesEach cannot wrap. For
        // example, 1000 x 1000 texels at 16 bytes need 16,000,000 bytes to remain.
        if (static_cast<uint64_t>(width) * height * bytesEach > m_in.Remaining())
        {
            return Fail(std::string(which) + " texels missing: the data ends early");
        }
        return true;
    }

    // The last chunk has no record count: the ambient rectangle, the viewpoint height and two
    // lightmap atlases.
    bool Parameters()
    {
        m_chunk = 6;
        m_record = -1;
        if (!Tag())
        {
            return false;
        }
        TransferI32(&m_in, m_map.ambientRect.x1);
        TransferI32(&m_in, m_map.ambientRect.y1);
        TransferI32(&m_in, m_map.ambientRect.x2);
        TransferI32(&m_in, m_map.ambientRect.y2);
        m_map.viewpointHeight = F32();
        uint32_t width = 0;
        uint32_t height = 0;
        if (!Good() || !AtlasSize(width, height, 4, "colour lightmap"))
        {
            return false;
        }
        // The texel count is taken from the resized atlas, so the transfer matches the buffer it
        // fills.
        m_map.lightmap.Resize(static_cast<int32_t>(width), static_cast<int32_t>(height));
        const size_t texels = static_cast<size_t>(m_map.lightmap.Width()) * m_map.lightmap.Height();
        // The colour atlas is one little-endian word per texel.
        TransferWords<std::endian::little>(&m_in, m_map.lightmap.Data(), texels);
        uint32_t width2 = 0;
        uint32_t height2 = 0;
        if (!Good() || !AtlasSize(width2, height2, 16, "second lightmap"))
        {
            return false;
        }
        m_map.lightmap2.Resize(static_cast<int32_t>(width2), static_cast<int32_t>(height2));
        const size_t texels2 = static_cast<size_t>(m_map.lightmap2.Width()) * m_map.lightmap2.Height();
        static_assert(sizeof(CColorF) == 16, "a texel is four floats a, r, g, b");
        // The second atlas is four floats per texel, stored big-endian, unlike every other array
        // in the file.
        TransferWords<std::endian::big>(&m_in, reinterpret_cast<float*>(m_map.lightmap2.Data()), texels2 * 4);
        return Good();
    }

    CSaveStreamMemoryReader& m_in;
    SMapData& m_map;
    std::string m_error;
    int m_chunk = 0;
    // Signed 64-bit holds both -1 (no record) and any 32-bit record index.
    int64_t m_record = -1;
};

// The writer: the mirror of the reader, over any saving stream.
void WriteTag(CSaveStream* out, int chunk, size_t count)
{
    // The tag bytes are only read by a saving stream.
    out->Transfer(const_cast<char*>(kTags[chunk]), 4);
    if (chunk < 6)
    {
        uint32_t value = static_cast<uint32_t>(count);
        TransferU32(out, value);
    }
}

// Both lengths, in UTF-16 units, go before both texts, matching Texts in the reader.
void WriteTexts(CSaveStream* out, const std::wstring& first, const std::wstring& second)
{
    std::vector<uint8_t> bytes1 = Utf16LittleEndian(first);
    std::vector<uint8_t> bytes2 = Utf16LittleEndian(second);
    uint32_t length1 = static_cast<uint32_t>(bytes1.size() / 2);
    uint32_t length2 = static_cast<uint32_t>(bytes2.size() / 2);
    TransferU32(out, length1);
    TransferU32(out, length2);
    out->Transfer(bytes1.data(), bytes1.size());
    out->Transfer(bytes2.data(), bytes2.size());
}

// Writing streams only read the arrays handed to them; the records stay untouched.
template <typename T> T* Writable(const T* data)
{
    // Removes const so the arrays can be passed to Transfer functions that take non-const
    // pointers. A saving stream only reads them.
    return const_cast<T*>(data);
}

// Writes the chunks in the order Run reads them. Fields are copied into locals because the
// Transfer helpers take references. Call this only after FindUnwritableMapData passes, since it
// writes counts without checking them.
void WriteMap(CSaveStream* out, const SMapData& map)
{
    WriteTag(out, 0, map.surfaces.size());
    for (const SMapSurface& surface : map.surfaces)
    {
        uint32_t flags = surface.flags;
        uint32_t region = surface.region;
        uint32_t triangles = static_cast<uint32_t>(surface.triangles.size());
        TransferU32(out, flags);
        TransferU32(out, region);
        TransferU32(out, triangles);
        // Each triangle array is written for triangles.size() triangles, which is why texTriangles
        // must not be shorter.
        TransferTriangles(out, Writable(surface.triangles.data()), triangles);
        TransferTriangles(out, Writable(surface.texTriangles.data()), triangles);
        WriteTexts(out, surface.texture1, surface.texture2);
    }

    WriteTag(out, 1, map.solidBlocks.size());
    for (const SMapSolidBlock& block : map.solidBlocks)
    {
        uint32_t pointCount = block.pointCount;
        uint32_t flags = block.flags;
        TransferU32(out, pointCount);
        TransferVectors(out, Writable(block.points.data()), pointCount);
        TransferU32(out, flags);
    }

    WriteTag(out, 2, map.renderBlocks.size());
    for (const SMapRenderBlock& block : map.renderBlocks)
    {
        // The record is copied so Serialize can run on a non-const record.
        SMapRenderBlock copy = block;
        TransferU32(out, copy.region);
        TransferFloat(out, copy.rect.x1);
        TransferFloat(out, copy.rect.y1);
        TransferFloat(out, copy.rect.x2);
        TransferFloat(out, copy.rect.y2);
        copy.lightmapRect.Serialize(out);
    }

    WriteTag(out, 3, map.ePolygons.size());
    for (const SMapEPolygon& polygon : map.ePolygons)
    {
        uint32_t pointCount = polygon.pointCount;
        uint32_t flags = polygon.flags;
        TransferU32(out, pointCount);
        TransferU32(out, flags);
        TransferVectors(out, Writable(polygon.points.data()), pointCount);
        TransferVectors(out, Writable(polygon.texCoords.data()), pointCount);
        WriteTexts(out, polygon.texture1, polygon.texture2);
    }

    WriteTag(out, 4, map.entities.size());
    for (const SMapEntity& entity : map.entities)
    {
        uint32_t blockCount = entity.blockCount;
        TransferU32(out, blockCount);
        for (uint32_t i = 0; i < blockCount; ++i)
        {
            uint32_t block = entity.blocks[i];
            TransferU32(out, block);
        }
        // The type is written up to its terminator and without it.
        uint32_t typeLength = static_cast<uint32_t>(strnlen(entity.type, sizeof(entity.type)));
        TransferU32(out, typeLength);
        out->Transfer(Writable(entity.type), typeLength);
        uint32_t paramLength = static_cast<uint32_t>(entity.params.size());
        TransferU32(out, paramLength);
        out->Transfer(Writable(entity.params.data()), paramLength);
    }

    WriteTag(out, 5, map.lights.size());
    for (const SMapLight& light : map.lights)
    {
        SMapLight copy = light;
        // Only the low byte of the kind is stored.
        uint8_t kind = static_cast<uint8_t>(copy.kind & 0xFF);
        TransferU8(out, kind);
        for (float* value : {&copy.x, &copy.y, &copy.dirX, &copy.dirY, &copy.radius, &copy.size})
        {
            TransferFloat(out, *value);
        }
        TransferU32(out, copy.colour);
        TransferU32(out, copy.entityIndex);
        // The name goes out zero-padded after its terminator, whatever the field held there.
        char name[sizeof(copy.name)] = {};
        std::memcpy(name, copy.name, strnlen(copy.name, sizeof(copy.name)));
        out->Transfer(name, sizeof(name));
        uint32_t rectCount = static_cast<uint32_t>(copy.rects.size());
        TransferU32(out, rectCount);
        for (CMapLightmapRect& rect : copy.rects)
        {
            rect.Serialize(out);
        }
    }

    // The parameters chunk gets its tag only.
    WriteTag(out, 6, 0);
    CRectI ambient = map.ambientRect;
    float viewpointHeight = map.viewpointHeight;
    TransferI32(out, ambient.x1);
    TransferI32(out, ambient.y1);
    TransferI32(out, ambient.x2);
    TransferI32(out, ambient.y2);
    TransferFloat(out, viewpointHeight);
    uint32_t width = static_cast<uint32_t>(map.lightmap.Width());
    uint32_t height = static_cast<uint32_t>(map.lightmap.Height());
    TransferU32(out, width);
    TransferU32(out, height);
    // size_t{width} makes the texel product 64-bit before the multiplication.
    TransferWords<std::endian::little>(out, Writable(map.lightmap.Data()), size_t{width} * height);
    uint32_t width2 = static_cast<uint32_t>(map.lightmap2.Width());
    uint32_t height2 = static_cast<uint32_t>(map.lightmap2.Height());
    TransferU32(out, width2);
    TransferU32(out, height2);
    TransferWords<std::endian::big>(out, reinterpret_cast<float*>(Writable(map.lightmap2.Data())),
                                    size_t{width2} * height2 * 4);
}

void LogRefused(const std::wstring& path, const std::string& why)
{
    LogPrintf("GMP: Compiled map refused, %ls: %s\n", path.c_str(), why.c_str());
}
} // namespace

// error is written even on success, when it is empty. On failure the map keeps the records read
// before the fault.
bool ParseCompiledMap(CSaveStreamMemoryReader& stream, SMapData& map, std::string* error)
{
    CMapParser parser(stream, map);
    const bool ok = parser.Run();
    if (error)
    {
        *error = parser.Error();
    }
    return ok;
}

bool ReadCompiledMapFromMemory(const uint8_t* data, size_t size, SMapData& map, const std::wstring& name,
                               std::string* why)
{
    CSaveStreamMemoryReader stream(data, size);
    std::string error;
    // A file that parses can still be refused by ValidateMapData. Both kinds of refusal are logged
    // and reported in the same way.
    if (!ParseCompiledMap(stream, map, &error) || !ValidateMapData(map, &error))
    {
        LogRefused(name, error);
        if (why)
        {
            *why = error;
        }
        return false;
    }
    return true;
}

bool ReadCompiledMap(const std::wstring& path, SMapData& map, std::string* why)
{
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
    std::string refused;
    switch (plat::GunzipFile(path, kMaxCompiledMapBytes, data, size))
    {
    // A file that cannot be opened returns kMapFileUnopened and is not logged. Every other failure
    // is logged.
    case plat::EGunzipResult::CannotOpen:
        if (why)
        {
            *why = kMapFileUnopened;
        }
        return false;
    case plat::EGunzipResult::NotGzip:
    // Non-gzip data and damaged gzip data give the same message.
    case plat::EGunzipResult::Damaged:
        refused = "damaged gzip data";
        break;
    case plat::EGunzipResult::TooLarge:
        refused = "more than " + std::to_string(kMaxCompiledMapBytes) + " bytes of content";
        break;
    case plat::EGunzipResult::Done:
        // The decompressed buffer is freed when this function returns, after the map has been
        // parsed from it.
        return ReadCompiledMapFromMemory(data.get(), size, map, path, why);
    }
    LogRefused(path, refused);
    if (why)
    {
        *why = refused;
    }
    return false;
}

// Checks the limits the reader enforces, so a written file can be read back. It returns the first
// problem found, or an empty string when there is none.
std::string FindUnwritableMapData(const SMapData& map)
{
    auto texts = [](const std::wstring& a, const std::wstring& b)
    { return WideToUtf16(a).size() <= kMaxMapTextUnits && WideToUtf16(b).size() <= kMaxMapTextUnits; };
    for (size_t i = 0; i < map.surfaces.size(); ++i)
    {
        const SMapSurface& surface = map.surfaces[i];
        if (surface.texTriangles.size() < surface.triangles.size())
        {
            return "surface " + std::to_string(i) + " has fewer texture-coordinate triangles than triangles";
        }
        if (!texts(surface.texture1, surface.texture2))
        {
            return "surface " + std::to_string(i) + " has a texture path over the length limit";
        }
    }
    for (size_t i = 0; i < map.solidBlocks.size(); ++i)
    {
        if (map.solidBlocks[i].pointCount > kMaxMapBlockPoints)
        {
            return "solid block " + std::to_string(i) + " has more than 8 points";
        }
    }
    for (size_t i = 0; i < map.ePolygons.size(); ++i)
    {
        const SMapEPolygon& polygon = map.ePolygons[i];
        if (polygon.pointCount > kMaxMapBlockPoints)
        {
            return "e-polygon " + std::to_string(i) + " has more than 8 points";
        }
        if (!texts(polygon.texture1, polygon.texture2))
        {
            return "e-polygon " + std::to_string(i) + " has a texture path over the length limit";
        }
    }
    for (size_t i = 0; i < map.entities.size(); ++i)
    {
        const SMapEntity& entity = map.entities[i];
        if (entity.blockCount > kMaxEntityBlocks)
        {
            return "entity " + std::to_string(i) + " owns more than 8 blocks";
        }
        // A type that fills the whole field has no terminator, and strnlen then returns the field
        // size.
        if (strnlen(entity.type, sizeof(entity.type)) == sizeof(entity.type))
        {
            return "entity " + std::to_string(i) + " has a type without its terminator";
        }
        if (entity.params.size() > kMaxMapParamBytes)
        {
            return "entity " + std::to_string(i) + " has parameters over the length limit";
        }
    }
    for (size_t i = 0; i < map.lights.size(); ++i)
    {
        if (strnlen(map.lights[i].name, sizeof(map.lights[i].name)) == sizeof(map.lights[i].name))
        {
            return "light " + std::to_string(i) + " has a name without its terminator";
        }
    }
    // The same side limit that AtlasSize checks when reading, applied to both atlases.
    for (const auto& [width, height] : {std::pair{map.lightmap.Width(), map.lightmap.Height()},
                                        std::pair{map.lightmap2.Width(), map.lightmap2.Height()}})
    {
        if (width > kMaxLightmapSide || height > kMaxLightmapSide)
        {
            return "a lightmap is larger than " + std::to_string(kMaxLightmapSide) + " texels on a side";
        }
    }
    return std::string();
}

// Refuses without giving a reason. Use FindUnwritableMapData to get the reason.
bool WriteCompiledMapToMemory(const SMapData& map, std::vector<uint8_t>& out)
{
    if (!FindUnwritableMapData(map).empty())
    {
        return false;
    }
    CSaveStreamMemoryWriter stream(out);
    WriteMap(&stream, map);
    return true;
}

bool WriteCompiledMap(const std::wstring& path, const SMapData& map)
{
    const std::string unwritable = FindUnwritableMapData(map);
    if (!unwritable.empty())
    {
        LogPrintf("GMP: Compiled map not written, %ls: %s\n", path.c_str(), unwritable.c_str());
        return false;
    }
    // The map goes to a temporary file first and replaces path only after it has been written
    // completely.
    const std::wstring temporary = path + L".tmp";
    bool ok = false;
    // The block below closes the file before the rename.
    bool created = false;
    {
        // Made new: a pipe or a link left at the temporary path is neither waited on nor followed.
        plat::CGzFile file;
        created = file.CreateNew(temporary);
        if (created)
        {
            CSaveStreamWriter stream(file);
            WriteMap(&stream, map);
            ok = stream.Flush();
            // Close runs even when the flush failed, and both must succeed.
            ok = file.Close() && ok;
        }
    }
    std::error_code error;
    if (ok)
    {
        // The rename replaces any existing file at path. If it fails, ok becomes false and the
        // temporary file is removed.
        std::filesystem::rename(WideToNarrow(temporary), WideToNarrow(path), error);
        ok = !error;
    }
    // Only a temporary file this call created is removed. A file that was already at the temporary
    // path, which made CreateNew fail, is left alone.
    if (!ok && created)
    {
        std::filesystem::remove(WideToNarrow(temporary), error);
    }
    return ok;
}
