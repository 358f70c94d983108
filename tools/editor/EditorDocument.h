#pragma once
// The map editor's document: the blocks, entities and variables of one map, the entity declarations
// that type them, the map file and its backups, and the undo ring. The editor entity derives from it
// and keeps the view (widgets, camera, selection, drags), told through the On... calls when items it
// may point at are freed; the tests use the document on its own,
// without a window or a renderer (textures then stay unloaded, and texture coordinates come from the
// image headers).

#include "geometry/Rect.h"
#include "geometry/Vec2.h"
#include "tools/editor/BlockTextures.h"
#include "tools/editor/EditorBlock.h"
#include "tools/editor/EditorEntity.h"
#include "tools/editor/EntityDecl.h"
#include "tools/editor/MapSource.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

class CResource;

/// The folder of the undo steps, relative to the game folder.
inline constexpr const char* kUndoFolder = "editor/undo/";
/// Undo steps kept besides the current one.
inline constexpr int32_t kUndoCapacity = 1000;

/// Lines listed in a message box, each on a line of its own: at most 12, then how many more there are
/// (the log has them all).
std::wstring ListForMessage(const std::vector<std::wstring>& lines);

class CEditorDocument
{
public:
    CEditorDocument();
    /// Frees the document and gives back the textures and icons still held.
    virtual ~CEditorDocument();
    CEditorDocument(const CEditorDocument&) = delete;
    CEditorDocument& operator=(const CEditorDocument&) = delete;

    // Document operations.

    /// Empties the variables, frees every block (giving its textures back) and every entity
    /// (OnDocumentCleared first).
    void ClearDocument();
    /// Frees the block and removes it from the block list, keeping the order of the others; it also
    /// leaves every attached-block list (OnBlockFreed first). A block not in the list: nothing.
    void DeleteBlock(SEditorBlock* block);
    /// Frees the entity and removes it from the entity list (OnEntityFreed first); no undo step is
    /// recorded. An entity not in the list: nothing.
    void DeleteEntity(SEditorEntity* entity);
    /// Swaps the block with its next (later) or previous neighbour in the draw order; nothing when it
    /// is already last (or first) or not in the list.
    void MoveBlockInOrder(SEditorBlock* block, bool later);
    /// Moves every block of the group one place later (or earlier) in the draw order, past one block
    /// outside the group: adjacent blocks of the group move together, and a block at the end (or
    /// start), with the group's blocks next to it, stays.
    void MoveBlocksInOrder(const std::vector<SEditorBlock*>& group, bool later);
    /// Adds the axis-aligned block spanning the two corners (world pixels) with the material and the
    /// texture scale (an unusable scale becomes the default), and records an undo step. Nothing, and
    /// false, when the corners are less than 2 apart or the material would not read back from a map
    /// source (logged).
    bool AddRectangleBlock(const CVec2& cornerA, const CVec2& cornerB, const std::wstring& material,
                           float textureScale);
    /// Adds an entity of the declaration (one of m_declarations) with its declared defaults at the
    /// position, and records an undo step.
    void AddDeclaredEntity(const SEntityDecl& decl, const CVec2& position);

    /// The block's position in the block list (its number in the map file), -1 when absent or null.
    int32_t IndexOfBlock(const SEditorBlock* block) const;
    /// True when some entity lists the block among its attached blocks (entity-owned blocks are no
    /// static geometry).
    bool IsBlockAttached(const SEditorBlock* block) const;

    // Compiling.

    /// The document as the map compiler reads it.
    SMapDescription Map() const { return {m_variables, m_blocks, m_entities}; }

    /// Compiles the document into a compiled map at the path: a low-quality lightmap has half the
    /// resolution, and ambient occlusion darkens corners. With the GUI the compile runs on a worker
    /// while a progress panel is shown (nothing else runs meanwhile); a compile that wrote nothing
    /// is shown in a message box, and one that wrote with warnings (m_sourceLeftOut's first) lists
    /// them in one. True when the file was written.
    bool CompileMap(const std::wstring& path, bool lowQuality, bool ambientOcclusion);

    // Textures held for the editor's lifetime.

    /// Adds one reference to the resource and keeps it, unless it is kept already.
    void KeepTexture(CResource* resource);
    /// KeepTexture for both textures of every block.
    void KeepBlockTextures();
    /// Gives every kept texture back.
    void ReleaseKeptTextures();

    // Declarations.

    /// Fills the declarations from "editor/edlist.ged" (and loads their icons when a renderer exists).
    /// False, with a log line, when the file cannot be read or does not parse: the list is then empty.
    /// Entities already in the document are re-typed by name; those whose type is gone are freed.
    bool LoadDeclarations(std::vector<SEntityDecl>& declarations);
    /// Reads "editor/lightdata.gld" into g_LightDataNames; false when the file cannot be read.
    bool LoadLightData();

    // Files.

    /// Writes the document as a map source (through "<path>.tmp", so a failed write keeps the old
    /// file). False, with a log line, when it cannot be written.
    bool SaveMap(const std::wstring& path);
    /// Replaces the document by the map source at the path (relative paths through the file sources).
    /// A missing, oversized or malformed file keeps the current document and answers false, and
    /// m_loadReport's refusal says why. On success the views are told (OnDocumentCleared,
    /// OnDocumentReplaced), with a renderer the blocks' textures are loaded, and m_loadReport says what
    /// the reader left out of the file.
    bool LoadMap(const std::wstring& path);
    /// The document as map source text, as SaveMap writes it.
    std::string DocumentText() const;
    /// The document as it is now counts as saved (after opening or saving it).
    void MarkSaved();
    /// True when the document differs from what was last opened or saved, or, before either, from
    /// the empty map the editor starts with.
    bool IsModified() const;
    /// The files the blocks' materials need that do not read, each once, in block order.
    std::vector<SMissingFile> MissingMaterialFiles();
    /// SaveMap under the backup name of the path (BackupPathFor, local time now).
    bool SaveBackup(const std::wstring& path);
    /// The backup name: the path up to its last '.' after the last '/' (the whole path without one),
    /// then the time as "-%y-%m-%d-%H-%M-%S.gmf.bku"; at most 259 characters.
    static std::wstring BackupPathFor(const std::wstring& path, const std::tm& localTime);

    // Undo ring: step i is a map source under "editor/undo/"; index is the step shown.

    /// The editor's start: makes "editor/undo/", count 0, index 0, and writes the document as step 0.
    void InitUndoRing();
    /// Opening a map: count 0, index -1, forgets the steps of this run, then PushUndo (step 0).
    void RestartUndoRing();
    /// Records the document as the next step (dropping the oldest when the ring is full); the steps
    /// after the current one, which redo could reach, are dropped. A document equal to the current step
    /// records nothing. A step that cannot be written is logged and not counted, and undo is off
    /// (m_undoOff) until a step is written again.
    void PushUndo();
    /// Drops the oldest step of a full ring (the steps move down by one).
    void ShiftUndoRing();
    /// Moves the index by step (-1 undo, +1 redo) within the steps written in this run and loads that
    /// step as LoadMap does. Nothing when the index would not change.
    void StepUndo(int32_t step);
    /// The file of step i.
    std::wstring UndoStepPath(int32_t step) const;

    // Document (the declarations are filled once, before entities exist).
    std::vector<SEntityDecl> m_declarations;
    EditorBlockList m_blocks;    ///< draw order; a block's position is its number in the map file
    EditorEntityList m_entities; ///< creation order
    std::wstring m_currentPath;  ///< the map file last opened or saved through the menu
    std::string m_savedText;     ///< the document as last opened or saved, as map source text
    SMapReadReport m_loadReport; ///< what the last LoadMap left out of its file, or why it read none
    MapVariables m_variables;    ///< loaded, kept and saved as they are
    /// What the reader left out of the map source opened from the menu, and that file's name: each
    /// compile warns of them, as map_compile of the file does, until the file is saved over.
    SMapReadReport m_sourceLeftOut;
    std::string m_sourceFileName;

    std::vector<CResource*> m_keptTextures; ///< one reference held on each

    // Undo ring.
    int32_t m_undoCapacity = kUndoCapacity;
    int32_t m_undoCount = 0;
    int32_t m_undoIndex = 0;
    int32_t m_undoTop = -1;                    ///< the highest step written in this run, -1 before any
    int32_t m_undoFirstFile = 0;               ///< file number of step 0: the ring turns instead of renaming files
    std::optional<std::string> m_undoStepText; ///< the document as the current step holds it
    bool m_undoOff = false;                    ///< the last step could not be written: edits are not recorded

    bool m_showMessages = false;       ///< message boxes for skipped entity types (the editor sets it)
    CBlockTextureCache m_textureCache; ///< material texture sizes, read once per material
    int m_compileThreads = 0;          ///< lightmap baker threads of CompileMap; 0 one per core

protected:
    /// Called before ClearDocument frees every item: views drop what points into the document.
    virtual void OnDocumentCleared() {}

    /// Called before the block is freed: views drop what points at it.
    virtual void OnBlockFreed(const SEditorBlock* /*block*/) {}

    /// Called before the entity is freed (deleted, or its type no longer declared).
    virtual void OnEntityFreed(const SEditorEntity* /*entity*/) {}

    /// Called after the document was replaced (a map loaded or an undo step), for views of it.
    virtual void OnDocumentReplaced() {}

private:
    bool WriteMapText(const std::wstring& path, const std::string& text);
    void LoadBlockTextures();
};
