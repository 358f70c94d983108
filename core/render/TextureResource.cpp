// Textures from PNG files, blank textures and render targets.
#include "core/render/TextureResource.h"

#include "core/app/Log.h"
#include "core/render/ContentFile.h"
#include "core/render/RenderStateCache.h"
#include "core/render/ResourceLoader.h"
#include "platform/Png.h"

#include <utility>

namespace
{
// An empty function means Load reports nothing.
std::function<void(const std::wstring&)> g_decodeObserver;
} // namespace

void SetTextureDecodeObserver(std::function<void(const std::wstring& path)> observer)
{
    // Replaces any earlier observer; passing an empty function turns reporting off.
    g_decodeObserver = std::move(observer);
}

CTextureResource::CTextureResource(const STextureDesc& desc) : CResource(kResourceTexture, &m_desc), m_desc(desc)
{
    // A render target is always treated as blank, so Matches never shares it, and keep is zeroed
    // so Unload always destroys its objects.
    if (m_desc.textureFlags & kTextureRenderTarget)
    {
        m_desc.textureFlags |= kTextureBlank;
        m_desc.keep = 0;
    }
    LoadIfAsked();
}

CTextureResource::~CTextureResource()
{
    PrepareDestroy();
    DestroyObjects();
}

bool CTextureResource::Matches(const SResourceDesc& desc) const
{
    if (desc.kind != kResourceTexture)
    {
        return false;
    }
    const auto& other = static_cast<const STextureDesc&>(desc);
    // A blank texture never matches, and two requests for one path match only with equal loadNow
    // and background.
    return other.loadNow == m_desc.loadNow && other.background == m_desc.background && !IsBlank() &&
           other.path == m_desc.path;
}

void CTextureResource::Load()
{
    // A texture that Unload kept still holds its GL object, so loading again only sets the flag
    // and rereads nothing.
    if (m_texture.IsValid())
    {
        m_flags |= kResourceLoaded;
        return;
    }
    CRenderStateCache* cache = StateCache();
    if (!cache)
    {
        m_flags |= kResourceFailed;
        return;
    }
    plat::GlDevice& device = *cache->GetDevice();
    if (IsBlank())
    {
        const bool renderTarget = (m_desc.textureFlags & kTextureRenderTarget) != 0;
        plat::GlTextureFormat format = plat::GlTextureFormat::Bgra8;
        // Only two format codes have storage: X8R8G8B8 maps to Bgrx8, A8R8G8B8 to Bgra8.
        if (m_desc.formatCode == kTextureFormatX8R8G8B8)
        {
            format = plat::GlTextureFormat::Bgrx8;
        }
        else if (m_desc.formatCode != kTextureFormatA8R8G8B8)
        {
            m_flags |= kResourceFailed; // no storage for an unknown format
            return;
        }
        // A zero side, or one above kPngMaxSide, fails before any GL call.
        if (m_desc.width == 0 || m_desc.height == 0 || m_desc.width > plat::kPngMaxSide ||
            m_desc.height > plat::kPngMaxSide || !m_texture.Create(m_desc.width, m_desc.height, m_desc.mipLevels, format))
        {
            m_flags |= kResourceFailed;
            return;
        }
        if (renderTarget)
        {
            if (!device.CreateSurface(m_texture, m_surface))
            {
                // Destroying the texture keeps the shortcut at the top of Load from treating a
                // half-made render target as loaded.
                m_texture.Destroy();
                m_flags |= kResourceFailed;
                return;
            }
            m_desc.keep = 0;
        }
        // Size and format are recorded only on success, which is why GetWidth and GetHeight give 0
        // while loading fails.
        m_width = m_desc.width;
        m_height = m_desc.height;
        m_formatCode = m_desc.formatCode;
        m_flags |= kResourceLoaded;
        return;
    }
    std::vector<uint8_t> bytes;
    if (!ReadContentFile(Owner()->GetFileSystem(), m_desc.path, bytes))
    {
        m_flags |= kResourceFailed;
        return;
    }
    plat::PngImage image;
    std::string error;
    // When only CreateWithMipmaps fails, the logged error text can be empty.
    if (!DecodeTextureImage(device, bytes, image, error) ||
        !m_texture.CreateWithMipmaps(image.width, image.height, image.bgra.data()))
    {
        LogPrintf("RM: Cannot decode texture, %ls (%s)\n", m_desc.path.c_str(), error.c_str());
        m_flags |= kResourceFailed;
        return;
    }
    // Only textures read from a file are reported; blank ones and render targets never are.
    if (g_decodeObserver)
    {
        g_decodeObserver(m_desc.path);
    }
    m_width = image.width;
    m_height = image.height;
    // A decoded file always reports format code A8R8G8B8 to Lock.
    m_formatCode = kTextureFormatA8R8G8B8;
    m_flags |= kResourceLoaded;
    LogPrintf("RM: Loaded texture, %ls\n", m_desc.path.c_str());
}

void CTextureResource::DestroyObjects()
{
    if (!m_texture.IsValid())
    {
        return;
    }
    if (CRenderStateCache* cache = StateCache())
    {
        // The cache drops its pointers to the surface and texture before they go, and the flush
        // sends queued draws that still use them.
        cache->ForgetSurface(&m_surface);
        cache->ForgetTexture(&m_texture);
        cache->GetDevice()->Flush();
    }
    m_surface = plat::GlSurface{};
    m_texture.Destroy();
    // Clearing the lock copy and level makes a later Unlock return without uploading.
    m_lockCopy.clear();
    m_lockCopy.shrink_to_fit();
    m_lockedLevel = -1;
}

void CTextureResource::Unload()
{
    // A referenced texture with keep set keeps its GL objects and only loses the loaded flag, so
    // Load can restore it at once.
    if (m_references > 0 && m_desc.keep)
    {
        m_flags &= ~kResourceLoaded;
        return;
    }
    DestroyObjects();
    m_flags &= ~kResourceLoaded;
}

bool CTextureResource::Bind(int stage)
{
    CRenderStateCache* cache = StateCache();
    if (!m_texture.IsValid() || !cache)
    {
        return false;
    }
    if (stage == -1)
    {
        // Only a render target has a framebuffer, so binding any other texture at stage -1 fails.
        if (!m_surface.framebuffer.IsValid())
        {
            return false;
        }
        cache->m_wantedRenderTarget = &m_surface;
        return true;
    }
    if (stage < 0 || stage > 7)
    {
        return false;
    }
    cache->m_wantedTextures[static_cast<size_t>(stage)] = &m_texture;
    return true;
}

bool CTextureResource::Unbind()
{
    CRenderStateCache* cache = StateCache();
    if (!cache)
    {
        return false;
    }
    bool found = false;
    // The same texture can be wanted at several stages; every one is cleared, while a wanted
    // render target is left untouched.
    for (const plat::GlTexture*& wanted : cache->m_wantedTextures)
    {
        if (wanted == &m_texture)
        {
            wanted = nullptr;
            found = true;
        }
    }
    return found;
}

void CTextureResource::Lock(STextureLock& lock)
{
    if (!IsLoaded())
    {
        EnsureLoaded(0);
    }
    // Valid levels run from 0 to Levels() - 1; with three levels, level 3 fails and sets
    // lock.level to -1.
    if (!IsLoaded() || lock.level < 0 || static_cast<uint32_t>(lock.level) >= m_texture.Levels())
    {
        lock.level = -1;
        lock.bits = nullptr;
        return;
    }
    m_desc.textureFlags |= kTextureBlank; // a texture written by hand is never shared again
    const uint32_t level = static_cast<uint32_t>(lock.level);
    // Pending device commands are sent before the texels are read back into the copy.
    StateCache()->GetDevice()->Flush();
    // One uint32 per texel: level 1 of a 256x128 texture gives 128 x 64 = 8192 texels.
    m_lockCopy.assign(static_cast<size_t>(m_texture.LevelWidth(level)) * m_texture.LevelHeight(level), 0);
    m_texture.Download(level, m_lockCopy.data());
    m_lockedLevel = lock.level;
    lock.bits = m_lockCopy.data();
    lock.formatCode = m_formatCode;
    lock.width = m_texture.LevelWidth(level);
    lock.height = m_texture.LevelHeight(level);
}

void CTextureResource::Unlock(int32_t level)
{
    if (!IsLoaded() || level != m_lockedLevel || m_lockCopy.empty())
    {
        return;
    }
    // Draws still waiting in the device read the old texels: send them first.
    StateCache()->GetDevice()->Flush();
    m_texture.Upload(static_cast<uint32_t>(level), m_lockCopy.data());
    // The copy is kept after the upload; its memory is released only by DestroyObjects.
    m_lockedLevel = -1;
}

bool CTextureResource::UploadRect(int32_t level, const CRectI& rect, const uint32_t* texels, uint32_t rowLength)
{
    if (!IsLoaded())
    {
        EnsureLoaded(0);
    }
    if (!IsLoaded() || !texels || level < 0 || static_cast<uint32_t>(level) >= m_texture.Levels())
    {
        return false;
    }
    const auto lvl = static_cast<uint32_t>(level);
    const int64_t w = m_texture.LevelWidth(lvl);
    const int64_t h = m_texture.LevelHeight(lvl);
    // The rectangle must lie inside the level, and rowLength must reach x2 because texels starts
    // at the level's origin: a 64x64 level with x1 60 and x2 68 fails.
    if (rect.x1 < 0 || rect.y1 < 0 || rect.x2 <= rect.x1 || rect.y2 <= rect.y1 || rect.x2 > w || rect.y2 > h ||
        rowLength < static_cast<uint64_t>(rect.x2))
    {
        return false;
    }
    m_desc.textureFlags |= kTextureBlank;
    // Draws still waiting in the device read the old texels: send them first.
    StateCache()->GetDevice()->Flush();
    // The first texel sits y1 rows and x1 texels in: y1 2, x1 3 and rowLength 64 give offset 2 x
    // 64 + 3 = 131.
    const uint32_t* first = texels + static_cast<size_t>(rect.y1) * rowLength + static_cast<size_t>(rect.x1);
    m_texture.UploadRect(lvl, static_cast<uint32_t>(rect.x1), static_cast<uint32_t>(rect.y1),
                         static_cast<uint32_t>(rect.Width()), static_cast<uint32_t>(rect.Height()), first, rowLength);
    return true;
}

uint32_t CTextureResource::GetWidth()
{
    // Asking for the size loads the texture when it is not loaded.
    EnsureLoaded(0);
    return m_width;
}

uint32_t CTextureResource::GetHeight()
{
    EnsureLoaded(0);
    return m_height;
}
