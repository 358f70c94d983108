// Effect files (shaders/*.fx): techniques, passes, states and GLSL text parsed as the renderer parses
// them before compiling (compiling needs a GL context and is the driver's parser, not ours).
#include "fuzz/FuzzSupport.h"
#include "platform/GlEffect.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    plat::GlEffectSource source;
    std::string error;
    if (plat::ParseEffectSource(text, source, &error))
    {
        for (const plat::GlEffectTechnique& technique : source.techniques)
        {
            plat::WrapVertexSource(source.common, technique.vertexSource);
            plat::WrapFragmentSource(source.common, technique.fragmentSource);
        }
    }
    return 0;
}
