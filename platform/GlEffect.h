#pragma once
// Effects: GLSL programs described by our own effect-file text format (shaders/*.fx).
//
// Format. Lines outside source blocks are directives (starting with '@'), comments (starting
// with "//") or blank. A source block runs from its directive to the next line starting with '@'.
//
//   @common                     GLSL placed before the vertex and the fragment source of every
//                               technique (uniforms, helper functions); at most one, before the
//                               first technique
//   @technique T20              starts a technique; its name is "T" and two digits, the shader
//                               level it needs (T20 = 2.0); other names are kept but never chosen
//   @blend alpha|add|none       optional: blending while the technique is in use
//   @cull back|none             optional: face culling while the technique is in use
//   @sampler Tex1 linear|point wrap|clamp|border
//                               optional: filtering and addressing of one texture stage
//   @vertex                     GLSL vertex source: writes gl_Position
//   @fragment                   GLSL fragment source: writes `outColour`
//   @end                        ends the technique
//
// Each technique has one pass. The GL layer wraps the sources in "#version 330 core" with these
// declarations: vertex inputs inPosition (vec3), inDiffuse and inSpecular (vec4, 0..1 from the
// 0xAARRGGBB words; white and black when the vertices lack them), inTex0..inTex7 (vec2); the
// uniform `engineTransform` (world x view x projection of the current camera); the fragment
// output `outColour`. Textures are the uniforms "Tex0".."Tex7" (sampler2D, stage N), declared by
// the effect where it uses them. Matrices set by name arrive so that `m * vec4(p, 1.0)` is the
// transformed point. The alpha test (alpha below 1/255 is discarded) follows every fragment
// source, as it follows fixed-function drawing. Pass states (@blend, @cull, @sampler) last until
// the effect ends.

#include "platform/GlObjects.h"

#include <array>
#include <map>
#include <string>
#include <vector>

namespace plat
{
enum class GlBlendState
{
    Inherit,
    Alpha,
    Add,
    None,
};

enum class GlCullState
{
    Inherit,
    Back,
    None,
};

enum class GlAddress
{
    Wrap,
    Clamp,
    Border,
};

struct GlSamplerDecl
{
    bool declared = false;
    bool linear = true;
    GlAddress address = GlAddress::Wrap;
};

struct GlEffectTechnique
{
    std::string name;
    GlBlendState blend = GlBlendState::Inherit;
    GlCullState cull = GlCullState::Inherit;
    std::array<GlSamplerDecl, 8> samplers{};
    std::string vertexSource;
    std::string fragmentSource;
    GlProgramName program;
    int transformLocation = -1;
    int alphaRefLocation = -1;
    std::array<int, 8> textureLocations{-1, -1, -1, -1, -1, -1, -1, -1};
};

/// The parsed (not yet compiled) text of an effect file.
struct GlEffectSource
{
    std::string common;
    std::vector<GlEffectTechnique> techniques;
};

/// Parses effect-file text. Answers false with a line-numbered reason for a malformed file.
bool ParseEffectSource(const std::string& text, GlEffectSource& out, std::string* error);

/// The wrapped GLSL of one technique, as handed to the compiler (tests, diagnostics).
std::string WrapVertexSource(const std::string& common, const std::string& body);
std::string WrapFragmentSource(const std::string& common, const std::string& body);

class GlEffect
{
public:
    /// Parses and compiles every technique. False (and the reasons in `log`) when the text is
    /// malformed or any technique fails to compile or link; the effect then has no techniques.
    bool Load(const std::string& text, std::string* log);
    void Unload();

    size_t TechniqueCount() const { return m_techniques.size(); }
    const GlEffectTechnique& Technique(size_t index) const { return m_techniques[index]; }

    /// Stored named values: they reach every technique's program when it is begun, and at once
    /// when the effect is in use (the device flushes pending draws first).
    void StoreParameter(const std::string& name, const float* values, uint32_t count, bool isMatrix);

    /// Uploads every stored value to one technique's program (that program must be in use).
    void UploadParameters(size_t technique) const;
    /// Uploads one stored value to one technique's program (in use).
    void UploadParameter(size_t technique, const std::string& name) const;

private:
    struct Parameter
    {
        std::array<float, 16> values{};
        uint32_t count = 0;
        bool isMatrix = false;
    };
    std::vector<GlEffectTechnique> m_techniques;
    std::map<std::string, Parameter> m_parameters;
};
} // namespace plat
