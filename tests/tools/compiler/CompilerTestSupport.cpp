/*
 * Sets up the compiler tests: a document typed by fixed declaration and light-data text, builders
 * that append blocks and entities the map owns, compile helpers that drive CMapCompiler, and
 * process and file helpers. CompileToMemory and GatherAndClip both set g_LightmapDensity and
 * g_LightmapTexelSize, so later code sees the values they chose. CFixtureFolder switches the
 * current folder and g_FileSystem for its lifetime and restores them when destroyed. CLogCapture
 * reopens the log at construction, then reads back last_run.log from the current folder.
 */
#include "tests/tools/compiler/CompilerTestSupport.h"

#include "core/app/FileSystem.h"
#include "core/app/Log.h"
#include "level/map/MapValidation.h"
#include "platform/GzFile.h"
#include "platform/StringUtil.h"
#include "tests/support/TestSupport.h"
#include "tools/editor/LightData.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <sys/wait.h>

namespace compiler_test
{
namespace
{
// ParseDeclarations reads this in the constructor; after each type line come as many property
// lines as its last number (light has 8, player 3).
const char* const kDeclarations = R"(GMED
light_ambient 10 10 null 1
    color "-13619152" color
light 10 10 null 8
    x "0" xpos
    y "0" ypos
    radius "300" float
    size "16" float
    color "-1" color
    dir_x "0" float
    dir_y "0" float
    name "" text
light_dir 10 10 null 8
    x "0" xpos
    y "0" ypos
    radius "100" float
    size "16" float
    color "-4144960" color
    dir_x "0.3" float
    dir_y "1" float
    name "" text
thing 16 16 null 1
    name "" text
player 12 32 null 3
    x "0" xpos
    y "0" ypos
    dir "1" float
)";

// One line per light type: the type, then the parameter names that ParseLightData takes for it.
const char* const kLightData = "light_ambient x y radius size color dir_x dir_y name\n"
                               "light x y radius size color dir_x dir_y name\n"
                               "light_dir x y radius size color dir_x dir_y name\n";
} // namespace

CTestMap::CTestMap()
{
    std::string error;
    // A parse failure fails the test, but construction still goes on.
    EXPECT_TRUE(ParseDeclarations(kDeclarations, m_declarations, error)) << error;
    ParseLightData(kLightData);
}

SEditorBlock* CTestMap::Block(std::initializer_list<CVec2> vertices, uint32_t flags)
{
    auto block = std::make_unique<SEditorBlock>();
    for (const CVec2& v : vertices)
    {
        // Vertices are stored in the order given, so vertexCount ends equal to the list's length.
        block->vertices[block->vertexCount++] = v;
    }
    block->flags = flags;
    // The vector owns the block through a unique_ptr, so the returned pointer stays valid when the
    // vector grows.
    m_blocks.push_back(std::move(block));
    return m_blocks.back().get();
}

SEditorBlock* CTestMap::Box(const CRect& r, uint32_t flags)
{
    // For example, rect 0,0 to 40,400 gives (0,0), (40,0), (40,400), (0,400).
    return Block({{r.x1, r.y1}, {r.x2, r.y1}, {r.x2, r.y2}, {r.x1, r.y2}}, flags);
}

SEditorEntity* CTestMap::Entity(const char* type, std::initializer_list<std::pair<const char*, std::string>> params,
                                std::initializer_list<SEditorBlock*> blocks)
{
    // An undeclared type fails the test but still returns an entity with no decl, holding only the
    // given parameters.
    const SEntityDecl* decl = FindDeclaration(m_declarations, type);
    EXPECT_NE(decl, nullptr) << type;
    auto entity = std::make_unique<SEditorEntity>();
    entity->type = type;
    entity->decl = decl;
    if (decl)
    {
        for (const SEntityDeclProp& prop : decl->properties)
        {
            // Defaults go in first so the given parameters override them; a key the declaration
            // lacks is still added.
            entity->params[prop.name] = prop.defaultValue;
        }
    }
    for (const auto& [key, value] : params)
    {
        entity->params[key] = value;
    }
    entity->attachedBlocks.assign(blocks.begin(), blocks.end());
    m_entities.push_back(std::move(entity));
    return m_entities.back().get();
}

SEditorEntity* CTestMap::Light(const char* type, CVec2 position, float radius, uint32_t colour, const char* name,
                               float size, CVec2 direction)
{
    // %.9g keeps enough digits to round-trip a float, e.g. 0.3f prints as 0.300000012.
    auto text = [](float value)
    {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(value));
        return std::string(buffer);
    };
    // The colour is cast to int32_t so 0xFFFFFFFF is written as "-1", in the same signed form the
    // declarations use.
    return Entity(type, {{"x", text(position.x)},
                         {"y", text(position.y)},
                         {"radius", text(radius)},
                         {"size", text(size)},
                         {"color", std::to_string(static_cast<int32_t>(colour))},
                         {"dir_x", text(direction.x)},
                         {"dir_y", text(direction.y)},
                         {"name", name}});
}

std::unique_ptr<SCompiled> CompileToMemory(CEditorDocument& document, bool lowQuality, bool ambientOcclusion,
                                           int threads, bool bakeLights)
{
    auto compiled = std::make_unique<SCompiled>();
    // Low quality halves the density: 0.125 gives a texel size of 8, otherwise 0.25 gives 4.
    g_LightmapDensity = lowQuality ? 0.125f : 0.25f;
    g_LightmapTexelSize = 1.0f / g_LightmapDensity;
    compiled->compiler = std::make_unique<CMapCompiler>();
    CMapCompiler& compiler = *compiled->compiler;
    compiler.m_threads = threads;
    compiler.PrepareTextures(document.m_blocks, document.m_textureCache);
    compiler.m_ambientOcclusion = ambientOcclusion;
    if (bakeLights)
    {
        compiled->laidOut = compiler.Compile(document.Map(), compiled->data);
    }
    else
    {
        compiler.Gather(document.Map());
        compiler.ClipPolygons();
        compiled->laidOut = compiler.LayoutLightmaps();
        if (compiled->laidOut)
        {
            // The lights are moved out so BakeLightmaps sees none, then put back so FillMapData
            // still writes them into the data.
            std::vector<SCompileLight> lights = std::move(compiler.m_lights);
            compiler.m_lights.clear();
            compiler.BakeLightmaps();
            compiler.m_lights = std::move(lights);
            compiler.FillMapData(document.Map(), compiled->data);
        }
    }
    // Validation runs only when the layout succeeded, because otherwise the data was never filled.
    if (compiled->laidOut)
    {
        std::string error;
        EXPECT_TRUE(ValidateMapData(compiled->data, &error)) << error;
    }
    return compiled;
}

std::unique_ptr<CMapCompiler> GatherAndClip(CEditorDocument& document, bool clip)
{
    // The same default density as CompileToMemory: 0.25, a texel size of 4.
    g_LightmapDensity = 0.25f;
    g_LightmapTexelSize = 4.0f;
    auto compiler = std::make_unique<CMapCompiler>();
    compiler->PrepareTextures(document.m_blocks, document.m_textureCache);
    compiler->Gather(document.Map());
    if (clip)
    {
        compiler->ClipPolygons();
    }
    return compiler;
}

float ListArea(const CPolygonList& polygons)
{
    double area = 0.0;
    for (const CPolygon& polygon : polygons)
    {
        for (size_t i = 0; i < polygon.Size(); ++i)
        {
            const CVec2& a = polygon[i];
            const CVec2& b = polygon[(i + 1) % polygon.Size()];
            // This sum is signed, so winding sets the sign and polygons of opposite winding
            // cancel. For example, the square (0,0),(40,0),(40,400),(0,400) adds 0 + 8000 + 8000 +
            // 0 = 16000.
            area += 0.5 * (static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y);
        }
    }
    return static_cast<float>(area);
}

CLogCapture::CLogCapture()
{
    // Closing first means a log that is already open is reopened rather than kept.
    LogClose();
    LogOpen();
}

CLogCapture::~CLogCapture()
{
    LogClose();
}

std::string CLogCapture::Text() const
{
    if (g_LogFile)
    {
        // Buffered log text is flushed to disk before the file is read back.
        std::fflush(g_LogFile);
    }
    return testing_support::ReadFileText("last_run.log");
}

std::filesystem::path CompilerFixtures()
{
    return testing_support::FixtureDir() / "compiler";
}

// m_previous is captured in the initializer list, before the body changes the current folder.
CFixtureFolder::CFixtureFolder() : m_previous(std::filesystem::current_path()), m_files(std::make_unique<CFileSystem>())
{
    std::filesystem::current_path(CompilerFixtures());
    m_files->AddSource(std::make_unique<CDiskFileSource>());
    g_FileSystem = m_files.get();
}

CFixtureFolder::~CFixtureFolder()
{
    // The global is cleared before m_files frees the file system after this body, so it never
    // points at freed memory.
    g_FileSystem = nullptr;
    std::filesystem::current_path(m_previous);
}

void CFixtureFolder::Open(CEditorDocument& document, const std::wstring& map)
{
    ASSERT_TRUE(document.LoadDeclarations(document.m_declarations));
    ASSERT_TRUE(document.LoadLightData());
    ASSERT_TRUE(document.LoadMap(map));
}

SRun RunCompiler(const std::string& program, const std::string& arguments)
{
    SRun run;
    // 2>&1 sends stderr through the pipe too, so output holds both streams in the order they were
    // printed.
    const std::string command = program + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
    {
        // When popen fails, exitCode stays -1 and output stays empty.
        return run;
    }
    std::array<char, 256> buffer{};
    // fgets reads at most 255 characters per call, so a longer line arrives in pieces that are
    // appended in order.
    while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe))
    {
        run.output += buffer.data();
    }
    const int status = pclose(pipe);
    // A process ended by a signal also reports -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string Quoted(const std::filesystem::path& path)
{
    // Inside single quotes the shell keeps spaces in the path as one argument.
    return "'" + path.string() + "'";
}

std::vector<uint8_t> Gunzip(const std::filesystem::path& path)
{
    plat::CGzFile file;
    std::vector<uint8_t> out;
    if (!file.Open(NarrowToWide(path.string()), "rb"))
    {
        return out;
    }
    uint8_t buffer[65536];
    for (;;)
    {
        const int64_t got = file.Read(buffer, sizeof buffer);
        // A return of 0 means end of file and a negative one an error; both stop the loop and keep
        // what was already read.
        if (got <= 0)
        {
            break;
        }
        out.insert(out.end(), buffer, buffer + got);
    }
    return out;
}
} // namespace compiler_test
