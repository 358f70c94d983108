#pragma once
// Shared pieces of the compiler tests: a document with light declarations, block and entity
// builders, a compile into memory, and the run log of a test.

#include "level/map/MapData.h"
#include "tools/compiler/MapCompiler.h"
#include "tools/editor/EditorDocument.h"

#include <filesystem>

class CFileSystem;
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace compiler_test
{
/// A document typed by the declarations "light_ambient", "light", "light_dir", "thing" and "player",
/// with the light data of the game's editor (g_LightDataNames is set by the constructor).
class CTestMap : public CEditorDocument
{
public:
    CTestMap();

    /// Appends a block with the vertices and flags (no material).
    SEditorBlock* Block(std::initializer_list<CVec2> vertices, uint32_t flags = 0);
    /// Appends an axis-aligned block (clockwise on the screen).
    SEditorBlock* Box(const CRect& rect, uint32_t flags = 0);
    /// Appends an entity of a declared type with its defaults, then the given parameters.
    SEditorEntity* Entity(const char* type, std::initializer_list<std::pair<const char*, std::string>> params = {},
                          std::initializer_list<SEditorBlock*> blocks = {});
    /// A point or directional light ("light" or "light_dir").
    SEditorEntity* Light(const char* type, CVec2 position, float radius, uint32_t colour, const char* name = "",
                         float size = 16.0f, CVec2 direction = {0.0f, 0.0f});
};

/// A finished compile in memory.
struct SCompiled
{
    std::unique_ptr<CMapCompiler> compiler;
    SMapData data;
    bool laidOut = false;
};

/// Runs the compiler's steps on the document (quality and occlusion as asked) into memory; the data
/// of a compile that laid out is checked against ValidateMapData (a failure fails the test). Without
/// `bakeLights` the lightmap holds only the ambient fill (for tests of everything else, quicker).
std::unique_ptr<SCompiled> CompileToMemory(CEditorDocument& document, bool lowQuality = false,
                                           bool ambientOcclusion = true, int threads = 1, bool bakeLights = true);

/// Runs the compile up to the clipping.
std::unique_ptr<CMapCompiler> GatherAndClip(CEditorDocument& document, bool clip = true);

/// Area of a polygon list (shoelace, world pixels squared).
float ListArea(const CPolygonList& polygons);

/// The test's run log: opened in the current folder, read back and closed.
class CLogCapture
{
public:
    CLogCapture();
    ~CLogCapture();
    /// Everything logged so far.
    std::string Text() const;
};

/// tests/fixtures/compiler/.
std::filesystem::path CompilerFixtures();

/// The fixtures' game folder as the current folder, with the file sources over it, for the life of
/// the object.
class CFixtureFolder
{
public:
    CFixtureFolder();
    ~CFixtureFolder();
    CFixtureFolder(const CFixtureFolder&) = delete;
    CFixtureFolder& operator=(const CFixtureFolder&) = delete;

    /// Opens a fixture map in the document as the editor does (declarations, light data, map).
    static void Open(CEditorDocument& document, const std::wstring& map);

private:
    std::filesystem::path m_previous;
    std::unique_ptr<CFileSystem> m_files;
};

/// What a run of the command-line compiler printed (stdout and stderr together) and its exit code.
struct SRun
{
    int exitCode = -1;
    std::string output;
};

/// Runs the program (the command-line compiler's path) with the arguments through the shell.
SRun RunCompiler(const std::string& program, const std::string& arguments);

/// The path in single quotes, for a shell command.
std::string Quoted(const std::filesystem::path& path);

/// The decompressed content of a gzip file; empty when it does not read.
std::vector<uint8_t> Gunzip(const std::filesystem::path& path);
} // namespace compiler_test
