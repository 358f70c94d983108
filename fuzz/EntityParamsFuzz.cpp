// Entity parameter strings ("##key#value#...##") as map and editor files store them.
#include "core/entity/EntityParams.h"
#include "fuzz/FuzzSupport.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    EntityParamMap params;
    DecodeEntityParams(text, params);
    for (const auto& [key, value] : params)
    {
        // Text never delivers an engine message, and no pair holds the separator.
        if (IsEngineMessageKey(key) || key.find('#') != std::string::npos || value.find('#') != std::string::npos)
        {
            std::abort();
        }
    }
    if (params.refs.block || params.refs.light || params.refs.hitData)
    {
        std::abort();
    }
    // What was read is written back and read again unchanged (an empty map encodes as a lone '#',
    // which reads as an empty map and false).
    EntityParamMap again;
    if (DecodeEntityParams(EncodeEntityParams(params), again) != !params.empty() ||
        static_cast<const std::map<std::string, std::string>&>(again) !=
            static_cast<const std::map<std::string, std::string>&>(params))
    {
        std::abort();
    }
    return 0;
}
