// Entity parameter strings as map and editor files hold them: decoding ends, never delivers an engine
// message key, and what it gives encodes and decodes back to itself.
#include "core/entity/EntityParams.h"
#include "fuzz/FuzzSupport.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    EntityParamMap params;
    DecodeEntityParams(text, params);
    for (const auto& [key, value] : params)
    {
        if (IsEngineMessageKey(key) || key.size() > 1023 || value.size() > 1023)
        {
            std::abort();
        }
    }
    EntityParamMap again;
    const bool ok = DecodeEntityParams(EncodeEntityParams(params), again);
    if (ok == params.empty() || static_cast<const std::map<std::string, std::string>&>(again) !=
                                    static_cast<const std::map<std::string, std::string>&>(params))
    {
        std::abort();
    }
    return 0;
}
