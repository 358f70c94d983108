// Map sources (".gmf"): the input is the file's text, read as the map editor and the map compiler
// read it, with the shipped declarations and a few of the tests'. A map that reads must save, read
// again and save to the same bytes: a loaded map saves and reloads alike.
#include "fuzz/FuzzSupport.h"
#include "tools/editor/EditorBlock.h"
#include "tools/editor/MapSource.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
std::vector<SEntityDecl> s_declarations;

// Declarations of the seeds written for the tests, next to the shipped list.
constexpr const char* kExtraDeclarations = "GMED thing 16 16 null 2 x \"0\" xpos y \"0\" ypos "
                                           "door 10 20 null 1 target \"\" text";
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_support::EnterScratchFolder("gmf");
    std::stringstream shipped;
    shipped << std::ifstream(ENGINE_SOURCE_DIR "/data/editor/edlist.ged", std::ios::binary).rdbuf();
    std::vector<SEntityDecl> extra;
    std::string error;
    if (!ParseDeclarations(shipped.str(), s_declarations, error) ||
        !ParseDeclarations(kExtraDeclarations, extra, error))
    {
        std::abort();
    }
    for (SEntityDecl& decl : extra)
    {
        s_declarations.push_back(std::move(decl));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SMapContent content;
    if (!ReadMapSource(std::string_view(reinterpret_cast<const char*>(data), size), s_declarations, content,
                       "fuzz.gmf"))
    {
        return 0;
    }
    for (const auto& block : content.blocks)
    {
        if (block->vertexCount > kMaxBlockVertices)
        {
            std::abort();
        }
        IsPhysicsPolygonValid(block->vertices, block->vertexCount);
        block->TexCoordAt(block->Centroid());
    }
    const std::string first = WriteMapSource(content.variables, content.blocks, content.entities);
    SMapContent again;
    if (!ReadMapSource(first, s_declarations, again, "fuzz.gmf") ||
        WriteMapSource(again.variables, again.blocks, again.entities) != first)
    {
        std::abort();
    }
    return 0;
}
