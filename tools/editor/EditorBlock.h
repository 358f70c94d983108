#pragma once
// One block of a map source: a textured convex polygon of up to eight vertices in world pixels, with
// its material, the five values of its texture transform and its flag word, and the shape operations
// the editor's modes and the map compiler use.

#include "geometry/Rect.h"
#include "geometry/Vec2.h"
#include "level/map/LevelMaterial.h"
#include "tools/editor/BlockTextures.h"

#include <cstdint>
#include <string>

/// Most vertices a block holds.
inline constexpr uint32_t kMaxBlockVertices = 8;

/// The texture scale of new blocks and the fallback for one that is not a finite number other than 0.
inline constexpr float kDefaultTextureScale = 0.25f;

struct SEditorBlock
{
    SEditorBlock();
    /// Gives the textures back.
    ~SEditorBlock();
    SEditorBlock(const SEditorBlock&) = delete;
    SEditorBlock& operator=(const SEditorBlock&) = delete;

    /// Releases both textures (each becomes null) and empties the material.
    void Release();

    /// Average of the vertices; (0, 0) for a block without vertices.
    CVec2 Centroid() const;
    /// Moves every vertex by (point - centroid).
    void MoveCentroidTo(const CVec2& point);
    /// savedShape[i] = vertex[i] - centroid.
    void StoreRelativeShape();
    /// savedShape[i] = vertex[i].
    void SaveShape();
    /// vertex[i] = savedShape[i].
    void RestoreShape();
    /// Each vertex = the saved vertex turned by angle (radians) about centre.
    void RotateFromSaved(float angle, const CVec2& centre);
    /// The same, turning the vertices themselves.
    void Rotate(float angle, const CVec2& centre);
    /// Scales the saved shape to the rectangle of the corners p and q (a corner left of or above the
    /// other mirrors the shape) and centres it between them. An axis on which the saved shape has no
    /// extent keeps its size.
    void ScaleSavedToRect(const CVec2& p, const CVec2& q);
    /// The unit normal (d.y, -d.x) of the edge d from vertex i to the next one (outward for the
    /// editor's winding); (0, 0) for a zero edge or a block without vertices.
    CVec2 EdgeNormal(uint32_t i) const;
    /// Bounds of the vertices (x1, y1, x2, y2); all 0 for a block without vertices.
    CRect GetBounds() const;
    /// Bounds of the saved shape.
    CRect GetSavedBounds() const;
    /// Texture coordinate of a world point under the block's texture transform, in texture repeats.
    /// (0, 0) while a texture the material names does not read; a block without a first texture
    /// counts its texture as 1 x 1 pixels.
    CVec2 TexCoordAt(const CVec2& point) const;
    /// TexCoordAt of a vertex.
    CVec2 VertexTexCoord(uint32_t index) const;

    /// Takes the material's texture sizes (for TexCoordAt) and, with a renderer, its textures; the
    /// material file is read once per cache.
    void LoadMaterial(CBlockTextureCache& cache);

    std::wstring material; ///< path of the material file
    float texPosX = 0.0f;  ///< texture offset, in texture repeats
    float texPosY = 0.0f;
    float texScaleX = kDefaultTextureScale; ///< world size of one repeat / texture pixel size
    float texScaleY = kDefaultTextureScale;
    float texRotation = 0.0f; ///< degrees about the world origin
    uint32_t flags = 0;       ///< block flag word
    uint32_t vertexCount = 0; ///< 0 to 8
    CVec2 vertices[kMaxBlockVertices];
    CVec2 savedShape[kMaxBlockVertices]; ///< working copy of the transform operations
    CLevelMaterial textures;             ///< first and second texture, null until loaded
    SBlockTextureInfo textureInfo;       ///< what TexCoordAt knows of the textures
};

/// The texture scale to use for a value: the value when it is a finite number other than 0, else
/// kDefaultTextureScale (logged).
float SanitiseTextureScale(float scale);

/// Whether the polygon meets the physics library's rules for a polygon shape: every edge longer than
/// a tiny length, strictly convex with a slop of 0.005, corners 1 to n-1 turning by more than 2
/// degrees, a positive area, and every vertex at least 0.04 from the centroid along both of its
/// edges' normals (units of the vertices). The vertex edit mode accepts only such polygons.
bool IsPhysicsPolygonValid(const CVec2* vertices, uint32_t count);
