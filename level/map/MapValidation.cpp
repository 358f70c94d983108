// Compiled-map validation: one pass over the records, stopping at the first broken rule.
#include "level/map/MapValidation.h"

#include "core/entity/EntityParams.h"
#include "core/render/ContentFile.h"
#include "level/map/MapData.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
// Holds the map and the message of the first broken rule. Each rule group returns false right
// after Fail has stored its message, so the first failure ends the whole check.
class CMapRules
{
public:
    explicit CMapRules(const SMapData& map) : m_map(map) {}

    bool Check()
    {
        // The && chain stops at the first false group. Because of this order, Lights compares
        // against render-block pieces that RenderBlocks has already placed inside the atlases, and
        // InAtlas uses the colour atlas's size only after Lightmaps has matched it to the second
        // atlas.
        return Lightmaps() && RenderBlocks() && Surfaces() && SolidBlocks() && EPolygons() && Entities() && Lights();
    }

    // Only Fail writes this, so after a passing Check it is still the empty string.
    const std::string& Error() const { return m_error; }

private:
    bool Fail(const std::string& what)
    {
        m_error = what;
        return false;
    }

    static bool Finite(float value) { return std::isfinite(value); }

    static bool Finite(const CVec2& v) { return Finite(v.x) && Finite(v.y); }

    static bool Finite(const CRect& r) { return Finite(r.x1) && Finite(r.y1) && Finite(r.x2) && Finite(r.y2); }

    // A texel rectangle (x2, y2 exclusive) inside both atlases, possibly empty but never inverted.
    bool InAtlas(const CRectI& r) const
    {
        // The bounds come from the colour atlas alone, which Lightmaps has already matched to the
        // second atlas. With a 256 x 128 atlas, {0, 0, 256, 128} passes, an x2 of 257 fails, and
        // x1 == x2 passes as an empty rectangle.
        return r.x1 >= 0 && r.y1 >= 0 && r.x1 <= r.x2 && r.y1 <= r.y2 && r.x2 <= m_map.lightmap.Width() &&
               r.y2 <= m_map.lightmap.Height();
    }

    static bool PathAllowed(const std::wstring& path)
    {
        std::wstring normalised;
        // An empty path means no texture and passes without a call. Otherwise NormaliseContentPath
        // decides, and the normalised copy is discarded.
        return path.empty() || NormaliseContentPath(path, normalised);
    }

    // Builds the prefix of an error message, e.g. Name("surface", 3) gives "surface 3".
    static std::string Name(const char* what, size_t index) { return std::string(what) + " " + std::to_string(index); }

    bool Lightmaps()
    {
        const CImageRGBA& colour = m_map.lightmap;
        const CImageF4& vectors = m_map.lightmap2;
        // Checked first, because every later texel check measures against the colour atlas only.
        if (colour.Width() != vectors.Width() || colour.Height() != vectors.Height())
        {
            return Fail("the lightmaps differ in size (" + std::to_string(colour.Width()) + " x " +
                        std::to_string(colour.Height()) + " and " + std::to_string(vectors.Width()) + " x " +
                        std::to_string(vectors.Height()) + ")");
        }
        if (!InAtlas(m_map.ambientRect))
        {
            return Fail("the ambient rectangle lies outside the lightmaps");
        }
        // With 0 x 0 atlases, InAtlas accepts only rectangles with all corners at 0, so an empty
        // ambient rectangle is allowed only then.
        if (colour.Width() > 0 && (m_map.ambientRect.Width() == 0 || m_map.ambientRect.Height() == 0))
        {
            return Fail("the ambient rectangle is empty");
        }
        if (!Finite(m_map.viewpointHeight))
        {
            return Fail("the viewpoint height is not a finite number");
        }
        // A float is finite unless its exponent bits are all set: one branch-free pass over the bits.
        const size_t values = static_cast<size_t>(vectors.Width()) * vectors.Height() * 4;
        // The value count covers four floats per texel: a 256 x 128 atlas gives 131072 values. The
        // size_t cast keeps that product from overflowing int.
        const float* data = reinterpret_cast<const float*>(vectors.Data());
        uint32_t nonFinite = 0;
        for (size_t i = 0; i < values; ++i)
        {
            uint32_t bits = 0;
            // memcpy reads the float's bits without going through a pointer of another type.
            std::memcpy(&bits, data + i, sizeof(bits));
            nonFinite |= static_cast<uint32_t>((bits & 0x7F800000u) == 0x7F800000u);
        }
        // The flag is ORed over every value, so this one test covers the whole atlas.
        if (nonFinite != 0)
        {
            return Fail("the second lightmap holds a value that is not a finite number");
        }
        return true;
    }

    bool Piece(const CMapLightmapRect& piece, const std::string& name)
    {
        // Shared by render blocks and light pieces. Only the texel rectangle must lie inside the
        // atlases, while the world rectangle only has to be finite.
        if (!InAtlas(piece.texRect))
        {
            return Fail(name + ": lightmap piece outside the lightmaps");
        }
        if (!Finite(piece.worldRect))
        {
            return Fail(name + ": world rectangle of the lightmap piece is not finite");
        }
        return true;
    }

    bool RenderBlocks()
    {
        for (size_t i = 0; i < m_map.renderBlocks.size(); ++i)
        {
            const SMapRenderBlock& block = m_map.renderBlocks[i];
            const std::string name = Name("render block", i);
            // Requiring region == position lets the game index renderBlocks directly by any region
            // number.
            if (block.region != i)
            {
                return Fail(name + ": region " + std::to_string(block.region) + " differs from its position");
            }
            // Finite is tested first, since a NaN would pass both ordering comparisons. A cell of
            // zero width is allowed here.
            if (!Finite(block.rect) || block.rect.x1 > block.rect.x2 || block.rect.y1 > block.rect.y2)
            {
                return Fail(name + ": its cell rectangle is not finite or inverted");
            }
            if (!Piece(block.lightmapRect, name))
            {
                return false;
            }
            const CRect& world = block.lightmapRect.worldRect;
            // Unlike the cell rectangle, the world rectangle must have a strictly positive width
            // and height: x1 = x2 = 64 fails.
            if (!(world.x2 > world.x1) || !(world.y2 > world.y1))
            {
                return Fail(name + ": its lightmap's world rectangle has no area");
            }
        }
        return true;
    }

    bool Surfaces()
    {
        for (size_t i = 0; i < m_map.surfaces.size(); ++i)
        {
            const SMapSurface& surface = m_map.surfaces[i];
            const std::string name = Name("surface", i);
            // Valid regions are 0 to renderBlocks.size() - 1, and RenderBlocks has already matched
            // each one to its position.
            if (surface.region >= m_map.renderBlocks.size())
            {
                return Fail(name + ": region " + std::to_string(surface.region) + " does not exist");
            }
            // Extra texture triangles pass. Only the first triangles.size() of them are checked
            // below, which also keeps texTriangles[t] in bounds.
            if (surface.texTriangles.size() < surface.triangles.size())
            {
                return Fail(name + ": fewer texture-coordinate triangles than triangles");
            }
            for (size_t t = 0; t < surface.triangles.size(); ++t)
            {
                for (int k = 0; k < 3; ++k)
                {
                    if (!Finite(surface.triangles[t].corners[k]) || !Finite(surface.texTriangles[t].corners[k]))
                    {
                        return Fail(name + ": a corner that is not finite");
                    }
                }
            }
            // Both texture slots may be empty.
            if (!PathAllowed(surface.texture1) || !PathAllowed(surface.texture2))
            {
                return Fail(name + ": a texture path that is absolute or leaves the game folder");
            }
        }
        return true;
    }

    bool Polygon(uint32_t pointCount, const std::array<CVec2, kMaxMapBlockPoints>& points, const std::string& name)
    {
        // A pointCount of 2 or 9 fails here. A count of 9 would otherwise make the loop read past
        // the eight-slot array.
        if (pointCount < 3 || pointCount > kMaxMapBlockPoints)
        {
            return Fail(name + ": " + std::to_string(pointCount) + " points, not 3 to 8");
        }
        for (uint32_t k = 0; k < pointCount; ++k)
        {
            if (!Finite(points[k]))
            {
                return Fail(name + ": a point that is not finite");
            }
        }
        return true;
    }

    bool SolidBlocks()
    {
        for (size_t i = 0; i < m_map.solidBlocks.size(); ++i)
        {
            const SMapSolidBlock& block = m_map.solidBlocks[i];
            if (!Polygon(block.pointCount, block.points, Name("solid block", i)))
            {
                return false;
            }
        }
        return true;
    }

    bool EPolygons()
    {
        for (size_t i = 0; i < m_map.ePolygons.size(); ++i)
        {
            const SMapEPolygon& polygon = m_map.ePolygons[i];
            const std::string name = Name("e-polygon", i);
            // The texture coordinates go through the same 3-to-8 and finiteness rules with the
            // polygon's own point count. The message name gets a suffix so the two can be told
            // apart.
            if (!Polygon(polygon.pointCount, polygon.points, name) ||
                !Polygon(polygon.pointCount, polygon.texCoords, name + " texture coordinates"))
            {
                return false;
            }
            if (!PathAllowed(polygon.texture1) || !PathAllowed(polygon.texture2))
            {
                return Fail(name + ": a texture path that is absolute or leaves the game folder");
            }
        }
        return true;
    }

    bool Entities()
    {
        for (size_t i = 0; i < m_map.entities.size(); ++i)
        {
            const SMapEntity& entity = m_map.entities[i];
            const std::string name = Name("entity", i);
            // Checked before the loop, which reads blocks[b] and would run past the eight slots.
            if (entity.blockCount > kMaxEntityBlocks)
            {
                return Fail(name + ": more than 8 blocks");
            }
            for (uint32_t b = 0; b < entity.blockCount; ++b)
            {
                if (entity.blocks[b] >= m_map.ePolygons.size())
                {
                    return Fail(name + ": e-polygon " + std::to_string(entity.blocks[b]) + " does not exist");
                }
            }
            // strnlen returns 32 only when no zero byte lies anywhere in the 32-byte field.
            if (strnlen(entity.type, sizeof(entity.type)) == sizeof(entity.type))
            {
                return Fail(name + ": its type has no terminator");
            }
            if (EncodedParamsHaveEngineKey(entity.params))
            {
                return Fail(name + ": a parameter key starts with \"__\"");
            }
        }
        return true;
    }

    bool Lights()
    {
        for (size_t i = 0; i < m_map.lights.size(); ++i)
        {
            const SMapLight& light = m_map.lights[i];
            const std::string name = Name("light", i);
            // Entities ran earlier, so the named entity has already passed its own rules.
            if (light.entityIndex >= m_map.entities.size())
            {
                return Fail(name + ": entity " + std::to_string(light.entityIndex) + " does not exist");
            }
            // kind and colour are integers and need no finiteness check.
            for (float value : {light.x, light.y, light.dirX, light.dirY, light.radius, light.size})
            {
                if (!Finite(value))
                {
                    return Fail(name + ": a value that is not finite");
                }
            }
            for (size_t j = 0; j < light.rects.size(); ++j)
            {
                const CMapLightmapRect& piece = light.rects[j];
                const std::string pieceName = name + " piece " + std::to_string(j);
                // The region is bounds-checked before it is used to index renderBlocks below.
                if (piece.region >= m_map.renderBlocks.size())
                {
                    return Fail(pieceName + ": render block " + std::to_string(piece.region) + " does not exist");
                }
                if (!Piece(piece, pieceName))
                {
                    return false;
                }
                const CRectI& target = m_map.renderBlocks[piece.region].lightmapRect.texRect;
                // Only the sizes must match, not the positions: a 32 x 16 piece at (64, 0) passes
                // against a 32 x 16 block piece at (0, 0).
                if (piece.texRect.Width() != target.Width() || piece.texRect.Height() != target.Height())
                {
                    return Fail(pieceName + ": not the size of its render block's lightmap piece");
                }
            }
        }
        return true;
    }

    const SMapData& m_map;
    std::string m_error;
};
} // namespace

bool ValidateMapData(const SMapData& map, std::string* error)
{
    CMapRules rules(map);
    const bool valid = rules.Check();
    // The message is written even on success, when it is the empty string.
    if (error)
    {
        *error = rules.Error();
    }
    return valid;
}
