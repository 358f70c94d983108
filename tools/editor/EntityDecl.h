#pragma once
// Entity declarations: the types a map may hold, each with its editor symbol (half size and icon) and
// its parameters with defaults and kinds, read from "editor/edlist.ged". The map editor places
// entities from them, its property window shows their parameters, and the map reader and the map
// compiler type the map's entities by them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CResource;

/// The declaration list, relative to the game folder.
inline constexpr const char* kDeclarationListPath = "editor/edlist.ged";

/// Limits of the declaration list: a longer list or property count refuses the file.
inline constexpr size_t kMaxDeclarations = 1024;
inline constexpr size_t kMaxDeclProperties = 256;
/// Longest default value kept (characters); the rest up to its closing quote is skipped.
inline constexpr size_t kMaxDeclDefaultLength = 1023;

/// How the property window presents a parameter.
enum EEdPropKind : int32_t
{
    kEdPropHidden = 0, ///< not shown
    kEdPropText = 1,   ///< "text" and "float": an edit box
    kEdPropLabel = 2,  ///< "text_l": a button that shows the value
    kEdPropPath = 3,   ///< "locpath": a path chosen with a file dialog
    kEdPropXPos = 4,   ///< "xpos": mirrors the entity's x position
    kEdPropYPos = 5,   ///< "ypos": mirrors the entity's y position
    kEdPropColor = 6,  ///< "color": a colour, signed decimal 0xAARRGGBB
};

/// The kind of a keyword: "text" 1, "text_l" 2, "xpos" 4, "ypos" 5, "float" 1, "color" 6,
/// "locpath" 3 (exact, case-sensitive); any other keyword 0.
int32_t EdPropKindFromName(std::string_view keyword);

/// One declared parameter.
struct SEntityDeclProp
{
    SEntityDeclProp();
    SEntityDeclProp(std::string propName, std::string propDefault, int32_t propKind);
    ~SEntityDeclProp();

    std::string name;         ///< the parameter key
    std::string defaultValue; ///< may hold spaces; never '#', CR or LF
    int32_t kind = kEdPropHidden;
};

/// One declared entity type.
struct SEntityDecl
{
    char name[32] = {};                      ///< the type name, at most 31 characters
    std::vector<SEntityDeclProp> properties; ///< in file order
    float halfWidth = 0.0f;                  ///< half size of the editor symbol, world pixels
    float halfHeight = 0.0f;
    CResource* icon = nullptr; ///< one reference held; null without one
    std::wstring iconPath;     ///< the icon texture, empty for "null"

    std::string_view Name() const;
    void ClearProperties();
};

/// Parses a declaration list held in memory into out (emptied first). False, with the reason and its
/// line in error, when the first token does not begin with "GMED" or any later token is missing or
/// does not read: a list that would load half is refused whole (out is left empty). Icons are not loaded here.
bool ParseDeclarations(std::string_view text, std::vector<SEntityDecl>& out, std::string& error);

/// Loads the icon of every declaration that names one through g_Renderer (nothing without it). A path
/// that leaves the game folder, or a file that does not load, leaves the type drawn as a plain square.
void LoadDeclarationIcons(std::vector<SEntityDecl>& declarations);

/// Gives every declaration's icon back to the renderer.
void ReleaseDeclarationIcons(std::vector<SEntityDecl>& declarations);

/// The first declaration named name, or null.
const SEntityDecl* FindDeclaration(const std::vector<SEntityDecl>& declarations, std::string_view name);
