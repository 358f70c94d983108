#pragma once
// Effect resources: an effect file (shaders/*.fx, format in platform/GlEffect.h) with its
// techniques "T" + two digits, chosen by shader level.

#include "core/render/Matrix.h"
#include "core/render/Resource.h"
#include "platform/GlEffect.h"

#include <map>
#include <memory>
#include <string>

/// Exit code after the shader-model message.
constexpr int kExitShaderModel = -5;

class CShaderResource : public CResource
{
public:
    explicit CShaderResource(const SEffectDesc& desc);
    ~CShaderResource() override;

    /// Makes the effect the wanted one with its best technique not above min(level, device level).
    /// False when not loaded. Ends the process with a message naming the file when it holds no
    /// technique the game can use (none at all, or it does not compile), and with the shader-model
    /// message when it has none at or below that level.
    bool Bind(int level) override;
    bool Unbind() override;
    bool Matches(const SResourceDesc& desc) const override;
    /// Compiles the effect file. A file that cannot be read fails; one that does not compile is logged
    /// with its name and counts as loaded without a technique (its Bind ends the process).
    void Load() override;
    void Unload() override;

    /// Named effect values; ignored while the effect is not loaded.
    void SetMatrix(const std::string& name, const SMatrix4& matrix);
    void SetVector(const std::string& name, float x, float y, float z, float w);
    void SetFloat(const std::string& name, float value);

    /// Technique number (d1 x 10 + d2) to technique index, filled at load.
    const std::map<uint32_t, size_t>& GetTechniques() const { return m_techniques; }
    plat::GlEffect* GetEffect() const { return m_effect.get(); }
    const std::wstring& GetPath() const { return m_desc.path; }

private:
    void SetParameter(const std::string& name, const float* values, uint32_t count, bool isMatrix);

    SEffectDesc m_desc;
    std::unique_ptr<plat::GlEffect> m_effect;
    std::map<uint32_t, size_t> m_techniques;
};
