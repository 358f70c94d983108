#pragma once
// The map editor entity ("game_editor"): the document of a map with its GUI (tool column, Options
// menu, texture chooser, tool windows), the frame logic (menu, keys, undo, edit modes) and the view of
// the map with its overlay and cursor. The main menu creates it; "Exit to Main Menu" goes back.

#include "core/entity/Entity.h"
#include "core/entity/EntityType.h"
#include "core/render/Camera.h"
#include "geometry/Rect.h"
#include "geometry/Vec2.h"
#include "tools/editor/EditorDocument.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CGuiPanel;
class CGuiSlider;
class CGuiWidget;
class CResource;

/// The edit modes, in the order of the mode buttons.
enum EEditorMode : int32_t
{
    kModeSelect = 0,
    kModeCamera = 1,
    kModeVtxEdit = 2,
    kModeTxcEdit = 3,
    kModeBlockAdd = 4,
    kModeEntityAdd = 5,
};

/// The Select-mode gesture under way, from its press to its release.
enum ESelectGesture : int32_t
{
    kGestureNone = 0,
    kGestureEntityMove,
    kGestureBlockMove,
    kGestureBlockTurn,
    kGestureBlockScale,
};

/// The caption of the texture button while no material is chosen.
inline constexpr const wchar_t* kNoTextureCaption = L"<texture>";

/// The editor camera's widest view, world pixels: zooming out stops there.
inline constexpr float kMaxEditorViewWidth = 640.0f * 65536.0f;

/// The rounding of every snapped edit: v / grid rounded to the nearest whole number (halves away from
/// zero) times grid. A grid that is not a finite number above 0 does not snap (v comes back).
float SnapToGrid(float value, float grid);
/// Both components snapped.
CVec2 SnapToGrid(const CVec2& value, float grid);

/// The world position shown under the cursor: "%5.1f | %5.1f" (x, then y).
std::wstring FormatCursorPosition(const CVec2& world);

/// The direction of the edge from `from` to `to` in degrees as "%f" (0 right, 90 down the screen, 180
/// left, -90 up); a zero-length edge gives "0.000000".
std::wstring FormatEdgeAngle(const CVec2& from, const CVec2& to);

class CGameEditor : public CEntity, public CEditorDocument
{
public:
    DECLARE_ENTITY_TYPE();

    /// Runs Init: declarations, GUI, cursor and level effects. Works without the GUI and the renderer
    /// (nothing is shown or drawn then).
    CGameEditor();
    /// Runs Deinit.
    ~CGameEditor() override;

    void Init();
    void Deinit();

    /// The frame logic, once per fixed step: camera, mode buttons, F1, Ctrl+S, the Options menu, the
    /// texture button, Ctrl+Z and Ctrl+X, the block-number timer, then the current mode.
    void Update() override;
    /// The map: grey background, textured blocks, entity symbols, then the mode's overlay.
    void Draw() override;
    /// The frame of the work area, below it the notice that undo is off while its steps cannot be
    /// written, the cursor and the world position under it.
    void DrawOverlay() override;

    /// A clicked mode button sets the mode (a later button wins); the TexCoord window shows in TxcEdit
    /// only and the other tool windows only in Select.
    void UpdateModeButtons();
    /// "Save level" Yes/No/Cancel, asked only when the map changed since it was last opened or saved.
    /// Yes saves through the save dialog (with a backup); answers whether the caller may go on (no
    /// change, No, or Yes with a successful save). Exit, Open and closing the window ask it.
    bool AskSave();
    /// The lit cursor picture centred on the virtual cursor (nothing while its textures are not loaded).
    void DrawCursor();

    // Modes.

    /// The current mode's update.
    void HandleMode();
    /// The current mode's overlay, drawn after the map.
    void DrawModeOverlay();
    /// The last block that holds the world point (edges count as inside), or null.
    SEditorBlock* PickBlockAt(float x, float y) const;
    SEditorBlock* PickBlockAtCursor() const;
    /// The last entity whose symbol box holds the world point (borders included), or null.
    SEditorEntity* PickEntityAt(float x, float y) const;
    SEditorEntity* PickEntityAtCursor() const;
    /// The union of the selected blocks' bounds; kept as it was while nothing is selected.
    void UpdateSelectionBounds();
    void UpdateCameraMode();
    /// The BlockAdd and EntityAdd drag of one mouse button: a press in the work area begins it, and
    /// true at the release of that press in the work area without Left Ctrl held (the item is added).
    bool TrackAddDrag(int button);
    void UpdateBlockAddMode();
    void DrawBlockAddMode();
    void UpdateEntityAddMode();
    void DrawEntityAddMode();
    /// The texture button: a material file chosen in the game folder becomes the material of new
    /// blocks, its textures shown in the two preview boxes. False when cancelled or refused.
    bool ChooseTexture();
    /// The grid box's value (0 when it holds no number).
    float GridValue() const;

    // The selection.

    bool IsBlockSelected(const SEditorBlock* block) const;
    bool IsVertexSelected(int32_t index) const;
    /// Position of the vertex index in the selected-vertex list, -1 when absent.
    int32_t IndexOfSelectedVertex(int32_t index) const;
    /// True when exactly two vertices of the first selected block are selected and they are the two
    /// ends of one edge (0 and count - 1 included).
    bool AreSelectedVerticesAdjacent() const;
    /// The vertex bounds of all selected blocks, or 0, 0, 0, 0 with none.
    void UpdateSelectionVertexBounds();
    /// Nothing hovered or selected.
    void ClearSelection();

    // The view of the document.

    /// Adds the axis-aligned block spanning the drag corners with the texture button's material and
    /// the texture scale box's scale, asking for a material (ChooseTexture) while none is chosen; one
    /// undo step. Nothing when no material is chosen or the corners are less than 2 apart.
    void AddRectangleBlock();
    /// Asks for a declared type with a popup menu and adds an entity of it with the declared defaults
    /// at the middle of the drag corners; one undo step. "[cancel]" or no choice: nothing.
    void AddEntityFromMenu();
    /// The first selected block's texture values become the captions of the five TexCoord boxes.
    void LoadTexCoordFields();
    /// Sets the moved flag when the mouse moved in the last input update (never clears it).
    void NoteMouseMoved();
    /// The world point under the virtual cursor through the editor camera.
    CVec2 CursorToWorld() const;
    /// True when the cursor is in 0..540 x 0..440 and over none of the visible tool windows.
    bool IsCursorInWorkArea() const;
    /// The first vertex of the selected blocks within 5 screen pixels of the cursor (both axes below
    /// the tolerance), -1 when none; it does not tell which block matched. With `only`, the vertices
    /// of that block alone are searched.
    int32_t FindVertexAtCursor(const SEditorBlock* only = nullptr) const;

    // Select mode.

    /// One step of Select mode: the function keys and tool windows, picking and selecting, moving and
    /// deleting the selected entity, and reordering, deleting, moving, turning and scaling the
    /// selected blocks. Every change to the map records one undo step, at its release for a drag.
    void UpdateSelectMode();
    /// The function keys F3 to F8 and the shown tool windows, wherever the cursor is.
    void UpdateSelectToolWindows();
    /// Hover and left-click selection of an entity, or of blocks (Left Ctrl adds and takes away).
    void UpdateSelectPicking();
    /// Delete, and the press that starts moving the selected entity; its moves while held.
    void UpdateEntityGesture();
    /// Wheel reorder, Delete, the handle under the cursor, and the press that starts turning, scaling
    /// or moving the selected blocks; their shape while held.
    void UpdateBlockGesture();
    /// The release that ends the gesture, wherever the cursor is: one undo step when it changed the map.
    void UpdateSelectReleases();
    /// Sets the corner or edge handle flags and direction for the cursor over the selection bounds.
    void FindSelectionHandle(const CVec2& cursor);
    void TurnSelectionTowards(const CVec2& point);
    void ScaleSelectionTowards(const CVec2& point);
    /// The selected blocks placed with their grabbed corner at the point.
    void MoveSelectionTo(const CVec2& corner);
    /// The hovered and selected blocks and entities, block numbers, edge angles (TxcEdit) and the
    /// selection bounds with their handles, in world coordinates.
    void DrawSelectionOverlay();

    // Vertex and texture-coordinate editing.

    void UpdateVertexEditMode();
    void DrawVertexEditMode();
    void UpdateTexCoordMode();
    void DrawTexCoordMode();

    // Tool windows.

    /// The property window's rows for the entity: one per declared parameter it shows (kinds 1, 2, 3
    /// and 6), 22 pixels apart.
    void OpenEntityWindow(SEditorEntity* entity);
    /// Removes the property window's rows.
    void CloseEntityWindow();
    /// Writes the rows into the entity's parameters and records an undo step. A value holding '#', a
    /// carriage return or a line feed is refused with a message naming its row: nothing is written
    /// and the answer is false.
    bool ApplyEntityWindow();
    /// Each step while the property window shows: the file chooser of "locpath" rows and the colour
    /// chooser of colour rows.
    void UpdateEntityWindow();
    /// Builds the hidden "Block flags" window: nine rows of a label, a value box and an apply box.
    void CreateBlockFlagsWindow();
    /// The boxes from the selected blocks: a row's apply box is unchecked where they disagree.
    void SyncBlockFlagsWindow();
    /// Sets or clears each checked row's bit on every selected block; records an undo step.
    void ApplyBlockFlags();
    /// Builds the hidden "Entity blocks" window: "Add", the block index box and eight slots.
    void CreateEntityBlocksWindow();
    /// The slots from the selected entity's attached blocks (at most eight).
    void RefreshEntityBlocksWindow();
    /// Each step while "Entity blocks" shows: a clicked slot leaves the list, "Add" adds the index box.
    void UpdateEntityBlocksWindow();
    /// The selected entity's attached blocks become the shown slots' blocks; records an undo step.
    void StoreEntityBlocks();
    /// Hides the property, "Block flags" and "Entity blocks" windows and forgets what they showed.
    void CloseToolWindows();
    /// The block a slot caption names: a decimal index of the block list, else null.
    SEditorBlock* BlockOfSlotCaption(const std::wstring& caption) const;

    /// The text scale at which a caption fits `room` pixels of the engine font: 1, or less.
    static float FitTextScale(const std::wstring& caption, float room);

    /// Sets the mode as a mode button does (a drag of the old mode ends, one undo step for what it
    /// changed).
    void SetMode(int32_t mode);

    int32_t GetMode() const { return m_mode; }

    // The GUI (every widget carries the editor as its id); null without the GUI.
    CGuiPanel* m_rootPanel = nullptr;
    CGuiWidget* m_optionsButton = nullptr;
    std::array<CGuiWidget*, 6> m_modeButtons{}; ///< Select, Camera, VtxEdit, TxcEdit, BlockAdd, EntityAdd
    std::array<CGuiWidget*, 2> m_texturePreviews{};
    CGuiWidget* m_textureButton = nullptr; ///< caption: the material of new blocks
    CGuiWidget* m_gridBox = nullptr;
    CGuiWidget* m_textureScaleBox = nullptr; ///< caption: the texture scale of new blocks
    CGuiWidget* m_texCoordWindow = nullptr;
    std::array<CGuiWidget*, 5> m_texCoordBoxes{}; ///< pos X, pos Y, scale X, scale Y, rotation
    CGuiWidget* m_getButton = nullptr;
    CGuiWidget* m_applyButton = nullptr;
    std::array<CGuiWidget*, 5> m_texCoordLabels{};
    CGuiWidget* m_entityWindow = nullptr;
    CGuiWidget* m_blockFlagsWindow = nullptr;
    CGuiWidget* m_entityBlocksWindow = nullptr;
    CGuiPanel* m_propertyList = nullptr;
    CGuiSlider* m_propertySlider = nullptr;

    // The property window's rows.
    SEditorEntity* m_propertyEntity = nullptr; ///< the entity whose rows are shown
    std::vector<CGuiWidget*> m_propertyLabels;
    std::vector<CGuiWidget*> m_propertyValues;
    // The "Block flags" rows.
    std::array<CGuiWidget*, 9> m_flagLabels{};
    std::array<CGuiWidget*, 9> m_flagValues{};  ///< check boxes: the bit
    std::array<CGuiWidget*, 9> m_flagApplies{}; ///< check boxes: whether F8 writes the bit
    // The "Entity blocks" window.
    CGuiWidget* m_entityBlocksAddButton = nullptr;
    CGuiWidget* m_blockIndexBox = nullptr;
    std::array<CGuiWidget*, 8> m_slotButtons{};

    // Cursor.
    CResource* m_cursorTexture = nullptr;
    CResource* m_cursorBumpTexture = nullptr;
    CResource* m_cursorEffect = nullptr;

    // The selection: pointers into the document, dropped when it frees what they point at.
    SEditorBlock* m_hoveredBlock = nullptr;
    std::vector<SEditorBlock*> m_selectedBlocks; ///< in the order of selecting
    int32_t m_hoveredVertex = -1;
    std::vector<int32_t> m_selectedVertices; ///< vertex indices of the first selected block
    SEditorEntity* m_hoveredEntity = nullptr;
    SEditorEntity* m_selectedEntity = nullptr;
    CRect m_selectionVertexBounds; ///< min x, min y, max x, max y

    // View and mode state.
    SCamera m_editorCamera; ///< the part of the world shown
    CVec2 m_dragCornerA;    ///< world points of a BlockAdd or EntityAdd drag
    CVec2 m_dragCornerB;
    /// The mouse button whose press in the work area began the BlockAdd or EntityAdd drag, 0 none: only
    /// its release adds, and only while it is held is the rectangle drawn.
    int m_addDragButton = 0;
    uint32_t m_moved = 0;             ///< the mouse moved during the current drag
    float m_orderDisplayTimer = 0.0f; ///< seconds during which selected blocks show their numbers
    ESelectGesture m_gesture = kGestureNone;
    bool m_cornerHandle = false; ///< the cursor is (or the gesture began) over a corner handle
    bool m_edgeHandle = false;
    CVec2 m_handleDirection;
    bool m_dragging = false;
    SIntPoint m_cameraPanAnchor{0, 0}; ///< virtual cursor at the last right press in Camera mode
    CVec2 m_cameraGrabPoint;           ///< world point grabbed by the left button in Camera mode
    bool m_cameraGrabbing = false;     ///< the left button went down in Camera mode and is held
    CRect m_selectionBounds;           ///< union of the selected blocks' bounds
    CVec2 m_moveReferenceOffset;       ///< grabbed point (entity position or selection corner) - cursor
    std::vector<CVec2> m_dragOffsets;  ///< per selected block (centroid - corner) or vertex (vertex - cursor)
    CVec2 m_textureDragAnchor;         ///< cursor's world position at the last step of a texture drag

protected:
    void OnDocumentCleared() override;
    void OnBlockFreed(const SEditorBlock* block) override;
    void OnEntityFreed(const SEditorEntity* entity) override;
    /// A map was opened or an undo step loaded: nothing may point into the old document.
    void OnDocumentReplaced() override;

private:
    void CreateWidgets();
    void HandleOptionsMenu();
    /// The save dialog for the map: ".gmf" added to a name that does not end with it, and a question
    /// before replacing an existing file other than the map's own. Empty when cancelled, and when the
    /// name lies outside the game folder (a box says why).
    std::wstring ChooseMapSavePath() const;
    void SaveWithCtrlS();
    void OpenLevelFile();
    void SaveLevelFile();
    void ExitToMainMenu();
    /// A compile command: the compiled map's path from the save dialog, then the map compiler.
    void CompileTo(bool lowQuality, bool ambientOcclusion);
    /// SaveMap with a message box when it fails; the map then counts as saved. Over the file that was
    /// opened with parts left out, it asks first (anything but Yes saves nothing).
    bool SaveMapOrTell(const std::wstring& path);
    /// A save through the save dialog ("Save LEV File", Yes to the save question): SaveMapOrTell, then
    /// the map's backup beside it (SaveBackup of the same path). False when nothing was saved.
    bool SaveMapWithBackup(const std::wstring& path);
    /// What the opened map lacks: the parts its reader left out and the files its materials miss.
    void TellWhatTheOpenedMapLacks(const std::wstring& path);
    /// The selection, the hovered items and the tool windows cleared, the windows hidden.
    void ResetEditState();
    void DrawBlocks();
    void DrawEntities();
    bool Clicked(const CGuiWidget* widget) const;

    int32_t m_mode = kModeSelect;
    int m_closeGuard = 0;          ///< the application's close guard that asks AskSave; 0 none
    std::wstring m_incompleteFile; ///< the file opened with parts left out, until it is saved over
};
