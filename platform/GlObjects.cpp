// GL name owners and the texture and buffer objects the renderer builds on.
#include "platform/GlObjects.h"

#include "platform/GlVertexLayout.h"
#include "platform/Mipmap.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <memory>

namespace plat
{
// Name 0 is skipped because GL never gives 0 to a real object. Programs and shaders have their own
// single-name delete calls.
void DeleteGlName(GlObjectKind kind, uint32_t name)
{
    if (name == 0)
    {
        return;
    }
    GLuint n = name;
    switch (kind)
    {
    case GlObjectKind::Buffer:
        glDeleteBuffers(1, &n);
        break;
    case GlObjectKind::Texture:
        glDeleteTextures(1, &n);
        break;
    case GlObjectKind::VertexArray:
        glDeleteVertexArrays(1, &n);
        break;
    case GlObjectKind::Framebuffer:
        glDeleteFramebuffers(1, &n);
        break;
    case GlObjectKind::Renderbuffer:
        glDeleteRenderbuffers(1, &n);
        break;
    case GlObjectKind::Sampler:
        glDeleteSamplers(1, &n);
        break;
    case GlObjectKind::Program:
        glDeleteProgram(n);
        break;
    case GlObjectKind::Shader:
        glDeleteShader(n);
        break;
    }
}

// Program and Shader answer 0 here; their names come from glCreateProgram and glCreateShader
// instead, as CompileStage and CompileGlProgram do.
uint32_t GenerateGlName(GlObjectKind kind)
{
    GLuint n = 0;
    switch (kind)
    {
    case GlObjectKind::Buffer:
        glGenBuffers(1, &n);
        break;
    case GlObjectKind::Texture:
        glGenTextures(1, &n);
        break;
    case GlObjectKind::VertexArray:
        glGenVertexArrays(1, &n);
        break;
    case GlObjectKind::Framebuffer:
        glGenFramebuffers(1, &n);
        break;
    case GlObjectKind::Renderbuffer:
        glGenRenderbuffers(1, &n);
        break;
    case GlObjectKind::Sampler:
        glGenSamplers(1, &n);
        break;
    case GlObjectKind::Program:
    case GlObjectKind::Shader:
        break;
    }
    return n;
}

namespace
{
// Texture uploads bind here, so the drawing stages keep what the device bound to them.
constexpr GLenum kScratchUnit = GL_TEXTURE15;

// Answers an empty shader name when compilation fails. The info log is appended with a "vertex: "
// or "fragment: " prefix, so both stages' messages can accumulate in one string.
GlShaderName CompileStage(GLenum stage, const std::string& source, std::string* log)
{
    GlShaderName shader(glCreateShader(stage));
    const char* text = source.c_str();
    glShaderSource(shader.Get(), 1, &text, nullptr);
    glCompileShader(shader.Get());
    GLint ok = 0;
    glGetShaderiv(shader.Get(), GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        if (log)
        {
            GLint length = 0;
            glGetShaderiv(shader.Get(), GL_INFO_LOG_LENGTH, &length);
            // The buffer holds at least one byte even when the driver reports a length of 0. The
            // resize then trims at the first NUL, so the terminator is not appended to the log.
            std::string text2(static_cast<size_t>(std::max(length, 1)), '\0');
            glGetShaderInfoLog(shader.Get(), length, nullptr, text2.data());
            text2.resize(std::char_traits<char>::length(text2.c_str()));
            *log += (stage == GL_VERTEX_SHADER ? "vertex: " : "fragment: ") + text2;
        }
        return {};
    }
    return shader;
}
} // namespace

// Both stages are compiled before either is checked, so a single call can report errors from both.
GlProgramName CompileGlProgram(const std::string& vertexSource, const std::string& fragmentSource, std::string* log)
{
    GlShaderName vertex = CompileStage(GL_VERTEX_SHADER, vertexSource, log);
    GlShaderName fragment = CompileStage(GL_FRAGMENT_SHADER, fragmentSource, log);
    if (!vertex.IsValid() || !fragment.IsValid())
    {
        return {};
    }
    GlProgramName program(glCreateProgram());
    glAttachShader(program.Get(), vertex.Get());
    glAttachShader(program.Get(), fragment.Get());
    // Attribute bindings take effect only at link time, so they must be set before glLinkProgram.
    BindVertexAttributeNames(program.Get());
    glLinkProgram(program.Get());
    // Detaching after the link leaves the linked program intact; the shaders are needed only until
    // then.
    glDetachShader(program.Get(), vertex.Get());
    glDetachShader(program.Get(), fragment.Get());
    GLint ok = 0;
    glGetProgramiv(program.Get(), GL_LINK_STATUS, &ok);
    if (!ok)
    {
        if (log)
        {
            GLint length = 0;
            glGetProgramiv(program.Get(), GL_INFO_LOG_LENGTH, &length);
            std::string text(static_cast<size_t>(std::max(length, 1)), '\0');
            glGetProgramInfoLog(program.Get(), length, nullptr, text.data());
            text.resize(std::char_traits<char>::length(text.c_str()));
            *log += "link: " + text;
        }
        return {};
    }
    return program;
}

// Counts the halvings of the larger side down to 1, plus one. For 300x20: 300, 150, 75, 37, 18, 9,
// 4, 2, 1 is eight halvings, giving 9 levels.
uint32_t GlTexture::FullChainLevels(uint32_t width, uint32_t height)
{
    uint32_t side = std::max(width, height);
    uint32_t levels = 1;
    while (side > 1)
    {
        side >>= 1;
        ++levels;
    }
    return levels;
}

uint32_t GlTexture::LevelWidth(uint32_t level) const
{
    // The shift never yields less than 1; a 256-wide texture at level 9 shifts to 0 and reports 1.
    return std::max(1u, m_width >> level);
}

uint32_t GlTexture::LevelHeight(uint32_t level) const
{
    return std::max(1u, m_height >> level);
}

bool GlTexture::Create(uint32_t width, uint32_t height, uint32_t levels, GlTextureFormat format)
{
    Destroy();
    if (width == 0 || height == 0)
    {
        return false;
    }
    const uint32_t full = FullChainLevels(width, height);
    m_width = width;
    m_height = height;
    // A levels value of 0, or one beyond the full chain, gives the full chain; 64x64 with levels 0
    // gets 7 levels.
    m_levels = (levels == 0 || levels > full) ? full : levels;
    m_format = format;
    // Discards earlier errors, so the check at the end sees only errors raised by this creation.
    TakeGlError();
    m_name = GlTextureName::Generate();
    glActiveTexture(kScratchUnit);
    glBindTexture(GL_TEXTURE_2D, m_name.Get());
    // Bgrx8 maps to RGB8 (no alpha), Rgb565 to RGB565 and every other format to RGBA8. Each level
    // gets storage with no data (null pixels).
    GLint internal = GL_RGBA8;
    if (format == GlTextureFormat::Bgrx8)
    {
        internal = GL_RGB8;
    }
    else if (format == GlTextureFormat::Rgb565)
    {
        internal = GL_RGB565;
    }
    for (uint32_t level = 0; level < m_levels; ++level)
    {
        glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), internal, static_cast<GLsizei>(LevelWidth(level)),
                     static_cast<GLsizei>(LevelHeight(level)), 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    }
    // Without this a one-level texture is incomplete under a mipmapping filter and samples black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(m_levels - 1));
    if (TakeGlError() != 0)
    {
        Destroy();
        return false;
    }
    return true;
}

void GlTexture::Destroy()
{
    m_name.Reset();
    m_width = m_height = m_levels = 0;
}

// Builds the full mip chain on the CPU, halving each level with HalveBgra, from tightly packed
// 4-byte texels.
bool GlTexture::CreateWithMipmaps(uint32_t width, uint32_t height, const void* bgra)
{
    Destroy();
    if (width == 0 || height == 0 || !bgra)
    {
        return false;
    }
    m_width = width;
    m_height = height;
    m_levels = FullChainLevels(width, height);
    m_format = GlTextureFormat::Bgra8;
    TakeGlError();
    m_name = GlTextureName::Generate();
    glActiveTexture(kScratchUnit);
    glBindTexture(GL_TEXTURE_2D, m_name.Get());
    // Alignment 4 with row length 0 reads tightly packed rows, whatever an earlier upload left in
    // these settings.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // Storage for the whole chain at once where the driver has it: level by level, the driver
    // allocates (and clears) the texture again as each level joins.
    const bool allAtOnce = epoxy_gl_version() >= 42 || epoxy_has_gl_extension("GL_ARB_texture_storage");
    auto define = [allAtOnce, this](uint32_t level, const void* pixels)
    {
        const auto w = static_cast<GLsizei>(LevelWidth(level));
        const auto h = static_cast<GLsizei>(LevelHeight(level));
        if (allAtOnce)
        {
            glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), 0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                            pixels);
        }
        else
        {
            glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), GL_RGBA8, w, h, 0, GL_BGRA,
                         GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
        }
    };
    if (allAtOnce)
    {
        glTexStorage2D(GL_TEXTURE_2D, static_cast<GLsizei>(m_levels), GL_RGBA8, static_cast<GLsizei>(width),
                       static_cast<GLsizei>(height));
    }
    define(0, bgra);
    // Two scratch levels in turn: the one just made and the next one made from it.
    const size_t firstBytes = m_levels > 1 ? size_t{LevelWidth(1)} * LevelHeight(1) * 4 : 0;
    const size_t secondBytes = m_levels > 2 ? size_t{LevelWidth(2)} * LevelHeight(2) * 4 : 0;
    const auto scratch = std::make_unique_for_overwrite<uint8_t[]>(firstBytes + secondBytes);
    uint8_t* buffers[2] = {scratch.get(), scratch.get() + firstBytes};
    const auto* above = static_cast<const uint8_t*>(bgra);
    for (uint32_t level = 1; level < m_levels; ++level)
    {
        // Odd levels are written to the first buffer and even levels to the second, so a level is
        // never halved into the buffer it is being read from.
        uint8_t* made = buffers[(level - 1) % 2];
        HalveBgra(above, LevelWidth(level - 1), LevelHeight(level - 1), made);
        define(level, made);
        above = made;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(m_levels - 1));
    if (TakeGlError() != 0)
    {
        Destroy();
        return false;
    }
    return true;
}

void GlTexture::Upload(uint32_t level, const void* bgra)
{
    // Replaces a whole level; an invalid texture or a level past the chain is ignored without
    // error.
    if (!IsValid() || level >= m_levels)
    {
        return;
    }
    glActiveTexture(kScratchUnit);
    glBindTexture(GL_TEXTURE_2D, m_name.Get());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), 0, 0, static_cast<GLsizei>(LevelWidth(level)),
                    static_cast<GLsizei>(LevelHeight(level)), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, bgra);
}

void GlTexture::UploadRect(uint32_t level, uint32_t x, uint32_t y, uint32_t width, uint32_t height, const void* bgra,
                           uint32_t rowLength)
{
    // The bounds are checked by subtraction so that x + width cannot wrap around. At a level 64
    // wide, x = 60 with width = 8 fails because 8 > 4. rowLength is counted in texels and must be
    // at least width.
    if (!IsValid() || level >= m_levels || width == 0 || height == 0 || x > LevelWidth(level) ||
        width > LevelWidth(level) - x || y > LevelHeight(level) || height > LevelHeight(level) - y || rowLength < width)
    {
        return;
    }
    glActiveTexture(kScratchUnit);
    glBindTexture(GL_TEXTURE_2D, m_name.Get());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(rowLength));
    glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), static_cast<GLint>(x), static_cast<GLint>(y),
                    static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                    bgra);
    // Reset so that later unpacks which do not set the row length read tightly packed rows.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// Writes the whole level into the caller's buffer, which must hold LevelWidth times LevelHeight
// times 4 bytes.
void GlTexture::Download(uint32_t level, void* bgra) const
{
    if (!IsValid() || level >= m_levels)
    {
        return;
    }
    glActiveTexture(kScratchUnit);
    glBindTexture(GL_TEXTURE_2D, m_name.Get());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, static_cast<GLint>(level), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, bgra);
}

bool GlVertexBuffer::Create(size_t bytes, bool dynamic)
{
    Destroy();
    TakeGlError();
    m_name = GlBufferName::Generate();
    m_size = bytes;
    m_dynamic = dynamic;
    glBindBuffer(GL_ARRAY_BUFFER, m_name.Get());
    // Allocates storage with no data; the usage hint follows dynamic, and Upload fills the buffer
    // later.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    if (TakeGlError() != 0)
    {
        Destroy();
        return false;
    }
    return true;
}

void GlVertexBuffer::Destroy()
{
    m_name.Reset();
    m_size = 0;
}

void GlVertexBuffer::Upload(size_t offset, size_t size, const void* data)
{
    // The range is checked by subtraction so that offset + size cannot wrap; an empty or
    // out-of-range write is ignored.
    if (!IsValid() || offset > m_size || size > m_size - offset || size == 0)
    {
        return;
    }
    glBindBuffer(GL_ARRAY_BUFFER, m_name.Get());
    if (m_dynamic && offset == 0 && size == m_size)
    {
        // A whole rewrite of a dynamic buffer: orphan the old storage so the GPU never stalls on it.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_size), nullptr, GL_DYNAMIC_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size), data);
}

uint32_t TakeGlError()
{
    // Answers the first pending error and then drains up to 16 more, so a later check does not see
    // stale errors. The guard bounds the loop if errors keep coming.
    GLenum first = glGetError();
    if (first == GL_NO_ERROR)
    {
        return 0;
    }
    for (int guard = 0; guard < 16 && glGetError() != GL_NO_ERROR; ++guard)
    {
    }
    return first;
}

bool IsGlOutOfMemory(uint32_t error)
{
    return error == GL_OUT_OF_MEMORY;
}
} // namespace plat
