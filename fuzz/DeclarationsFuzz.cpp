// The declaration list ("editor/edlist.ged"): the input is the file's text. A list that reads holds
// only what the map editor can use: bounded names, counts and defaults that fit a parameter line.
#include "fuzz/FuzzSupport.h"
#include "tools/editor/EntityDecl.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_support::EnterScratchFolder("ged");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<SEntityDecl> decls;
    std::string error;
    if (!ParseDeclarations(std::string_view(reinterpret_cast<const char*>(data), size), decls, error))
    {
        if (!decls.empty() || error.empty())
        {
            std::abort();
        }
        return 0;
    }
    if (decls.size() > kMaxDeclarations)
    {
        std::abort();
    }
    for (const SEntityDecl& decl : decls)
    {
        if (decl.Name().size() > 31 || decl.Name().empty() || decl.properties.size() > kMaxDeclProperties ||
            !std::isfinite(decl.halfWidth) || !std::isfinite(decl.halfHeight))
        {
            std::abort();
        }
        for (const SEntityDeclProp& prop : decl.properties)
        {
            if (prop.defaultValue.size() > kMaxDeclDefaultLength ||
                prop.defaultValue.find_first_of("#\r\n") != std::string::npos || prop.kind < 0 || prop.kind > 6)
            {
                std::abort();
            }
        }
    }
    return 0;
}
