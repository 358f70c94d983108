#pragma once
// The campaign: mission packs ("mpacks/<name>.txt", a display name and the missions in playing
// order), the progress kept per pack ("profile/<name>", the number of missions completed in order)
// and the pack's saved game ("profile/<name>.gsf"), with the four globals that carry the chosen pack
// and mission from the main menu to the game map.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat
{
struct WriteFailure;
} // namespace plat

/// Longest pack name, pack-file field and display name, characters.
inline constexpr size_t kMissionPackNameChars = 1023;
inline constexpr size_t kPackFieldChars = 1023;
/// Longest map path the game map is handed, characters.
inline constexpr size_t kNextMapPathChars = 259;
/// Pack files larger than this are refused, bytes.
inline constexpr size_t kMaxPackFileBytes = 1024 * 1024;
/// Progress files larger than this are refused, bytes: the game writes one number.
inline constexpr size_t kMaxPackProgressBytes = 4096;

/// Base name of the chosen pack (its file name without ".txt"); empty for none (tutorial, custom map).
extern std::wstring g_MissionPackName;
/// Index of the running mission within the pack; -1 for none.
extern int32_t g_MissionIndex;
/// Missions of the pack as counted when the mission was started; -1 for none.
extern int32_t g_MissionCount;
/// The compiled map the game map loads when it is handed "reload". Writers go through SetNextMapPath.
extern std::wstring g_NextMapPath;

/// Why a map path named by content may not be opened, as a sentence for the player; empty when it
/// may. Map paths come from mission packs, level scripts and saved games, which anyone may write: the
/// path must be relative, under "maps/", at most kNextMapPathChars characters, without a ".." part, a
/// backslash or a zero character, and with its symbolic links followed (also one that points at
/// nothing yet) it must still lie inside the game folder's maps/ (the current directory's), under a
/// path that keeps these rules.
std::wstring FindMapPathProblem(std::wstring_view path);

/// FindMapPathProblem finds nothing.
bool IsMapPathAllowed(std::wstring_view path);

/// Sets g_NextMapPath to where a path named by content leads, its symbolic links followed (under
/// maps/), so the map opened is the one checked whatever its links point at later. A path
/// FindMapPathProblem refuses is logged and leaves it as it was; the answer is then false, with the
/// reason in problem when one is given.
bool SetNextMapPath(std::wstring_view path, std::wstring* problem = nullptr);

/// Sets g_NextMapPath to a map the player picked in a file dialog: any regular file, wherever it
/// lies, named as picked (a link by its own name, not by its target). One inside the game folder is
/// taken relative to it, one outside with its full path. A path
/// that names no regular file, or one longer than kNextMapPathChars characters, is logged, leaves
/// g_NextMapPath as it was, and the answer is false with the reason in problem.
bool SetPickedMapPath(std::wstring_view chosen, std::wstring& problem);

/// What the player is told of a map that does not start: that it could not be loaded, its path, and
/// the reason when there is one.
std::wstring MapRefusalText(std::wstring_view path, const std::wstring& problem);

/// Shows MapRefusalText in the game's error box under the caption.
void ShowMapRefusal(std::wstring_view path, const std::wstring& problem, const wchar_t* caption);

/// Forgets the pack and the mission: empty pack name, index and count -1. For maps played outside a
/// pack, so that completing them neither raises a pack's progress nor overwrites its saved game.
void ClearCampaign();

/// One mission of a pack.
struct SPackMission
{
    std::wstring title;   ///< shown as it stands (not a text key)
    std::wstring mapPath; ///< compiled map, relative to the game folder
};

/// A pack file's content.
struct SMissionPack
{
    std::wstring displayName;
    std::vector<SPackMission> missions; ///< entries with a non-empty map path, in file order
};

/// Reads a pack file's bytes: the first line is the display name; then entries of two quoted strings,
/// the title and the map path, with anything but quotes around them. Entries with an empty map path
/// are skipped. CR LF reads as LF; bytes that are not UTF-8 read as Latin-1. Reading ends at the end of
/// the text, at an unfinished entry, or (logged) at a field longer than kPackFieldChars; the entry in
/// which that happens does not count.
SMissionPack ParseMissionPack(std::string_view bytes);

/// "mpacks/" + file name, read and parsed; false (nothing in out) when it cannot be read or is too large.
bool ReadMissionPack(const std::wstring& fileName, SMissionPack& out);

/// The file names of "mpacks/*.txt" (regular files, ".txt" matched case-sensitively), sorted. A name
/// that stands for no regular file (a folder, a pipe, a link to a device or to nothing) is logged with
/// what it is, and left out.
std::vector<std::wstring> ListMissionPacks();

/// The pack name of a pack file name: without its last four characters.
std::wstring PackNameFromFileName(const std::wstring& fileName);

/// "profile/" + pack name and "profile/" + pack name + ".gsf".
std::wstring GetPackProgressPath(const std::wstring& packName);
std::wstring GetPackSaveFilePath(const std::wstring& packName);

/// A progress file's value: leading white space skipped, the number ends at the first character that
/// cannot belong to it; 0 when there is no number.
int32_t ParsePackProgress(std::string_view bytes);

/// The stored progress of a pack; 0 for an empty name, a missing file or one without a number, and
/// (with a log line) for a progress file that is no regular file or larger than kMaxPackProgressBytes.
int32_t ReadPackProgress(const std::wstring& packName);

/// Raises the progress of g_MissionPackName to value; a stored value at least as high stays. Creates
/// "profile/" when missing and replaces the file through a temporary, so a failed write keeps the old
/// value. Nothing happens with an empty pack name. Answers false (logged, with the system's reason and
/// the path it stopped at in failure when given) when the progress could not be written.
bool UpdatePackProgress(int32_t value, plat::WriteFailure* failure = nullptr);

/// The map path of mission g_MissionIndex of the pack g_MissionPackName. False (and an empty path)
/// when no mission is running, the pack cannot be read, or it has no such mission.
bool GetPackMissionEntry(std::wstring& mapPath);

/// "profile/" + g_MissionPackName + ".gsf"; false (and an empty path) when no pack is chosen.
bool GetPackSavePath(std::wstring& path);
