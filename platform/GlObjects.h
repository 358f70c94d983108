#pragma once
// Move-only owners of OpenGL object names (buffers, textures, vertex arrays, framebuffers,
// renderbuffers, samplers, programs). Each deletes its name once, on destruction or Reset; a
// context must be current on the calling thread. GL headers stay in the .cpp.

#include <cstdint>
#include <string>

namespace plat
{
enum class GlObjectKind
{
    Buffer,
    Texture,
    VertexArray,
    Framebuffer,
    Renderbuffer,
    Sampler,
    Program,
    Shader,
};

/// Deletes one GL name of the given kind (0 is ignored).
void DeleteGlName(GlObjectKind kind, uint32_t name);

/// Generates one GL name of the given kind (not for programs or shaders).
uint32_t GenerateGlName(GlObjectKind kind);

template <GlObjectKind Kind>
class GlName
{
public:
    GlName() = default;
    explicit GlName(uint32_t name) : m_name(name) {}
    ~GlName() { DeleteGlName(Kind, m_name); }
    GlName(const GlName&) = delete;
    GlName& operator=(const GlName&) = delete;
    GlName(GlName&& other) noexcept : m_name(other.m_name) { other.m_name = 0; }
    GlName& operator=(GlName&& other) noexcept
    {
        if (this != &other)
        {
            DeleteGlName(Kind, m_name);
            m_name = other.m_name;
            other.m_name = 0;
        }
        return *this;
    }

    /// A fresh name from glGen*.
    static GlName Generate() { return GlName(GenerateGlName(Kind)); }

    uint32_t Get() const { return m_name; }
    bool IsValid() const { return m_name != 0; }
    void Reset() { *this = GlName(); }

private:
    uint32_t m_name = 0;
};

using GlBufferName = GlName<GlObjectKind::Buffer>;
using GlTextureName = GlName<GlObjectKind::Texture>;
using GlVertexArrayName = GlName<GlObjectKind::VertexArray>;
using GlFramebufferName = GlName<GlObjectKind::Framebuffer>;
using GlRenderbufferName = GlName<GlObjectKind::Renderbuffer>;
using GlSamplerName = GlName<GlObjectKind::Sampler>;
using GlProgramName = GlName<GlObjectKind::Program>;
using GlShaderName = GlName<GlObjectKind::Shader>;

/// Compiles and links a vertex and a fragment shader into a program with the engine's fixed
/// attribute locations bound. Answers an invalid name and the compiler's log on failure.
GlProgramName CompileGlProgram(const std::string& vertexSource, const std::string& fragmentSource,
                               std::string* log);

/// Colour storage of a texture.
enum class GlTextureFormat
{
    Bgra8,  ///< 8 bits per channel with alpha
    Bgrx8,  ///< 8 bits per channel, alpha always reads 1
    Rgb565, ///< 16-bit colour, alpha reads 1 (a 16-bit back buffer)
};

/// A 2D texture with its size and mip count. Pixels go in as BGRA bytes (0xAARRGGBB words), rows
/// top first: row 0 of the data is texture coordinate v = 0.
class GlTexture
{
public:
    /// Allocates storage for `levels` mip levels (0: the full chain down to 1 x 1).
    bool Create(uint32_t width, uint32_t height, uint32_t levels, GlTextureFormat format);
    /// A BGRA8 texture with the full mip chain, defined straight from tightly packed BGRA rows: level
    /// 0 is the pixels as given, each smaller level the box mean of the one above (HalveBgra).
    bool CreateWithMipmaps(uint32_t width, uint32_t height, const void* bgra);
    void Destroy();

    /// Writes a whole mip level from tightly packed BGRA rows.
    void Upload(uint32_t level, const void* bgra);
    /// Writes the rectangle (x, y, width, height texels) of a mip level from BGRA rows that are
    /// rowLength texels apart; `bgra` points at the rectangle's first texel. A rectangle that does not
    /// lie inside the level writes nothing.
    void UploadRect(uint32_t level, uint32_t x, uint32_t y, uint32_t width, uint32_t height, const void* bgra,
                    uint32_t rowLength);
    /// Reads a whole mip level back as tightly packed BGRA rows (alpha 255 without an alpha channel).
    void Download(uint32_t level, void* bgra) const;

    bool IsValid() const { return m_name.IsValid(); }
    uint32_t Name() const { return m_name.Get(); }
    uint32_t Width() const { return m_width; }
    uint32_t Height() const { return m_height; }
    uint32_t Levels() const { return m_levels; }
    GlTextureFormat Format() const { return m_format; }
    uint32_t LevelWidth(uint32_t level) const;
    uint32_t LevelHeight(uint32_t level) const;

    /// Whether stage 0 repeats the texture beyond coordinates 0 to 1 (a material tiled over level
    /// geometry). A picture (sprite, skin, glyphs, backdrop) is clamped to its edge texels instead: drawn
    /// between whole pixels, its edge must not blend in the texels of the opposite edge. Kept over
    /// Destroy and Create; the device reads it when the texture is set on stage 0.
    void SetTiles(bool tiles) { m_tiles = tiles; }
    bool Tiles() const { return m_tiles; }

    /// Number of levels of a full chain for the size.
    static uint32_t FullChainLevels(uint32_t width, uint32_t height);

private:
    GlTextureName m_name;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_levels = 0;
    GlTextureFormat m_format = GlTextureFormat::Bgra8;
    bool m_tiles = false;
};

/// A buffer object holding vertices.
class GlVertexBuffer
{
public:
    bool Create(size_t bytes, bool dynamic);
    void Destroy();
    /// Replaces bytes [offset, offset + size).
    void Upload(size_t offset, size_t size, const void* data);
    bool IsValid() const { return m_name.IsValid(); }
    uint32_t Name() const { return m_name.Get(); }
    size_t Size() const { return m_size; }

private:
    GlBufferName m_name;
    size_t m_size = 0;
    bool m_dynamic = false;
};

/// Answers the first pending GL error (0 when none) and clears the error queue.
uint32_t TakeGlError();

/// Answers whether a GL error is GL_OUT_OF_MEMORY.
bool IsGlOutOfMemory(uint32_t error);
} // namespace plat
