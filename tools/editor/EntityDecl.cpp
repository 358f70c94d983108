// The declaration list "editor/edlist.ged": parsing, icons and lookup.
#include "tools/editor/EntityDecl.h"

#include "core/app/Log.h"
#include "core/render/Renderer.h"
#include "platform/StringUtil.h"
#include "tools/editor/TextTokens.h"

#include <cmath>
#include <cstring>

namespace
{
// How far the reader looks for the quote that opens a default value.
constexpr size_t kMaxQuoteScan = 1024;

// Shared failure path: empties out so that a half-read list is never kept, and prefixes the reason
// with the tokenizer's current line.
bool Fail(std::vector<SEntityDecl>& out, std::string& error, const CTextTokens& tokens, const std::string& what)
{
    out.clear();
    error = "line " + std::to_string(tokens.Line()) + ": " + what;
    return false;
}

// Reads one token as a float and rejects infinity and NaN, so a half size such as inf fails the
// parse instead of giving an unbounded symbol.
bool ReadHalfSize(CTextTokens& tokens, float& value)
{
    std::string_view token;
    return tokens.Next(token) && ParseFloatToken(token, value) && std::isfinite(value);
}
} // namespace

// Exact, case-sensitive lookup in a small table; text and float both map to the edit-box kind, and
// any other keyword falls to hidden.
int32_t EdPropKindFromName(std::string_view keyword)
{
    static constexpr struct
    {
        std::string_view keyword;
        int32_t kind;
    } kKinds[] = {
        {"text", kEdPropText},  {"text_l", kEdPropLabel}, {"xpos", kEdPropXPos},    {"ypos", kEdPropYPos},
        {"float", kEdPropText}, {"color", kEdPropColor},  {"locpath", kEdPropPath},
    };

    for (const auto& entry : kKinds)
    {
        if (entry.keyword == keyword)
        {
            return entry.kind;
        }
    }
    return kEdPropHidden;
}

SEntityDeclProp::SEntityDeclProp() = default;

SEntityDeclProp::SEntityDeclProp(std::string propName, std::string propDefault, int32_t propKind)
    : name(std::move(propName)), defaultValue(std::move(propDefault)), kind(propKind)
{
}

SEntityDeclProp::~SEntityDeclProp() = default;

// name may fill all 32 bytes without a terminator; strnlen caps the length at the array size, so
// the view never reads past it.
std::string_view SEntityDecl::Name() const
{
    return std::string_view(name, strnlen(name, sizeof name));
}

void SEntityDecl::ClearProperties()
{
    properties.clear();
}

// Layout: the GMED token, then for each declaration a name, two half sizes, an icon path or null,
// a property count, and that many properties of key, quoted default and kind keyword.
bool ParseDeclarations(std::string_view text, std::vector<SEntityDecl>& out, std::string& error)
{
    out.clear();
    CTextTokens tokens(text);
    std::string_view token;
    // Only the first four characters are compared, so any header token that begins with GMED is
    // accepted.
    if (!tokens.Next(token) || token.substr(0, 4) != "GMED")
    {
        return Fail(out, error, tokens, "the list does not begin with GMED");
    }
    while (tokens.Next(token))
    {
        // Checked before each new declaration, so exactly kMaxDeclarations entries are allowed and
        // the one after them fails the whole list.
        if (out.size() >= kMaxDeclarations)
        {
            return Fail(out, error, tokens, "more than " + std::to_string(kMaxDeclarations) + " declarations");
        }
        SEntityDecl decl;
        // Names longer than 31 characters are cut, keeping the last byte of the zeroed array as
        // the terminator.
        const std::string_view name = token.substr(0, sizeof decl.name - 1);
        // A zero byte would end the name early in Name(), so the list is refused rather than
        // holding a shortened name.
        if (name.find('\0') != std::string_view::npos)
        {
            return Fail(out, error, tokens, "a zero byte in a type name");
        }
        std::memcpy(decl.name, name.data(), name.size());
        if (!ReadHalfSize(tokens, decl.halfWidth) || !ReadHalfSize(tokens, decl.halfHeight))
        {
            return Fail(out, error, tokens, "bad half size of " + std::string(name));
        }
        if (!tokens.Next(token))
        {
            return Fail(out, error, tokens, "no icon for " + std::string(name));
        }
        if (token != "null")
        {
            decl.iconPath = NarrowToWide(token);
        }
        uint32_t count = 0;
        // A count over the limit is refused before reserve, so reserve never asks for more than
        // kMaxDeclProperties entries.
        if (!tokens.Next(token) || !ParseUnsignedToken(token, count) || count > kMaxDeclProperties)
        {
            return Fail(out, error, tokens, "bad property count of " + std::string(name));
        }
        decl.properties.reserve(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            std::string_view propName;
            std::string_view value;
            std::string_view kind;
            // SkipPast looks at most kMaxQuoteScan characters for the opening quote, so a missing
            // quote fails instead of swallowing the rest of the text; ReadUntil then takes
            // everything up to the closing quote, spaces included.
            if (!tokens.Next(propName) || !tokens.SkipPast('"', kMaxQuoteScan) || !tokens.ReadUntil('"', value) ||
                !tokens.Next(kind))
            {
                return Fail(out, error, tokens, "incomplete property of " + std::string(name));
            }
            // Parameters are stored as "#key#value#" lines: these characters would break that form.
            if (value.find_first_of("#\r\n") != std::string_view::npos || propName.find('#') != std::string_view::npos)
            {
                return Fail(out, error, tokens, "'#' or a line break in property " + std::string(propName));
            }
            // Defaults longer than kMaxDeclDefaultLength characters are cut to that length.
            decl.properties.emplace_back(std::string(propName), std::string(value.substr(0, kMaxDeclDefaultLength)),
                                         EdPropKindFromName(kind));
        }
        out.push_back(std::move(decl));
    }
    return true;
}

// Declarations that already hold an icon are skipped, so a second call only loads icons that are
// still missing.
void LoadDeclarationIcons(std::vector<SEntityDecl>& declarations)
{
    if (!g_Renderer)
    {
        return;
    }
    for (SEntityDecl& decl : declarations)
    {
        if (!decl.icon && !decl.iconPath.empty())
        {
            g_Renderer->LoadTexture(decl.iconPath, decl.icon);
        }
    }
}

// Nulls each icon pointer even without a renderer, so no declaration keeps a pointer after this.
void ReleaseDeclarationIcons(std::vector<SEntityDecl>& declarations)
{
    for (SEntityDecl& decl : declarations)
    {
        if (decl.icon && g_Renderer)
        {
            g_Renderer->ReleaseResource(decl.icon);
        }
        decl.icon = nullptr;
    }
}

// Linear search by exact name; when two declarations share a name, the earlier one wins.
const SEntityDecl* FindDeclaration(const std::vector<SEntityDecl>& declarations, std::string_view name)
{
    for (const SEntityDecl& decl : declarations)
    {
        if (decl.Name() == name)
        {
            return &decl;
        }
    }
    return nullptr;
}
