#pragma once
// Texture resources: an image file, a blank texture or a render target.

#include "core/render/Resource.h"
#include "geometry/Rect.h"
#include "platform/GlDevice.h"
#include "platform/GlObjects.h"

#include <functional>
#include <string>
#include <vector>

/// The record of a texture lock. `level` goes in as the mip level to lock and comes out -1 when
/// the lock failed. The texels are tightly packed: the row pitch is width x 4 bytes.
struct STextureLock
{
    int32_t level = 0;
    void* bits = nullptr;
    uint32_t formatCode = 0; ///< 1 X8R8G8B8, 2 A8R8G8B8, 0 other
    uint32_t width = 0;
    uint32_t height = 0;
};

/// Told the path of every texture file decoded from now on (main thread), or nothing when empty.
/// Lets a measurement list the files a level load really decodes.
void SetTextureDecodeObserver(std::function<void(const std::wstring& path)> observer);

class CTextureResource : public CResource
{
public:
    explicit CTextureResource(const STextureDesc& desc);
    ~CTextureResource() override;

    /// Stage 0-7: the stage's wanted texture; stage -1: the wanted render target (level 0).
    bool Bind(int stage) override;
    /// Clears every stage whose wanted texture is this one; true when one did.
    bool Unbind() override;
    bool Matches(const SResourceDesc& desc) const override;
    void Load() override;
    void Unload() override;

    /// Write access to a mip level (the CPU copy is uploaded at Unlock). Loads the texture first
    /// when needed; `lock.level` is -1 when it cannot be locked. A locked texture is never shared.
    void Lock(STextureLock& lock);
    /// Uploads the level locked last, when the texture is loaded.
    void Unlock(int32_t level);

    /// Writes the texels of the rectangle (x2, y2 exclusive) of a mip level straight into the texture
    /// from rows that are rowLength texels apart (0xAARRGGBB); `texels` points at texel (0, 0) of the
    /// caller's copy of the whole level, not at the rectangle. Loads the texture first when needed.
    /// False, and nothing written, when it cannot be loaded or the rectangle leaves the level. A
    /// texture written by hand is never shared again.
    bool UploadRect(int32_t level, const CRectI& rect, const uint32_t* texels, uint32_t rowLength);

    /// Size in texels after loading it (0 while it cannot load).
    uint32_t GetWidth();
    uint32_t GetHeight();
    const std::wstring& GetPath() const { return m_desc.path; }
    const STextureDesc& GetTextureDesc() const { return m_desc; }
    const plat::GlTexture* GetTexture() const { return m_texture.IsValid() ? &m_texture : nullptr; }
    plat::GlSurface* GetSurface() { return m_surface.framebuffer.IsValid() ? &m_surface : nullptr; }
    /// Marks the texture as a material tiled over geometry: drawn without an effect's own sampler it
    /// repeats beyond coordinates 0 to 1, where a picture is clamped to its edge texels.
    void SetTiles(bool tiles) { m_texture.SetTiles(tiles); }
    bool Tiles() const { return m_texture.Tiles(); }
    bool IsBlank() const { return (m_desc.textureFlags & (kTextureBlank | kTextureRenderTarget)) != 0; }

private:
    void DestroyObjects();

    STextureDesc m_desc;
    plat::GlTexture m_texture;
    plat::GlSurface m_surface;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_formatCode = 0;
    std::vector<uint32_t> m_lockCopy;
    int32_t m_lockedLevel = -1;
};
