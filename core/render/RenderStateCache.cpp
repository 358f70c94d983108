// The apply step of the render-state cache, and forgetting states around resets and releases.
#include "core/render/RenderStateCache.h"

#include "platform/GlDevice.h"

// Compares the wanted half of the cache with the applied half and sends the device only the
// differences, in a fixed order: render target, scissor switch and rectangle, effect, stage
// textures, then vertex source. The Forget methods clear the matching wanted and applied entries
// when an object or the whole device state goes away. Where the device holds that object, they
// also unbind it there, so the applied record and the device stay in agreement.
CRenderStateCache::CRenderStateCache(plat::GlDevice* device) : m_device(device)
{
}

void CRenderStateCache::Apply()
{
    plat::GlDevice& device = *m_device;
    if (m_wantedRenderTarget != m_appliedRenderTarget)
    {
        device.SetRenderTarget(m_wantedRenderTarget);
        m_appliedRenderTarget = m_wantedRenderTarget;
    }
    if (m_wantedScissorOn != m_appliedScissorOn)
    {
        device.SetScissorEnable(m_wantedScissorOn);
        m_appliedScissorOn = m_wantedScissorOn;
    }
    if (!(m_wantedScissor == m_appliedScissor))
    {
        device.SetScissorRect(m_wantedScissor.left, m_wantedScissor.top, m_wantedScissor.right, m_wantedScissor.bottom);
        m_appliedScissor = m_wantedScissor;
    }
    // The effect is ended and begun again when the effect changes, or when the effect stays the
    // same but its technique changes.
    if (m_wantedEffect != m_appliedEffect || (m_wantedEffect && m_wantedTechnique != m_appliedTechnique))
    {
        if (m_appliedEffect)
        {
            device.EndEffect();
        }
        m_appliedEffect = m_wantedEffect;
        // With no effect, the technique is recorded as none, which effectInUse below reads.
        m_appliedTechnique = m_wantedEffect ? m_wantedTechnique : kNoTechnique;
        if (m_wantedEffect && m_wantedTechnique >= 0)
        {
            device.BeginEffect(m_wantedEffect, static_cast<size_t>(m_wantedTechnique));
            // Stages whose applied texture already matches would be skipped by the loop below, so
            // they are resent here, but only for the stages the new effect reads.
            for (uint32_t stage = 0; stage < 8; ++stage)
            {
                if (m_appliedTextures[stage] == m_wantedTextures[stage] && device.EffectHasTexture(stage))
                {
                    device.SetTexture(stage, m_wantedTextures[stage]);
                }
            }
        }
        else
        {
            for (uint32_t stage = 0; stage < 8; ++stage)
            {
                if (m_appliedTextures[stage] == m_wantedTextures[stage])
                {
                    device.SetTexture(stage, m_wantedTextures[stage]);
                }
            }
        }
    }
    // A negative technique means no effect is running, even when an effect pointer was recorded
    // without a technique.
    const bool effectInUse = m_appliedEffect != nullptr && m_appliedTechnique >= 0;
    for (uint32_t stage = 0; stage < 8; ++stage)
    {
        if (m_wantedTextures[stage] == m_appliedTextures[stage])
        {
            continue;
        }
        // A stage the effect does not read stays pending and is tried again at the next apply.
        if (effectInUse && !device.EffectHasTexture(stage))
        {
            continue;
        }
        device.SetTexture(stage, m_wantedTextures[stage]);
        m_appliedTextures[stage] = m_wantedTextures[stage];
    }
    // Outside stream mode, draws read caller memory, so only the format code is sent and the
    // vertex buffer record is left unchanged.
    if (!m_streamMode)
    {
        if (m_wantedVertexFormat != m_appliedVertexFormat)
        {
            device.SetFvf(m_wantedVertexFormat);
            m_appliedVertexFormat = m_wantedVertexFormat;
        }
        return;
    }
    // Nothing is sent when no buffer is wanted, or when the buffer and its format are both already
    // applied.
    if (!m_wantedVertexBuffer ||
        (m_appliedVertexBuffer == m_wantedVertexBuffer && m_appliedVertexFormat == m_vertexBufferFormat))
    {
        return;
    }
    if (m_appliedVertexBuffer != m_wantedVertexBuffer)
    {
        device.SetStreamSource(m_wantedVertexBuffer, m_vertexStride);
    }
    // The format is compared separately because caller-memory draws may have set a different
    // format while the same buffer stayed bound.
    if (m_vertexBufferFormat != m_appliedVertexFormat)
    {
        device.SetFvf(m_vertexBufferFormat);
    }
    m_appliedVertexBuffer = m_wantedVertexBuffer;
    m_appliedVertexFormat = m_vertexBufferFormat;
}

void CRenderStateCache::Forget()
{
    m_wantedTextures.fill(nullptr);
    m_appliedTextures.fill(nullptr);
    m_wantedVertexBuffer = nullptr;
    m_appliedVertexBuffer = nullptr;
    m_wantedVertexFormat = 0;
    m_appliedVertexFormat = 0;
    m_wantedEffect = nullptr;
    m_appliedEffect = nullptr;
    m_appliedTechnique = kNoTechnique;
    // The render target and the scissor rectangle are kept; only the scissor switch is cleared.
    m_wantedScissorOn = false;
    m_appliedScissorOn = false;
    // The device must match the forgotten record: nothing bound, no effect, no scissor.
    m_device->EndEffect();
    for (uint32_t stage = 0; stage < 8; ++stage)
    {
        m_device->SetTexture(stage, nullptr);
    }
    m_device->SetStreamSource(nullptr, 0);
    m_device->SetScissorEnable(false);
}

void CRenderStateCache::ForgetTexture(const plat::GlTexture* texture)
{
    if (!texture)
    {
        return;
    }
    for (uint32_t stage = 0; stage < 8; ++stage)
    {
        // A wanted entry is only cleared; an applied entry is also unbound on the device, so the
        // device stops pointing at the dying texture.
        if (m_wantedTextures[stage] == texture)
        {
            m_wantedTextures[stage] = nullptr;
        }
        if (m_appliedTextures[stage] == texture)
        {
            m_appliedTextures[stage] = nullptr;
            m_device->SetTexture(stage, nullptr);
        }
    }
}

void CRenderStateCache::ForgetSurface(const plat::GlSurface* surface)
{
    if (!surface)
    {
        return;
    }
    // A dying surface is replaced by the back buffer rather than by null, so later applies still
    // have a target.
    plat::GlSurface* backBuffer = m_device->BackBuffer();
    if (m_wantedRenderTarget == surface)
    {
        m_wantedRenderTarget = backBuffer;
    }
    if (m_appliedRenderTarget == surface)
    {
        m_device->SetRenderTarget(backBuffer);
        m_appliedRenderTarget = backBuffer;
    }
}

void CRenderStateCache::ForgetVertexBuffer(const plat::GlVertexBuffer* buffer)
{
    if (!buffer)
    {
        return;
    }
    if (m_wantedVertexBuffer == buffer)
    {
        m_wantedVertexBuffer = nullptr;
    }
    if (m_appliedVertexBuffer == buffer)
    {
        m_appliedVertexBuffer = nullptr;
        m_device->SetStreamSource(nullptr, 0);
    }
}

void CRenderStateCache::ForgetEffect(const plat::GlEffect* effect)
{
    if (!effect)
    {
        return;
    }
    if (m_wantedEffect == effect)
    {
        m_wantedEffect = nullptr;
        // The technique is dropped together with the effect, so a later effect does not inherit
        // it.
        m_wantedTechnique = kNoTechnique;
    }
    if (m_appliedEffect == effect)
    {
        m_device->EndEffect();
        m_appliedEffect = nullptr;
        m_appliedTechnique = kNoTechnique;
    }
}
