// Writing and reading map sources.
#include "tools/editor/MapSource.h"

#include "core/app/Log.h"
#include "platform/StringUtil.h"
#include "tools/editor/EditorFiles.h"
#include "tools/editor/TextTokens.h"

#include <algorithm>

#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace
{
// Writes the shortest text that reads back to the same float, so a saved map reloads bit for bit;
// no separator is added.
void AppendFloat(std::string& out, float value)
{
    out += FormatShortestFloat(value);
}

// A map source not read: logged with the file's name, and the reason kept for the caller's message.
bool RefuseMap(const std::string& name, SMapReadReport* report, std::string why)
{
    // Every refusal goes through here, so the log line and report.refusal carry the same reason.
    LogPrintf("EDITOR: %s %s, map not loaded\n", name.c_str(), why.c_str());
    if (report)
    {
        report->refusal = std::move(why);
    }
    return false;
}

// The reader's state: the tokens, the name for log lines and the answer of a refused file.
class CMapReader
{
public:
    // Tokens start at offset 4, past the "GMEF" that ReadMapSource checks before building the
    // reader. The name is held by reference, so the reader must not outlive it.
    CMapReader(std::string_view text, const std::string& name, SMapReadReport* report)
        : m_tokens(text, 4), m_name(name), m_report(report)
    {
    }

    bool Refuse(const char* why)
    {
        return RefuseMap(m_name, m_report, "line " + std::to_string(m_tokens.Line()) + ": " + why);
    }

    /// An item left out: logged, and noted with the line that shows why (and the type of an entity
    /// left out for it).
    void NoteItem(int32_t line, const std::string& what, const std::string& undeclaredType = {})
    {
        LogPrintf("EDITOR: %s line %d, left out: %s\n", m_name.c_str(), line, what.c_str());
        if (m_report)
        {
            m_report->leftOut.push_back({line, what, undeclaredType});
        }
    }

    /// Sets line to the line of the token just read when the value is not finite and line is still 0.
    void MarkNotFinite(float value, int32_t& line) const
    {
        if (line == 0 && !std::isfinite(value))
        {
            line = m_tokens.Line();
        }
    }

    bool Token(std::string_view& token) { return m_tokens.Next(token); }

    bool Float(float& value)
    {
        std::string_view token;
        // False both at the end of the text and for a token that does not parse, which is then
        // already consumed.
        return m_tokens.Next(token) && ParseFloatToken(token, value);
    }

    bool Unsigned(uint32_t& value)
    {
        std::string_view token;
        return m_tokens.Next(token) && ParseUnsignedToken(token, value);
    }

    CTextTokens& Tokens() { return m_tokens; }

private:
    CTextTokens m_tokens;
    const std::string& m_name;
    SMapReadReport* m_report;
};

std::string BlockLabel(uint32_t index)
{
    return "block " + std::to_string(index);
}

std::string EntityLabel(uint32_t index, const std::string& type)
{
    return "entity " + std::to_string(index) + " (" + type + ")";
}

// "key"="value": the key up to its closing quote, the value up to the next quote or the token's end,
// each cut to kMaxVariableLength characters.
bool ParseVariable(std::string_view token, std::string& key, std::string& value)
{
    if (token.size() < 2 || token[0] != '"')
    {
        return false;
    }
    const size_t close = token.find('"', 1);
    if (close == std::string_view::npos || token.substr(close + 1, 2) != "=\"")
    {
        return false;
    }
    // For "gravity"="9.8" close is 8, so the key is the 7 characters from 1; the value starts at
    // 11, past the =", and ends at the quote found at 14, giving 9.8. A value with no closing
    // quote runs to the token's end.
    key.assign(token.substr(1, std::min(close - 1, kMaxVariableLength)));
    const size_t start = close + 3;
    const size_t end = std::min(token.find('"', start), token.size());
    value.assign(token.substr(start, std::min(end - start, kMaxVariableLength)));
    return true;
}

bool ReadBlocks(CMapReader& reader, SMapContent& out, std::vector<SEditorBlock*>& byFileIndex)
{
    uint32_t count = 0;
    if (!reader.Unsigned(count))
    {
        return reader.Refuse("no block count");
    }
    if (count > kMaxMapItems)
    {
        return reader.Refuse("too many blocks");
    }
    // One slot per block in the file, left null for a refused block, so ReadEntities can tell an
    // attachment to a refused block from one beyond the count.
    byFileIndex.assign(count, nullptr);
    for (uint32_t i = 0; i < count; ++i)
    {
        auto block = std::make_unique<SEditorBlock>();
        uint32_t vertexCount = 0;
        std::string_view material;
        float values[5] = {};
        if (!reader.Unsigned(block->flags))
        {
            return reader.Refuse("block head does not read");
        }
        // Taken after the flags, so notes about the vertex count point at the block's head line.
        const int32_t line = reader.Tokens().Line();
        if (!reader.Unsigned(vertexCount) || !reader.Token(material))
        {
            return reader.Refuse("block head does not read");
        }
        // The line of the block's first number that is not finite (a texture scale may be one: it
        // is replaced), 0 while there is none.
        int32_t notFiniteLine = 0;
        for (size_t k = 0; k < std::size(values); ++k)
        {
            if (!reader.Float(values[k]))
            {
                return reader.Refuse("texture values do not read");
            }
            // Values 2 and 3 are the texture scales, which SanitiseTextureScale replaces below
            // instead of the block being refused.
            if (k != 2 && k != 3)
            {
                reader.MarkNotFinite(values[k], notFiniteLine);
            }
        }
        // The vertices of a refused block are still read past, so the rest of the file stays in step.
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            CVec2 point;
            if (!reader.Float(point.x))
            {
                return reader.Refuse("vertices do not read");
            }
            reader.MarkNotFinite(point.x, notFiniteLine);
            if (!reader.Float(point.y))
            {
                return reader.Refuse("vertices do not read");
            }
            reader.MarkNotFinite(point.y, notFiniteLine);
            // Pairs past kMaxBlockVertices are read but not stored, so the count check below can
            // refuse the block without losing its place in the text.
            if (v < kMaxBlockVertices)
            {
                block->vertices[v] = point;
            }
        }
        // Checked only after all its numbers are read; too many vertices is tested before a
        // non-finite number, so such a block gets one note, and continue drops the unique_ptr.
        if (vertexCount > kMaxBlockVertices)
        {
            reader.NoteItem(line, BlockLabel(i) + ": more than 8 vertices");
            continue;
        }
        if (notFiniteLine != 0)
        {
            reader.NoteItem(notFiniteLine, BlockLabel(i) + ": a number that is not finite");
            continue;
        }
        block->vertexCount = vertexCount;
        block->material = NarrowToWide(material);
        block->texPosX = values[0];
        block->texPosY = values[1];
        block->texScaleX = SanitiseTextureScale(values[2]);
        block->texScaleY = SanitiseTextureScale(values[3]);
        block->texRotation = values[4];
        // Only kept blocks get a slot, so a non-null byFileIndex[i] points at a block owned by
        // out.blocks.
        byFileIndex[i] = block.get();
        out.blocks.push_back(std::move(block));
    }
    return true;
}

bool ReadEntities(CMapReader& reader, const std::vector<SEntityDecl>& declarations, SMapContent& out,
                  const std::vector<SEditorBlock*>& byFileIndex)
{
    uint32_t count = 0;
    if (!reader.Unsigned(count))
    {
        return reader.Refuse("no entity count");
    }
    if (count > kMaxMapItems)
    {
        return reader.Refuse("too many entities");
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        auto entity = std::make_unique<SEditorEntity>();
        std::string_view type;
        uint32_t attachedCount = 0;
        if (!reader.Token(type))
        {
            return reader.Refuse("entity head does not read");
        }
        // The line of the type token, used for every note about this entity's head and
        // attachments.
        const int32_t line = reader.Tokens().Line();
        int32_t notFiniteLine = 0;
        if (!reader.Float(entity->x))
        {
            return reader.Refuse("entity head does not read");
        }
        reader.MarkNotFinite(entity->x, notFiniteLine);
        if (!reader.Float(entity->y))
        {
            return reader.Refuse("entity head does not read");
        }
        reader.MarkNotFinite(entity->y, notFiniteLine);
        if (!reader.Unsigned(attachedCount))
        {
            return reader.Refuse("entity head does not read");
        }
        entity->type.assign(type);
        const std::string label = EntityLabel(i, entity->type);
        // The set is per entity, so one block may be attached to different entities, but a second
        // listing within one entity is noted and dropped.
        std::unordered_set<uint32_t> seen;
        for (uint32_t a = 0; a < attachedCount; ++a)
        {
            uint32_t index = 0;
            if (!reader.Unsigned(index))
            {
                return reader.Refuse("attached block index does not read");
            }
            // WriteMapSource writes an attached block missing from its list as the block count,
            // which lands here as out of range.
            if (index >= byFileIndex.size())
            {
                reader.NoteItem(line, label + ": its attachment to block " + std::to_string(index) +
                                          ", which does not exist");
            }
            else if (!byFileIndex[index])
            {
                reader.NoteItem(line,
                                label + ": its attachment to block " + std::to_string(index) + ", which was left out");
            }
            else if (!seen.insert(index).second)
            {
                reader.NoteItem(line, label + ": a second attachment to block " + std::to_string(index));
            }
            else
            {
                entity->attachedBlocks.push_back(byFileIndex[index]);
            }
        }
        // Drops what is left of the head line, its newline included, so the next call returns the
        // whole parameter line.
        reader.Tokens().RestOfLine();
        const int32_t paramsLine = reader.Tokens().Line();
        std::string_view params = reader.Tokens().RestOfLine();
        if (params.size() > kMaxParamLineBytes)
        {
            reader.NoteItem(paramsLine, label + ": its parameters after the first " +
                                            std::to_string(kMaxParamLineBytes) + " bytes");
            // A line of 70000 bytes keeps its first 65536 (kMaxParamLineBytes) and gets a note.
            params = params.substr(0, kMaxParamLineBytes);
        }
        // A CR LF file leaves the CR at the end of the line; it belongs to no parameter.
        if (!params.empty() && params.back() == '\r')
        {
            params.remove_suffix(1);
        }
        DecodeEntityParams(std::string(params), entity->params);
        // A line of only "##" decodes to one pair with an empty key: no parameter at all.
        entity->params.erase(std::string());
        // Refused only after the parameter line is consumed, so the next entity's head is read
        // from the right line.
        if (notFiniteLine != 0)
        {
            reader.NoteItem(notFiniteLine, label + ": a position that is not finite");
            continue;
        }
        entity->decl = FindDeclaration(declarations, entity->type);
        if (!entity->decl)
        {
            // An undeclared type is logged twice, here and by NoteItem, and its note carries the
            // type for SkippedTypes.
            LogPrintf("EDITOR: Skipping entity - type doesn't exist: %s\n", entity->type.c_str());
            reader.NoteItem(line, label + ": its type is not declared", entity->type);
            continue;
        }
        out.entities.push_back(std::move(entity));
    }
    return true;
}
} // namespace

std::vector<std::string> SMapReadReport::SkippedTypes() const
{
    std::vector<std::string> types;
    for (const SMapSourceNote& note : leftOut)
    {
        // Only notes made for an undeclared type carry a type, so other left-out items are passed
        // over.
        if (!note.undeclaredType.empty())
        {
            types.push_back(note.undeclaredType);
        }
    }
    return types;
}

std::string WriteMapSource(const MapVariables& variables, const EditorBlockList& blocks,
                           const EditorEntityList& entities)
{
    std::string out;
    // A rough guess of 160 bytes per item; the string grows past it as needed.
    out.reserve(64 + blocks.size() * 160 + entities.size() * 160);
    out += "GMEF\n<variables>\n";
    for (const auto& [key, value] : variables)
    {
        out += '"';
        out += key;
        out += "\"=\"";
        out += value;
        out += "\"\n";
    }
    out += "<blocks> " + std::to_string(blocks.size()) + '\n';
    // Built while the blocks are written, so it is complete before any entity looks up its
    // attached blocks.
    std::unordered_map<const SEditorBlock*, size_t> indexOf;
    indexOf.reserve(blocks.size());
    for (const auto& block : blocks)
    {
        // The index is the number of blocks entered so far: the third block gets 2, which the
        // reader's byFileIndex resolves back to it.
        indexOf.emplace(block.get(), indexOf.size());
        out += std::to_string(block->flags) + ' ' + std::to_string(block->vertexCount) + '\n';
        out += WideToNarrow(block->material) + '\n';
        for (const float value : {block->texPosX, block->texPosY, block->texScaleX, block->texScaleY})
        {
            AppendFloat(out, value);
            out += ' ';
        }
        AppendFloat(out, block->texRotation);
        out += '\n';
        // At most kMaxBlockVertices pairs are written, the same bound the reader stores.
        for (uint32_t i = 0; i < std::min(block->vertexCount, kMaxBlockVertices); ++i)
        {
            AppendFloat(out, block->vertices[i].x);
            out += ' ';
            AppendFloat(out, block->vertices[i].y);
            out += "  ";
        }
        out += '\n';
    }
    out += "<entities> " + std::to_string(entities.size()) + '\n';
    for (const auto& entity : entities)
    {
        out += entity->type + ' ';
        AppendFloat(out, entity->x);
        out += ' ';
        AppendFloat(out, entity->y);
        out += ' ' + std::to_string(entity->attachedBlocks.size()) + "  ";
        for (const SEditorBlock* block : entity->attachedBlocks)
        {
            const auto found = indexOf.find(block);
            out += std::to_string(found != indexOf.end() ? found->second : blocks.size()) + ' ';
        }
        out += '\n';
        out += EncodeEntityParams(entity->params) + '\n';
    }
    return out;
}

bool ReadMapSource(std::string_view text, const std::vector<SEntityDecl>& declarations, SMapContent& out,
                   const std::string& name, SMapReadReport* report)
{
    // Both are reset first, so nothing of an earlier read remains; a text refused midway leaves
    // out holding what was read before the refusal.
    out = SMapContent();
    if (report)
    {
        *report = SMapReadReport();
    }
    // The size is checked before anything else, so an oversized text is refused with no line
    // number.
    if (text.size() > kMaxMapSourceBytes)
    {
        return RefuseMap(name, report, "larger than " + std::to_string(kMaxMapSourceBytes) + " bytes");
    }
    if (text.size() < 4 || text.substr(0, 4) != "GMEF")
    {
        return RefuseMap(name, report, "line 1: not a map source (no GMEF)");
    }
    CMapReader reader(text, name, report);
    std::string_view token;
    if (!reader.Token(token) || token != "<variables>")
    {
        return reader.Refuse("no <variables>");
    }
    // Variables run until the <blocks> token; a repeated key keeps its last value, and two keys
    // equal in their first 64 characters become one.
    for (;;)
    {
        if (!reader.Token(token))
        {
            return reader.Refuse("no <blocks>");
        }
        if (token == "<blocks>")
        {
            break;
        }
        std::string key;
        std::string value;
        if (!ParseVariable(token, key, value))
        {
            return reader.Refuse("variable does not read");
        }
        out.variables[key] = value;
    }
    std::vector<SEditorBlock*> byFileIndex;
    if (!ReadBlocks(reader, out, byFileIndex))
    {
        return false;
    }
    if (!reader.Token(token) || token != "<entities>")
    {
        return reader.Refuse("no <entities>");
    }
    return ReadEntities(reader, declarations, out, byFileIndex);
}

bool ReadMapSourceFile(const std::wstring& path, const std::vector<SEntityDecl>& declarations, SMapContent& out,
                       SMapReadReport& report)
{
    std::string refusal;
    // When ReadEditorFile gives no text, out and report are reset as ReadMapSource would do and
    // its reason becomes the refusal.
    const auto text = ReadEditorFile(path, kMaxMapSourceBytes, &refusal);
    if (!text)
    {
        out = SMapContent();
        report = SMapReadReport();
        report.refusal = std::move(refusal);
        return false;
    }
    // The narrowed path names the file in every log line and refusal.
    return ReadMapSource(*text, declarations, out, WideToNarrow(path), &report);
}

std::unordered_set<const SEditorBlock*> AttachedBlockSet(const EditorEntityList& entities)
{
    std::unordered_set<const SEditorBlock*> attached;
    for (const auto& entity : entities)
    {
        // A block attached to several entities appears once.
        attached.insert(entity->attachedBlocks.begin(), entity->attachedBlocks.end());
    }
    return attached;
}

bool IsMapSourceToken(std::wstring_view text)
{
    // The characters rejected are the quote and the same six whitespace characters IsTokenSpace
    // splits on, so a path that passes reads back as one token.
    return !text.empty() && std::none_of(text.begin(), text.end(),
                                         [](wchar_t c) { return c == L'"' || c == L' ' || (c >= L'\t' && c <= L'\r'); });
}
