// Effects: load, technique table and binding by shader level.
#include "core/render/ShaderResource.h"

#include "core/app/Log.h"
#include "core/render/ContentFile.h"
#include "core/render/RenderStateCache.h"
#include "core/render/ResourceLoader.h"
#include "platform/GlDevice.h"
#include "platform/MessageBox.h"

#include <algorithm>

CShaderResource::CShaderResource(const SEffectDesc& desc) : CResource(kResourceEffect, &m_desc), m_desc(desc)
{
    m_desc.keep = m_desc.effectKeep;
    LoadIfAsked();
}

CShaderResource::~CShaderResource()
{
    PrepareDestroy();
    Unload();
}

bool CShaderResource::Matches(const SResourceDesc& desc) const
{
    return desc.kind == kResourceEffect && static_cast<const SEffectDesc&>(desc).path == m_desc.path;
}

void CShaderResource::Load()
{
    std::vector<uint8_t> bytes;
    if (!StateCache() || !ReadContentFile(Owner()->GetFileSystem(), m_desc.path, bytes))
    {
        // Every use tries the load again (a file put back is taken), but the log says it once: a level
        // draws with its effect at every frame.
        if (!HasFailed())
        {
            LogPrintf("RM: Shader file cannot be read, %ls\n", m_desc.path.c_str());
        }
        m_flags |= kResourceFailed;
        return;
    }
    auto effect = std::make_unique<plat::GlEffect>();
    std::string log;
    m_techniques.clear();
    if (!effect->Load(std::string(bytes.begin(), bytes.end()), &log))
    {
        // A file that does not compile holds no technique the game can use, as an empty one: it counts
        // as loaded with none, so its first use ends the game with the message naming it, rather than
        // drawing unlit or without its effect.
        LogPrintf("RM: Shader compilation error, %ls: \n %s\n", m_desc.path.c_str(), log.c_str());
        m_flags |= kResourceLoaded;
        return;
    }
    for (size_t i = 0; i < effect->TechniqueCount(); ++i)
    {
        const std::string& name = effect->Technique(i).name;
        if (name.size() == 3 && name[0] == 'T' && name[1] >= '0' && name[1] <= '9' && name[2] >= '0' && name[2] <= '9')
        {
            m_techniques[static_cast<uint32_t>((name[1] - '0') * 10 + (name[2] - '0'))] = i;
        }
    }
    if (effect->TechniqueCount() > 0)
    {
        m_effect = std::move(effect);
    }
    m_flags |= kResourceLoaded;
}

void CShaderResource::Unload()
{
    if (m_effect)
    {
        if (CRenderStateCache* cache = StateCache())
        {
            cache->ForgetEffect(m_effect.get());
        }
        m_effect.reset();
    }
    m_flags &= ~kResourceLoaded;
}

bool CShaderResource::Bind(int level)
{
    CRenderStateCache* cache = StateCache();
    if (!IsLoaded() || !cache)
    {
        return false;
    }
    const uint32_t asked = level < 0 ? 0u : static_cast<uint32_t>(level);
    const uint32_t wanted = std::min(asked, cache->m_pixelShaderLevel);
    auto found = m_techniques.upper_bound(wanted);
    if (!m_effect || m_techniques.empty())
    {
        // Every technique of a sound file compiles on any device the game runs on: a file without a
        // usable one is damaged, and the message names it rather than blaming the PC.
        const std::wstring text = L"The shader file " + m_desc.path +
                                  L" is damaged:\nit holds no technique the game can use.\nThe game cannot run "
                                  L"without it.";
        LogPrintf("RM: The shader file %ls holds no technique the game can use\n", m_desc.path.c_str());
        plat::FatalExitWithMessage(text, L"Error", kExitShaderModel);
    }
    if (found == m_techniques.begin())
    {
        const std::wstring text = L"This PC does not support shader model " + std::to_wstring(wanted / 10) + L"." +
                                  std::to_wstring(wanted % 10) + L", which is required to run the game!";
        LogPrintf("RM: %ls (%ls)\n", text.c_str(), m_desc.path.c_str());
        plat::FatalExitWithMessage(text, L"Error", kExitShaderModel);
    }
    --found;
    cache->m_wantedEffect = m_effect.get();
    cache->m_wantedTechnique = static_cast<int32_t>(found->second);
    return true;
}

bool CShaderResource::Unbind()
{
    CRenderStateCache* cache = StateCache();
    if (!cache || !m_effect || cache->m_wantedEffect != m_effect.get())
    {
        return false;
    }
    cache->m_wantedEffect = nullptr;
    cache->m_wantedTechnique = kNoTechnique;
    return true;
}

void CShaderResource::SetParameter(const std::string& name, const float* values, uint32_t count, bool isMatrix)
{
    CRenderStateCache* cache = StateCache();
    if (!m_effect || !cache)
    {
        return;
    }
    cache->GetDevice()->SetEffectParameter(*m_effect, name, values, count, isMatrix);
}

void CShaderResource::SetMatrix(const std::string& name, const SMatrix4& matrix)
{
    SetParameter(name, matrix.Data(), 16, true);
}

void CShaderResource::SetVector(const std::string& name, float x, float y, float z, float w)
{
    const float values[4] = {x, y, z, w};
    SetParameter(name, values, 4, false);
}

void CShaderResource::SetFloat(const std::string& name, float value)
{
    SetParameter(name, &value, 1, false);
}
