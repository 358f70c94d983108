// The command-line map compiler: compiles a map source into a compiled map without a window, the
// same way the editor's "Compile map" does, and prints its progress by tens of percent.
//
//   map_compile <game folder> <in.gmf> <out.gcm> [--lq] [--no-ao] [--threads N] [--log file]
//
// The game folder holds the declarations (editor/) and the materials and textures the map names. The
// exit code is 0 only when the compiled map was written. Each missing file, each unknown weapon and
// each part of the map left out is a warning line on stderr; warnings keep the exit code 0, and the
// last line of a written map counts them (also when there are none).
#include "core/app/FileSystem.h"
#include "core/app/Log.h"
#include "geometry/GeometryLog.h"
#include "platform/File.h"
#include "platform/StringUtil.h"
#include "tools/compiler/MapCompileJob.h"
#include "tools/editor/BlockTextures.h"
#include "tools/editor/EditorFiles.h"
#include "tools/editor/EntityDecl.h"
#include "tools/editor/LightData.h"
#include "tools/editor/MapSource.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

namespace
{
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kMaxThreads = 256;

// The entity declarations and the light names of the game folder; false when either cannot be read.
bool ReadDeclarationsAndLights(std::vector<SEntityDecl>& declarations)
{
    const auto list = ReadEditorFile(NarrowToWide(kDeclarationListPath), kMaxMapSourceBytes);
    std::string error;
    if (!list || !ParseDeclarations(*list, declarations, error))
    {
        LogPrintf("MC: %s %s, declarations not loaded\n", kDeclarationListPath, error.c_str());
        return false;
    }
    const auto lights = ReadEditorFile(NarrowToWide(kLightDataPath), kMaxMapSourceBytes);
    if (!lights)
    {
        return false;
    }
    ParseLightData(*lights);
    return true;
}

void PrintWarning(const std::string& text)
{
    std::fprintf(stderr, "map_compile: warning: %s\n", text.c_str());
}

// The map source with its blocks' texture sizes, as the editor opens it, and what the reader left out
// (or why it read nothing).
bool ReadMap(const std::filesystem::path& input, const std::vector<SEntityDecl>& declarations, SMapContent& map,
             CBlockTextureCache& textureCache, SMapReadReport& report)
{
    if (!ReadMapSourceFile(NarrowToWide(input.string()), declarations, map, report))
    {
        return false;
    }
    for (const auto& block : map.blocks)
    {
        block->LoadMaterial(textureCache);
    }
    return true;
}

struct SOptions
{
    std::filesystem::path gameFolder;
    std::filesystem::path input;
    std::filesystem::path output;
    std::filesystem::path log;
    SCompileSettings settings;
};

void PrintUsage()
{
    std::fprintf(stderr,
                 "usage: map_compile <game folder> <in.gmf> <out.gcm> [--lq] [--no-ao] [--threads N] [--log file]\n");
}

bool ParseThreads(const char* text, int& out)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 1 || value > kMaxThreads)
    {
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

bool ParseOptions(int argc, char** argv, SOptions& options)
{
    int positional = 0;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--lq")
        {
            options.settings.lowQuality = true;
        }
        else if (arg == "--no-ao")
        {
            options.settings.ambientOcclusion = false;
        }
        else if (arg == "--threads" && i + 1 < argc)
        {
            if (!ParseThreads(argv[++i], options.settings.threads))
            {
                std::fprintf(stderr, "map_compile: --threads takes a number from 1 to %d\n", kMaxThreads);
                return false;
            }
        }
        else if (arg == "--log" && i + 1 < argc)
        {
            options.log = argv[++i];
        }
        else if (arg.starts_with("--") || positional == 3)
        {
            std::fprintf(stderr, "map_compile: unexpected argument '%s'\n", arg.c_str());
            return false;
        }
        else
        {
            std::filesystem::path* slots[] = {&options.gameFolder, &options.input, &options.output};
            *slots[positional++] = arg;
        }
    }
    if (positional != 3)
    {
        return false;
    }
    // Paths given on the command line mean the caller's folder; the compile runs in the game folder.
    std::error_code error;
    options.input = std::filesystem::absolute(options.input, error);
    options.output = std::filesystem::absolute(options.output, error);
    if (!options.log.empty())
    {
        options.log = std::filesystem::absolute(options.log, error);
    }
    return !error;
}

// The --log file made new, as the game makes its log. The name is the caller's, not the compiler's own:
// what stands there and is no regular file (a link, a pipe, a device, a folder) is left as it is and
// refused, rather than removed, followed or waited on. Null, said on stderr, when there is no log.
std::FILE* CreateLog(const std::filesystem::path& path)
{
    std::error_code error;
    const std::filesystem::file_type type = std::filesystem::symlink_status(path, error).type();
    if (!error && type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::regular)
    {
        plat::FileRead found;
        found.outcome = plat::FileRead::Outcome::NotRegular;
        found.type = type;
        std::fprintf(stderr, "map_compile: cannot write the log %s: it %ls\n", path.c_str(),
                     plat::DescribeRefusal(found, 0, L"a log file").c_str());
        return nullptr;
    }
    std::FILE* log = plat::CreateNewFile(path).release();
    if (!log)
    {
        std::fprintf(stderr, "map_compile: cannot write the log %s: %s\n", path.c_str(), std::strerror(errno));
    }
    return log;
}

// Prints every ten percent passed since the last call.
void PrintTens(int percent, int& printed)
{
    while (printed + 10 <= percent)
    {
        printed += 10;
        std::printf("%d%%\n", printed);
    }
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv)
{
    SOptions options;
    if (!ParseOptions(argc, argv, options))
    {
        PrintUsage();
        return kExitUsage;
    }
    std::error_code error;
    std::filesystem::current_path(options.gameFolder, error);
    if (error)
    {
        std::fprintf(stderr, "map_compile: cannot enter the game folder %s: %s\n", options.gameFolder.c_str(),
                     error.message().c_str());
        return kExitFailed;
    }
    if (!options.log.empty())
    {
        g_LogFile = CreateLog(options.log);
        if (!g_LogFile)
        {
            return kExitFailed;
        }
    }
    SetGeometryLog(&LogPrintf);
    const char* logHint = options.log.empty() ? " (--log names a file for the details)" : "";

    int exitCode = kExitFailed;
    {
        CFileSystem files;
        files.AddSource(std::make_unique<CDiskFileSource>());
        g_FileSystem = &files;
        std::vector<SEntityDecl> declarations;
        SMapContent map;
        SMapReadReport leftOut;
        CBlockTextureCache textureCache;
        if (!ReadDeclarationsAndLights(declarations))
        {
            std::fprintf(stderr, "map_compile: the game folder lacks readable %s and %s%s\n", kDeclarationListPath,
                         kLightDataPath, logHint);
        }
        else if (!ReadMap(options.input, declarations, map, textureCache, leftOut))
        {
            std::fprintf(stderr, "map_compile: cannot read the map source %s: %s\n", options.input.c_str(),
                         leftOut.refusal.c_str());
        }
        else
        {
            const std::wstring output = NarrowToWide(options.output.string());
            CMapCompileJob job({map.variables, map.blocks, map.entities}, textureCache, output, options.settings,
                               leftOut, options.input.filename().string());
            std::future<ECompileResult> outcome = std::async(std::launch::async, [&job] { return job.Run(); });
            int printed = 0;
            while (outcome.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
            {
                PrintTens(job.Progress().Percent(), printed);
            }
            const ECompileResult result = outcome.get();
            if (result == ECompileResult::Written)
            {
                PrintTens(100, printed);
                exitCode = 0;
            }
            const std::vector<std::string>& warnings = job.Warnings();
            for (const std::string& warning : warnings)
            {
                PrintWarning(warning);
            }
            if (result == ECompileResult::Written)
            {
                std::fprintf(stderr, "map_compile: %s written with %zu warning%s\n", options.output.filename().c_str(),
                             warnings.size(), warnings.size() == 1 ? "" : "s");
            }
            else
            {
                std::fprintf(stderr, "map_compile: %s%s\n", WideToNarrow(CompileFailureText(result, output)).c_str(),
                             logHint);
            }
        }
        g_FileSystem = nullptr;
    }
    SetGeometryLog(nullptr);
    LogClose();
    return exitCode;
}
