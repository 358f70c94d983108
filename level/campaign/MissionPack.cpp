// Mission packs, progress files and saved-game paths. Nothing is cached: every call reads the file
// as it stands on disk.
#include "level/campaign/MissionPack.h"

#include "core/app/FileSystem.h"
#include "core/app/Log.h"
#include "platform/File.h"
#include "platform/MessageBox.h"
#include "platform/StringUtil.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

std::wstring g_MissionPackName;
int32_t g_MissionIndex = -1;
int32_t g_MissionCount = -1;
std::wstring g_NextMapPath;

namespace
{
const std::filesystem::path kPackFolder = "mpacks";
const std::filesystem::path kProfileFolder = "profile";
const std::filesystem::path kMapFolderPath = "maps";

// Windows text mode: a CR LF pair reads as one LF.
std::string DropCrBeforeLf(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
        {
            continue;
        }
        out.push_back(bytes[i]);
    }
    return out;
}

std::wstring TooLongProblem()
{
    return L"The path is longer than " + std::to_wstring(kNextMapPathChars) + L" characters.";
}
} // namespace

namespace
{
// The rules on the text of a map path named by content; empty when it keeps them.
std::wstring FindMapPathTextProblem(std::wstring_view path)
{
    constexpr std::wstring_view kMapFolder = L"maps/";
    if (path.size() > kNextMapPathChars)
    {
        return TooLongProblem();
    }
    const std::wstring outside = L"It does not lie in the game's maps/ folder.";
    if (path.size() <= kMapFolder.size() || !path.starts_with(kMapFolder) ||
        path.find_first_of(std::wstring_view(L"\\\0", 2)) != std::wstring_view::npos)
    {
        return outside;
    }
    size_t start = 0;
    while (start <= path.size())
    {
        const size_t end = std::min(path.find(L'/', start), path.size());
        if (path.substr(start, end - start) == L"..")
        {
            return outside;
        }
        start = end + 1;
    }
    return std::wstring();
}

// Where a path leads, absolute, with every symbolic link on the way followed as opening it follows
// them: also a link whose target does not exist (yet), which weakly_canonical would keep by its own
// name. Empty when the links go round in a loop or one cannot be read.
std::filesystem::path FollowLinks(const std::filesystem::path& path)
{
    namespace fs = std::filesystem;
    constexpr int kMaxLinks = 40; // as the system counts them on an open
    std::error_code error;
    fs::path reached = path.is_absolute() ? path.root_path() : fs::current_path(error);
    if (error)
    {
        return fs::path();
    }
    // The parts still to walk, the next one at the back.
    std::vector<fs::path> ahead;
    for (auto part = path.end(); part != path.begin();)
    {
        ahead.push_back(*--part);
    }
    int links = 0;
    while (!ahead.empty())
    {
        const fs::path part = std::move(ahead.back());
        ahead.pop_back();
        if (part.empty() || part == ".")
        {
            continue;
        }
        if (part == part.root_path())
        {
            reached = part;
            continue;
        }
        if (part == "..")
        {
            reached = reached.parent_path();
            continue;
        }
        fs::path next = reached / part;
        if (!fs::is_symlink(fs::symlink_status(next, error)))
        {
            reached = std::move(next);
            continue;
        }
        const fs::path target = fs::read_symlink(next, error);
        if (error || ++links > kMaxLinks)
        {
            return fs::path();
        }
        for (auto targetPart = target.end(); targetPart != target.begin();)
        {
            ahead.push_back(*--targetPart);
        }
    }
    return reached;
}

// The map a path named by content leads to, as a path under maps/ with no symbolic link past the
// folder itself: the path the game opens, so what a link points at later cannot change what was
// checked. Empty, with the reason in problem, when the path or where it leads breaks the rules.
std::wstring ResolveMapPath(std::wstring_view path, std::wstring& problem)
{
    problem = FindMapPathTextProblem(path);
    if (!problem.empty())
    {
        return std::wstring();
    }
    const std::filesystem::path folder = FollowLinks(kMapFolderPath);
    const std::filesystem::path resolved = FollowLinks(WideToNarrow(path));
    const std::filesystem::path relative = resolved.lexically_relative(folder);
    if (folder.empty() || resolved.empty() || relative.empty() || relative == "." || *relative.begin() == "..")
    {
        problem = L"It does not lie in the game's maps/ folder.";
        return std::wstring();
    }
    // What a link led to keeps the rules of a path named by content, so that a saved game of the map
    // passes them too.
    std::wstring led = NarrowToWide((kMapFolderPath / relative).generic_string());
    problem = FindMapPathTextProblem(led);
    return problem.empty() ? led : std::wstring();
}
} // namespace

std::wstring FindMapPathProblem(std::wstring_view path)
{
    std::wstring problem;
    ResolveMapPath(path, problem);
    return problem;
}

bool IsMapPathAllowed(std::wstring_view path)
{
    return FindMapPathProblem(path).empty();
}

bool SetNextMapPath(std::wstring_view path, std::wstring* problem)
{
    std::wstring found;
    std::wstring resolved = ResolveMapPath(path, found);
    if (problem)
    {
        *problem = found;
    }
    if (!found.empty())
    {
        LogPrintf("PACK: Map path refused: %ls - %ls\n", std::wstring(path).c_str(), found.c_str());
        return false;
    }
    g_NextMapPath = std::move(resolved);
    return true;
}

bool SetPickedMapPath(std::wstring_view chosen, std::wstring& problem)
{
    std::wstring path;
    std::error_code error;
    const std::filesystem::path full(WideToNarrow(chosen));
    if (!chosen.empty() && chosen.find(L'\0') == std::wstring_view::npos &&
        std::filesystem::is_regular_file(full, error))
    {
        // Named as the player picked it, a link by its own name: relative to the game folder when it
        // lies there (the game reads its content relative to it), elsewhere by its full path.
        path = MakeGameRelativePath(
            NarrowToWide(std::filesystem::absolute(full, error).lexically_normal().generic_string()));
    }
    problem = path.empty() || error             ? L"It is not a file."
              : path.size() > kNextMapPathChars ? TooLongProblem()
                                                : std::wstring();
    if (!problem.empty())
    {
        LogPrintf("PACK: Chosen map refused: %ls - %ls\n", std::wstring(chosen).c_str(), problem.c_str());
        return false;
    }
    g_NextMapPath = std::move(path);
    return true;
}

std::wstring MapRefusalText(std::wstring_view path, const std::wstring& problem)
{
    return L"The map could not be loaded:\n" + std::wstring(path) + (problem.empty() ? L"" : L"\n" + problem);
}

void ShowMapRefusal(std::wstring_view path, const std::wstring& problem, const wchar_t* caption)
{
    plat::ShowMessageBox(MapRefusalText(path, problem), caption, plat::MessageIcon::Error);
}

void ClearCampaign()
{
    g_MissionPackName.clear();
    g_MissionIndex = -1;
    g_MissionCount = -1;
}

SMissionPack ParseMissionPack(std::string_view bytes)
{
    SMissionPack pack;
    const std::wstring text = NarrowToWide(DropCrBeforeLf(bytes));

    const size_t lineEnd = std::min(text.find(L'\n'), text.size());
    pack.displayName = text.substr(0, std::min(lineEnd, kMissionPackNameChars));

    // Each entry is four fields, each ended by a quote: what stands before the title, the title, what
    // stands between title and map path, and the map path.
    size_t at = 0;
    for (;;)
    {
        std::wstring fields[4];
        for (std::wstring& field : fields)
        {
            const size_t quote = text.find(L'"', at);
            if (quote == std::wstring::npos)
            {
                return pack;
            }
            if (quote - at > kPackFieldChars)
            {
                LogPrintf("PACK: A field of the mission pack is longer than %zu characters; reading stops\n",
                          kPackFieldChars);
                return pack;
            }
            field = text.substr(at, quote - at);
            at = quote + 1;
        }
        if (!fields[3].empty())
        {
            pack.missions.push_back({std::move(fields[1]), std::move(fields[3])});
        }
    }
}

bool ReadMissionPack(const std::wstring& fileName, SMissionPack& out)
{
    out = SMissionPack();
    const std::filesystem::path path = kPackFolder / WideToNarrow(fileName);
    const plat::FileRead read = plat::ReadFileBytes(path, kMaxPackFileBytes);
    if (read.IsRefused())
    {
        LogPrintf("PACK: %s %ls: it is not read\n", path.c_str(),
                  plat::DescribeRefusal(read, kMaxPackFileBytes, L"a mission pack").c_str());
        return false;
    }
    if (read.outcome != plat::FileRead::Outcome::Read)
    {
        LogPrintf("PACK: Can't read mission pack: %s\n", path.c_str());
        return false;
    }
    out = ParseMissionPack(read.bytes);
    return true;
}

std::vector<std::wstring> ListMissionPacks()
{
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator it(kPackFolder, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error))
    {
        const std::string name = it->path().filename().string();
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".txt") != 0)
        {
            continue;
        }
        // The kind of file a link leads to; one that leads nowhere is told as the link it is.
        std::error_code typeError;
        const std::filesystem::file_type type = it->status(typeError).type();
        if (type != std::filesystem::file_type::regular)
        {
            plat::FileRead found;
            found.outcome = plat::FileRead::Outcome::NotRegular;
            found.type =
                typeError || type == std::filesystem::file_type::not_found ? std::filesystem::file_type::symlink : type;
            LogPrintf("PACK: %s %ls: it is not listed\n", it->path().c_str(),
                      plat::DescribeRefusal(found, kMaxPackFileBytes, L"a mission pack").c_str());
            continue;
        }
        // The pack's name travels as wide text and is turned back into a file name: a name that does
        // not survive the round trip would name another file.
        if (WideToNarrow(NarrowToWide(name)) != name || name.size() - 4 > kMissionPackNameChars)
        {
            LogPrintf("PACK: Mission pack file name not usable: %s\n", name.c_str());
            continue;
        }
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    std::vector<std::wstring> out;
    out.reserve(names.size());
    for (const std::string& name : names)
    {
        out.push_back(NarrowToWide(name));
    }
    return out;
}

std::wstring PackNameFromFileName(const std::wstring& fileName)
{
    return fileName.size() >= 4 ? fileName.substr(0, fileName.size() - 4) : std::wstring();
}

std::wstring GetPackProgressPath(const std::wstring& packName)
{
    return L"profile/" + packName;
}

std::wstring GetPackSaveFilePath(const std::wstring& packName)
{
    return L"profile/" + packName + L".gsf";
}

int32_t ParsePackProgress(std::string_view bytes)
{
    return ParseInt(bytes);
}

int32_t ReadPackProgress(const std::wstring& packName)
{
    // With an empty name the path would be the folder itself.
    if (packName.empty())
    {
        return 0;
    }
    const std::string path = WideToNarrow(GetPackProgressPath(packName));
    const plat::FileRead read = plat::ReadFileBytes(path, kMaxPackProgressBytes);
    if (read.IsRefused())
    {
        LogPrintf("PACK: %s %ls: it is not read, and no mission of the pack counts as completed\n", path.c_str(),
                  plat::DescribeRefusal(read, kMaxPackProgressBytes, L"a progress file").c_str());
        return 0;
    }
    // The number is short: what follows the first few bytes cannot belong to it.
    return ParsePackProgress(std::string_view(read.bytes).substr(0, 64));
}

bool UpdatePackProgress(int32_t value, plat::WriteFailure* failure)
{
    if (g_MissionPackName.empty())
    {
        return true;
    }
    if (ReadPackProgress(g_MissionPackName) >= value)
    {
        return true;
    }
    plat::WriteFailure stopped;
    if (!std::filesystem::is_directory(kProfileFolder, stopped.reason))
    {
        std::filesystem::create_directories(kProfileFolder, stopped.reason);
        if (stopped.reason)
        {
            stopped.path = kProfileFolder;
            LogPrintf("PACK: Can't create the folder profile/: %ls\n", plat::DescribeWriteFailure(stopped).c_str());
            if (failure)
            {
                *failure = std::move(stopped);
            }
            return false;
        }
    }
    const std::string path = WideToNarrow(GetPackProgressPath(g_MissionPackName));
    if (!plat::WriteFileAtomically(path, std::to_string(value), &stopped))
    {
        LogPrintf("PACK: Can't write progress file: %s: %ls\n", path.c_str(),
                  plat::DescribeWriteFailure(stopped).c_str());
        if (failure)
        {
            *failure = std::move(stopped);
        }
        return false;
    }
    return true;
}

bool GetPackMissionEntry(std::wstring& mapPath)
{
    mapPath.clear();
    if (g_MissionIndex == -1 || g_MissionCount == -1 || g_MissionIndex < 0)
    {
        return false;
    }
    SMissionPack pack;
    if (!ReadMissionPack(g_MissionPackName + L".txt", pack))
    {
        return false;
    }
    if (static_cast<size_t>(g_MissionIndex) >= pack.missions.size())
    {
        return false;
    }
    // Whole, however long: SetNextMapPath refuses what does not fit, and the refusal is shown.
    mapPath = pack.missions[static_cast<size_t>(g_MissionIndex)].mapPath;
    return true;
}

bool GetPackSavePath(std::wstring& path)
{
    path.clear();
    if (g_MissionPackName.empty())
    {
        return false;
    }
    path = GetPackSaveFilePath(g_MissionPackName);
    return true;
}
