#pragma once
// Map sources (".gmf"): the editable text form of a map that the editor saves, its undo ring keeps
// and the map compiler reads. Text of 8-bit characters (UTF-8 where it is not ASCII) in LF lines
// (CR LF read as well):
//
//   GMEF
//   <variables>
//   "key"="value"                     one line per variable, keys in byte order
//   <blocks> N
//   flags vertexCount                  four lines per block
//   material/path.mat
//   posX posY scaleX scaleY rotation
//   x0 y0  x1 y1  ...                  two spaces after every pair
//   <entities> M
//   type x y attachedCount  i0 i1 ...  two lines per entity; block indices, each with a space
//   ##key#value#...                    the encoded parameters
//
// Apart from the parameter line the text is read as whitespace-separated tokens. Floats are written
// as the shortest text that reads back to the same value, so saving and reloading never rounds.

#include "tools/editor/EditorBlock.h"
#include "tools/editor/EditorEntity.h"
#include "tools/editor/EntityDecl.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

/// Largest map source read, in bytes.
inline constexpr size_t kMaxMapSourceBytes = 64u << 20;
/// Most blocks, and most entities, a map source may hold.
inline constexpr uint32_t kMaxMapItems = 100000;
/// Longest parameter line kept, in bytes; the rest of a longer line is dropped.
inline constexpr size_t kMaxParamLineBytes = 64u << 10;
/// Longest variable key and value kept, in characters.
inline constexpr size_t kMaxVariableLength = 64;

using MapVariables = std::map<std::string, std::string>;
using EditorBlockList = std::vector<std::unique_ptr<SEditorBlock>>;
using EditorEntityList = std::vector<std::unique_ptr<SEditorEntity>>;

/// What a map source holds.
struct SMapContent
{
    MapVariables variables;
    EditorBlockList blocks;
    EditorEntityList entities;
};

/// The blocks some entity lists among its attached blocks (entity-owned blocks are no static geometry).
std::unordered_set<const SEditorBlock*> AttachedBlockSet(const EditorEntityList& entities);

/// True for a material path a map source reads back as one token: not empty, and no quote, space or
/// other whitespace in it.
bool IsMapSourceToken(std::wstring_view text);

/// A map as the map compiler reads it: its variables, blocks and entities, held elsewhere (the view
/// must not outlive them, and they must not change while it is read).
struct SMapDescription
{
    const MapVariables& variables;
    const EditorBlockList& blocks;
    const EditorEntityList& entities;
};

/// An item a map source reader left out, and the line of the file that shows why.
struct SMapSourceNote
{
    int32_t line = 0;
    std::string what;           ///< "block 3: more than 8 vertices"
    std::string undeclaredType; ///< the type of an entity left out because it is not declared; else empty
};

/// What the reader of a map source that did read left out of it, or why it did not read the file.
struct SMapReadReport
{
    std::vector<SMapSourceNote> leftOut; ///< refused blocks, entities and attachments, in file order
    /// Why the reader answered false, as its log line says ("line 1: not a map source (no GMEF)");
    /// empty when it read the file.
    std::string refusal;

    bool IsEmpty() const { return leftOut.empty(); }

    /// The type of each entity left out for an undeclared type, in file order.
    std::vector<std::string> SkippedTypes() const;
};

/// The map source text of a document. An attached block that is not in the block list is written as
/// the block count.
std::string WriteMapSource(const MapVariables& variables, const EditorBlockList& blocks,
                           const EditorEntityList& entities);

/// Reads a map source held in memory into out (which it fills from empty), typing entities by the
/// declarations (they must outlive out). False, after a log line with the name and the line (the
/// report's refusal says the same), when the text does not begin with "GMEF", is larger than
/// kMaxMapSourceBytes, has a section that does not read, or holds more than kMaxMapItems blocks or
/// entities. Items are refused one by one, each with a log line and a note in the report when one is
/// given, and the rest is read: a block of more than 8 vertices or with a number that is not finite, an
/// entity at a position that is not finite, an attached-block index out of range, repeated or naming a
/// refused block, a parameter line cut short, and an entity of an undeclared type (its note names the
/// type). A texture scale that is not a finite number other than 0 becomes 0.25. Textures are not
/// loaded.
bool ReadMapSource(std::string_view text, const std::vector<SEntityDecl>& declarations, SMapContent& out,
                   const std::string& name, SMapReadReport* report = nullptr);

/// ReadMapSource of the file at the path (relative paths through the file sources). A file that
/// cannot be read (missing, unreadable, no regular file, larger than kMaxMapSourceBytes) answers false
/// as well, with ReadEditorFile's reason as its refusal.
bool ReadMapSourceFile(const std::wstring& path, const std::vector<SEntityDecl>& declarations, SMapContent& out,
                       SMapReadReport& report);
