#pragma once
// The render-state cache: the states the next draw wants and the states the device was last given.
// Setting a wanted value never touches the device; Apply sends only what changed, just before a
// draw. Resources bind themselves by writing the wanted values.

#include <array>
#include <cstdint>

namespace plat
{
class GlDevice;
class GlEffect;
class GlTexture;
class GlVertexBuffer;
struct GlSurface;
} // namespace plat

/// A scissor rectangle in render-target pixels (right and bottom exclusive).
struct SScissorRect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    bool operator==(const SScissorRect&) const = default;
};

/// The technique index meaning "no technique".
constexpr int32_t kNoTechnique = -1;

class CRenderStateCache
{
public:
    /// The device's pixel-shader level as major x 10 + minor; the GL layer reports 3.0.
    static constexpr uint32_t kDevicePixelShaderLevel = 30;

    explicit CRenderStateCache(plat::GlDevice* device);

    /// Sends every wanted state that differs from the applied one to the device: render target,
    /// scissor, effect (ended and begun once per change), stage textures, vertex source.
    void Apply();

    /// Forgets every wanted and applied texture, vertex buffer, vertex format and effect and both
    /// scissor switches (a device reset); ends an effect in use.
    void Forget();

    /// Drops every wanted and applied reference to an object about to be destroyed, so no later
    /// apply hands the device a dead object or skips a bind because a new object reuses its name.
    void ForgetTexture(const plat::GlTexture* texture);
    void ForgetSurface(const plat::GlSurface* surface);
    void ForgetVertexBuffer(const plat::GlVertexBuffer* buffer);
    void ForgetEffect(const plat::GlEffect* effect);

    plat::GlDevice* GetDevice() const { return m_device; }

    std::array<const plat::GlTexture*, 8> m_wantedTextures{};
    const plat::GlVertexBuffer* m_wantedVertexBuffer = nullptr;
    uint32_t m_wantedVertexFormat = 0; ///< layout code for draws from caller memory
    plat::GlSurface* m_wantedRenderTarget = nullptr;
    plat::GlEffect* m_wantedEffect = nullptr;
    SScissorRect m_wantedScissor;
    bool m_wantedScissorOn = false;

    std::array<const plat::GlTexture*, 8> m_appliedTextures{};
    const plat::GlVertexBuffer* m_appliedVertexBuffer = nullptr;
    uint32_t m_appliedVertexFormat = 0;
    plat::GlSurface* m_appliedRenderTarget = nullptr;
    plat::GlEffect* m_appliedEffect = nullptr;
    int32_t m_appliedTechnique = kNoTechnique;
    SScissorRect m_appliedScissor;
    bool m_appliedScissorOn = false;

    uint32_t m_vertexStride = 0;       ///< of the wanted vertex buffer
    uint32_t m_vertexBufferFormat = 0; ///< layout code of the wanted vertex buffer
    bool m_streamMode = false;         ///< true: the next draw reads the vertex buffer
    uint32_t m_pixelShaderLevel = kDevicePixelShaderLevel;
    uint32_t m_pixelShaderLevelCopy = kDevicePixelShaderLevel;
    int32_t m_wantedTechnique = kNoTechnique;

private:
    plat::GlDevice* m_device = nullptr;
};
