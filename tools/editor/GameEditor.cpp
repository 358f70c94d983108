// The map editor entity: start and end, the GUI, the frame logic with the Options menu and the keys,
// and the view of the map.
#include "tools/editor/GameEditor.h"

#include "core/app/FileSystem.h"
#include "core/app/GameApp.h"
#include "core/app/Log.h"
#include "core/entity/EntityManager.h"
#include "core/gui/Gui.h"
#include "core/gui/GuiButton.h"
#include "core/gui/GuiPanel.h"
#include "core/gui/GuiSlider.h"
#include "core/input/Input.h"
#include "core/render/Camera.h"
#include "core/render/Font.h"
#include "core/render/Renderer.h"
#include "core/render/ShaderResource.h"
#include "core/render/Vertices.h"
#include "level/map/LevelShaders.h"
#include "platform/Dialogs.h"
#include "platform/KeyCodes.h"
#include "platform/MessageBox.h"
#include "platform/StringUtil.h"
#include "tools/editor/EditorDraw.h"

#include <algorithm>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

// Registers the editor under the name game_editor, so the entity manager can create it by that
// name.
REGISTER_ENTITY_TYPE(CGameEditor, "game_editor");

namespace
{
constexpr const wchar_t* kCursorTexturePath = L"editor/editor_cursor.png";
constexpr const wchar_t* kCursorBumpPath = L"editor/editor_cursor_bump.png";
constexpr const wchar_t* kCursorEffectPath = L"engine/test_shader.fx";
constexpr const wchar_t* kPropertyListSkin = L"editor/editor_epsc.png";

constexpr uint32_t kBackground = 0xFF7F7F7Fu;
constexpr uint32_t kMissingIconColour = 0xFF00FF00u;
constexpr uint32_t kWorkAreaFrame = 0xFF000000u;
constexpr uint32_t kCursorTextColour = 0xFFFFFFBFu;
constexpr uint32_t kNoticeColour = 0xFFFFD24Au;
// The strip below the work area: the editor's notices, one line, its middle this far down.
constexpr float kNoticeX = 4.0f;
// The notice line sits at y 460, in the strip below the work area's bottom edge at 440.
constexpr float kNoticeY = 460.0f;
// How a level source's save tells of a name outside the game folder.
constexpr SOutsideFolderReport kLevelSourceOutside{
    "EDITOR", L"A level source", L"Save level",
    L"as the materials, textures and level script it names by their paths are found from there"};
// Behind the material previews.
constexpr uint32_t kPreviewFill = 0xFF505458u;

// The cursor quad is 32 pixels square, centred on the virtual cursor.
constexpr float kCursorHalfSize = 16.0f;
// A button draws its caption this far inside each side, pixels.
constexpr int32_t kCaptionMargin = 4;
constexpr int kShaderModelLimit = 30;

// Indexed by mode number: button i calls SetMode(i), so this order must match the mode values.
const wchar_t* const kModeNames[6] = {L"Select", L"Camera", L"VtxEdit", L"TxcEdit", L"BlockAdd", L"EntityAdd"};
// Defaults of the five texcoord boxes in the order LoadTexCoordFields fills them: position 0,0,
// scale 1,1, rotation 0.
const wchar_t* const kTexCoordDefaults[5] = {L"0", L"0", L"1", L"1", L"0"};
const wchar_t* const kTexCoordNames[5] = {L"pos X", L"pos Y", L"scale X", L"scale Y", L"rotation"};

const std::vector<plat::FileFilter> kLevelFileFilter = {{L"Game level file", L"*.gmf"}};
const std::vector<plat::FileFilter> kMapFileFilter = {{L"Game map file", L"*.gmf"}};
const std::vector<plat::FileFilter> kCompiledMapFilter = {{L"Compiled map file", L"*.gcm"}};
constexpr const wchar_t* kMapSourceExtension = L".gmf";
constexpr const wchar_t* kCompiledMapExtension = L".gcm";

// Per corner: a position, then two texture-coordinate pairs; DrawCursor fills the second pair with
// the corner's screen position.
struct SCursorVertex
{
    float x, y, z;
    float u0, v0;
    float u1, v1;
};

// Width of a line of the engine font at scale 1, pixels; 0 while the font cannot measure.
float TextWidth(const std::wstring& text)
{
    // Without a renderer, or with a font that cannot measure, the width is 0, and every fit test
    // then treats the text as fitting.
    return FontTextWidth(g_Renderer ? g_Renderer->GetDefaultFont() : nullptr, text).value_or(0.0f);
}

// The texture button: its caption is the material's path, shown broken after its '/' into as few
// lines as fit the button, and smaller when a line is still too wide.
class CMaterialButton : public CGuiButton
{
public:
    using CGuiButton::CGuiButton;

    // Splits the caption into pieces that each end at a '/', packs them greedily into lines no
    // wider than room, and swaps in the wrapped text and a smaller scale only for the base draw.
    // Both are restored afterwards, so the caption still holds the plain path that other code
    // reads.
    void Render() override
    {
        // Room is the width less 4 pixels on each side, the same margin as kCaptionMargin.
        const float room = static_cast<float>(m_width - 8);
        std::wstring shown;
        std::wstring line;
        float widest = 0.0f;
        size_t start = 0;
        while (start < m_caption.size())
        {
            size_t end = m_caption.find(L'/', start);
            end = end == std::wstring::npos ? m_caption.size() : end + 1;
            const std::wstring part = m_caption.substr(start, end - start);
            // A piece never opens a new line while the current one is empty, so a single piece
            // wider than room stays whole and is handled by scaling instead.
            if (!line.empty() && TextWidth(line + part) > room)
            {
                widest = std::max(widest, TextWidth(line));
                shown += line + L"\n";
                line.clear();
            }
            line += part;
            start = end;
        }
        widest = std::max(widest, TextWidth(line));
        shown += line;
        const std::wstring path = m_caption;
        const float scale = m_textScale;
        m_caption = shown;
        // The scale shrinks by room over the widest line: a 100-pixel line in the 72 pixels of an
        // 80-pixel button gives 0.72 of the former scale.
        if (widest > room && widest > 0.0f)
        {
            m_textScale = scale * room / widest;
        }
        CGuiButton::Render();
        m_caption = path;
        m_textScale = scale;
    }
};

// True when both paths name one file (or, where either does not exist, the same path).
bool IsSameFile(const std::wstring& a, const std::wstring& b)
{
    // equivalent reports false, with an error, when either path does not exist; both paths are
    // then made weakly canonical and compared, and an error there makes the answer false.
    const std::filesystem::path pa(WideToNarrow(a));
    const std::filesystem::path pb(WideToNarrow(b));
    std::error_code error;
    if (std::filesystem::equivalent(pa, pb, error))
    {
        return true;
    }
    const std::filesystem::path ca = std::filesystem::weakly_canonical(pa, error);
    const std::filesystem::path cb = std::filesystem::weakly_canonical(pb, error);
    return !error && ca == cb;
}

// Releases the renderer's reference if one is held and nulls the pointer either way, so a second
// call does nothing.
void ReleaseIfHeld(CResource*& resource)
{
    if (resource && g_Renderer)
    {
        g_Renderer->ReleaseResource(resource);
    }
    resource = nullptr;
}
} // namespace

// 1 when the caption fits or cannot be measured; otherwise the factor that makes it fill room
// exactly, such as 52 / 65 = 0.8 for a 65-pixel caption in 52 pixels.
float CGameEditor::FitTextScale(const std::wstring& caption, float room)
{
    const float width = TextWidth(caption);
    return width > room && width > 0.0f ? room / width : 1.0f;
}

// Width-5 fields with one decimal: world (3.14, -120) becomes "  3.1 | -120.0".
std::wstring FormatCursorPosition(const CVec2& world)
{
    char text[96];
    std::snprintf(text, sizeof text, "%5.1f | %5.1f", static_cast<double>(world.x), static_cast<double>(world.y));
    return NarrowToWide(text);
}

CGameEditor::CGameEditor()
{
    Init();
}

CGameEditor::~CGameEditor()
{
    Deinit();
}

// Declarations and light data are read first; if either fails, the app is asked to quit, but setup
// goes on so that Deinit still finds a consistent editor to release. The root panel is made before
// CreateWidgets, which returns early without it.
void CGameEditor::Init()
{
    m_showMessages = true;
    const bool declared = LoadDeclarations(m_declarations);
    const bool lights = LoadLightData();
    if (!declared || !lights)
    {
        plat::ShowMessageBox(L"Add the entity declaration list \"editor/edlist.ged\"", L"Editor Error",
                             plat::MessageIcon::Error);
        if (g_GameApp)
        {
            g_GameApp->Quit();
        }
    }

    if (g_Gui)
    {
        // The root holds the tool column and the windows; it is see-through, so the map shows under it.
        auto* root = static_cast<CGuiPanel*>(g_Gui->CreateWidget(kGuiTypePanel, 0, 0, 640, 480, L"", nullptr, GuiIdOf(this)));
        m_rootPanel = root;
        root->m_fillColor = 0;
        root->m_draggable = false;
    }
    if (g_Renderer)
    {
        g_Renderer->LoadTexture(kCursorTexturePath, m_cursorTexture);
    }

    // Centred on (320,240) with a 640 by 480 view, the same size as the virtual screen the widgets
    // are laid out on.
    m_editorCamera = SCamera();
    m_editorCamera.centreX = 320.0f;
    m_editorCamera.centreY = 240.0f;
    m_editorCamera.viewWidth = 640.0f;
    m_editorCamera.viewHeight = 480.0f;
    m_mode = kModeSelect;
    m_orderDisplayTimer = 0.0f;
    m_cornerHandle = false;
    m_edgeHandle = false;
    m_handleDirection = CVec2();
    m_dragging = false;
    m_hoveredBlock = nullptr;
    m_hoveredVertex = -1;
    m_hoveredEntity = nullptr;
    m_selectedEntity = nullptr;
    InitUndoRing();

    CreateWidgets();
    // Closing the window asks as Exit does, so that unsaved work is not lost without a word.
    if (g_GameApp)
    {
        // The handle is kept so that Deinit removes the guard before the editor, which the lambda
        // captures by pointer, is destroyed.
        m_closeGuard = g_GameApp->AddCloseGuard([this] { return AskSave(); });
    }

    if (g_Renderer)
    {
        SEffectDesc desc;
        desc.loadNow = 1;
        desc.background = 1;
        desc.path = kCursorEffectPath;
        g_Renderer->CreateResource(desc, kResourceEffect, m_cursorEffect);
        g_Renderer->LoadTexture(kCursorBumpPath, m_cursorBumpTexture);
    }
    LoadLevelShaders();
}

// Each widget is created with the editor's GUI id, so Deinit deletes them all with one
// DeleteWidgets call. Positions are in the 640 by 480 virtual screen, with the tools in the column
// right of x 540.
void CGameEditor::CreateWidgets()
{
    if (!g_Gui || !m_rootPanel)
    {
        return;
    }
    CGui& gui = *g_Gui;
    const GuiWidgetId id = GuiIdOf(this);
    CGuiWidget* root = m_rootPanel;
    // A panel that cannot be dragged, used for the previews, the property list and the texcoord
    // captions.
    auto label = [&](int32_t x, int32_t y, int32_t w, int32_t h, const wchar_t* caption, CGuiWidget* parent)
    {
        auto* panel = static_cast<CGuiPanel*>(gui.CreateWidget(kGuiTypePanel, x, y, w, h, caption, parent, id));
        panel->m_draggable = false;
        return panel;
    };

    m_optionsButton = gui.CreateWidget(kGuiTypeButton, 570, 10, 60, 20, L"Options", root, id);
    for (int i = 0; i < 6; ++i)
    {
        // The mode buttons stack down the column 18 pixels apart, from y 35.
        m_modeButtons[static_cast<size_t>(i)] =
            gui.CreateWidget(kGuiTypeButton, 570, 35 + 18 * i, 60, 18, kModeNames[i], root, id);
    }
    for (size_t i = 0; i < m_texturePreviews.size(); ++i)
    {
        // Dark until a material's texture skins them, so the two boxes show where it will appear.
        CGuiPanel* preview = label(550, 160 + 80 * static_cast<int32_t>(i), 80, 80, L"", root);
        preview->m_fillColor = kPreviewFill;
        m_texturePreviews[i] = preview;
    }
    // A CMaterialButton, so long material paths wrap; its caption doubles as the chosen material,
    // which AddRectangleBlock reads and compares with kNoTextureCaption.
    m_textureButton = gui.AttachWidget(std::make_unique<CMaterialButton>(g_Renderer, g_Input, &gui), 550, 320, 80, 60,
                                       kNoTextureCaption, root, id);
    m_gridBox = gui.CreateWidget(kGuiTypeEditBox, 550, 380, 80, 30, L"10", root, id);
    m_textureScaleBox = gui.CreateWidget(kGuiTypeEditBox, 550, 410, 80, 30, L"0.25", root, id);

    m_texCoordWindow = gui.CreateWidget(kGuiTypeWindow, 32, 32, 120, 130, L"TexCoord Edit", root, id);
    m_texCoordWindow->m_fillColor = kToolWindowFill;
    m_texCoordWindow->m_visible = false;
    for (int i = 0; i < 5; ++i)
    {
        m_texCoordBoxes[static_cast<size_t>(i)] =
            gui.CreateWidget(kGuiTypeEditBox, 0, 16 * i, 60, 16, kTexCoordDefaults[i], m_texCoordWindow, id);
    }
    m_getButton = gui.CreateWidget(kGuiTypeButton, 0, 80, 48, 30, L"Get", m_texCoordWindow, id);
    m_applyButton = gui.CreateWidget(kGuiTypeButton, 48, 80, 64, 30, L"Apply", m_texCoordWindow, id);

    m_entityWindow = gui.CreateWidget(kGuiTypeWindow, 64, 64, 200, 260, L"Entity", root, id);
    m_entityWindow->m_fillColor = kToolWindowFill;
    m_entityWindow->m_visible = false;
    m_propertyList = label(0, 0, 176, 240, L"", m_entityWindow);
    m_propertyList->OnNotify(kGuiNotifySetSkin, kPropertyListSkin);
    auto slider = std::make_unique<CGuiSlider>(g_Renderer, g_Input, &gui);
    slider->m_vertical = true;
    // The slider sits just right of the 176-pixel property list and spans its full height.
    m_propertySlider = static_cast<CGuiSlider*>(gui.AttachWidget(std::move(slider), 176, 0, 16, 240, L"", m_entityWindow, id));

    CreateBlockFlagsWindow();
    CreateEntityBlocksWindow();

    for (int i = 0; i < 5; ++i)
    {
        // Each caption sits right of its box at x 60, on the same 16-pixel row, in the order of
        // kTexCoordNames.
        CGuiPanel* name = label(60, 16 * i, 52, 16, kTexCoordNames[i], m_texCoordWindow);
        name->m_fillColor = kLabelFill;
        name->m_textFlags = 0x11;
        m_texCoordLabels[static_cast<size_t>(i)] = name;
    }

    // A caption wider than its button (a font of wider letters) is drawn smaller, never over the edge.
    std::vector<CGuiWidget*> buttons = {m_optionsButton, m_getButton, m_applyButton};
    buttons.insert(buttons.end(), m_modeButtons.begin(), m_modeButtons.end());
    for (CGuiWidget* button : buttons)
    {
        // The margin is taken from both sides: a 60-pixel button leaves 52 pixels for its caption.
        button->m_textScale = FitTextScale(button->m_caption, static_cast<float>(button->m_width - 2 * kCaptionMargin));
    }

    // Every widget starts focused; nothing takes typing until it is clicked.
    m_rootPanel->ClearFocus();
}

// The close guard goes first, so no save prompt can run during teardown; the document is cleared
// before the declaration icons its entities draw with are released, and the widget pointers below
// are nulled once the widgets are deleted.
void CGameEditor::Deinit()
{
    if (g_GameApp && m_closeGuard)
    {
        g_GameApp->RemoveCloseGuard(m_closeGuard);
    }
    m_closeGuard = 0;
    ReleaseKeptTextures();
    ReleaseLevelShaders();
    ReleaseIfHeld(m_cursorBumpTexture);
    ReleaseIfHeld(m_cursorEffect);
    ClearDocument();
    ReleaseDeclarationIcons(m_declarations);
    if (g_Gui)
    {
        g_Gui->DeleteWidgets(GuiIdOf(this));
    }
    m_rootPanel = nullptr;
    m_textureButton = nullptr;
    m_textureScaleBox = nullptr;
    m_texCoordBoxes = {};
    m_texCoordWindow = nullptr;
    m_entityWindow = nullptr;
    m_blockFlagsWindow = nullptr;
    m_entityBlocksWindow = nullptr;
    ReleaseIfHeld(m_cursorTexture);
}

// True only when the GUI reports a click on this widget; a null widget or a missing GUI gives
// false.
bool CGameEditor::Clicked(const CGuiWidget* widget) const
{
    return widget && g_Gui && g_Gui->HasEvent(kGuiEventClicked, widget);
}

// Per frame: set the camera, handle the mode buttons, keys and Options menu, then the current
// mode's input. When the menu has asked for removal, the rest of the frame is skipped, so the
// editor does no more work on its way out.
void CGameEditor::Update()
{
    if (g_Renderer)
    {
        // Up is (0,-1) here, as in Draw, so the camera is set the same way in both places.
        m_editorCamera.upX = 0.0f;
        m_editorCamera.upY = -1.0f;
        g_Renderer->SetCamera(m_editorCamera);
    }
    UpdateModeButtons();

    if (IsKeyPressed(plat::kKeyF1))
    {
        plat::ShowMessageBox(L"EDITOR help\nNothing here for now....\n", L"About");
    }
    if (IsKeyPressed(plat::kKeyS) && IsKeyHeld(plat::kKeyLeftCtrl))
    {
        SaveWithCtrlS();
    }
    if (Clicked(m_optionsButton))
    {
        HandleOptionsMenu();
        if (m_removePending)
        {
            return;
        }
    }
    if (Clicked(m_textureButton))
    {
        ChooseTexture();
    }
    // Ctrl+Z steps back and Ctrl+X steps forward through the undo ring.
    if (IsKeyHeld(plat::kKeyLeftCtrl) && IsKeyPressed(plat::kKeyZ))
    {
        StepUndo(-1);
    }
    if (IsKeyHeld(plat::kKeyLeftCtrl) && IsKeyPressed(plat::kKeyX))
    {
        StepUndo(+1);
    }
    // Counts the display time down by the frame time; it may end a little below zero, which the
    // test above treats the same as zero.
    if (m_orderDisplayTimer > 0.0f)
    {
        m_orderDisplayTimer -= g_DeltaTime;
    }
    HandleMode();
}

// Switching to another mode ends any drag in progress and resets the handles and the move flag; a
// call with the current mode only stores it again.
void CGameEditor::SetMode(int32_t mode)
{
    if (mode != m_mode)
    {
        // A drag of the old mode cannot go on in the new one; what it changed so far is one step.
        if (m_gesture != kGestureNone || m_dragging)
        {
            PushUndo();
        }
        m_dragging = false;
        m_gesture = kGestureNone;
        m_addDragButton = 0;
        m_moved = 0;
        m_cornerHandle = false;
        m_edgeHandle = false;
    }
    m_mode = mode;
}

// Clicking button i selects mode i. The texcoord window shows only in TxcEdit, and the entity,
// entity-blocks and block-flags windows are hidden in each mode but Select.
void CGameEditor::UpdateModeButtons()
{
    for (int i = 0; i < 6; ++i)
    {
        if (Clicked(m_modeButtons[static_cast<size_t>(i)]))
        {
            SetMode(i);
        }
    }
    if (m_texCoordWindow)
    {
        m_texCoordWindow->m_visible = m_mode == kModeTxcEdit;
    }
    if (m_mode != kModeSelect)
    {
        for (CGuiWidget* window : {m_entityWindow, m_entityBlocksWindow, m_blockFlagsWindow})
        {
            if (window)
            {
                window->m_visible = false;
            }
        }
    }
}

// Returns whether the map was written. Saving over the file that was opened with parts left out
// asks first, as the save cannot keep those parts; on success the document is marked saved, and on
// failure an error box names the path.
bool CGameEditor::SaveMapOrTell(const std::wstring& path)
{
    const bool overIncomplete = !m_incompleteFile.empty() && IsSameFile(path, m_incompleteFile);
    if (overIncomplete &&
        plat::ShowMessageBox(path + L"\nheld parts that were left out when it was opened. Saving over it removes "
                                    L"them from the file for good. Save anyway?",
                             L"Save level", plat::MessageIcon::Warning,
                             plat::MessageButtons::YesNo) != plat::MessageAnswer::Yes)
    {
        return false;
    }
    if (SaveMap(path))
    {
        MarkSaved();
        if (overIncomplete)
        {
            // The file no longer holds what was left out of it: neither does its compile warn of it.
            m_incompleteFile.clear();
            m_sourceLeftOut = {};
        }
        return true;
    }
    plat::ShowMessageBox(L"The level could not be saved to\n" + path, L"Save level", plat::MessageIcon::Error);
    return false;
}

// Builds one warning from two lists: parts left out while loading, with their lines, and material
// files that do not read, which are also logged. Nothing is shown when both are empty.
void CGameEditor::TellWhatTheOpenedMapLacks(const std::wstring& path)
{
    std::wstring text;
    std::vector<std::wstring> leftOut;
    for (const SMapSourceNote& note : m_loadReport.leftOut)
    {
        // An entity of an undeclared type has had its own box while the map loaded.
        if (note.undeclaredType.empty())
        {
            leftOut.push_back(L"line " + std::to_wstring(note.line) + L": " + NarrowToWide(note.what));
        }
    }
    if (!leftOut.empty())
    {
        text += L"Left out of " + path + L" (saving over it drops them for good):\n" + ListForMessage(leftOut);
    }
    const std::vector<SMissingFile> missing = MissingMaterialFiles();
    if (!missing.empty())
    {
        std::vector<std::wstring> lines;
        for (const SMissingFile& file : missing)
        {
            lines.push_back(DescribeMissingFile(file));
            LogPrintf("EDITOR: %ls\n", lines.back().c_str());
        }
        // A line break separates this section from the left-out list only when that list was
        // written.
        text += std::wstring(text.empty() ? L"" : L"\n") +
                L"Files that do not read (their blocks are drawn without them):\n" + ListForMessage(lines);
    }
    if (!text.empty())
    {
        plat::ShowMessageBox(text, L"Open level", plat::MessageIcon::Warning);
    }
}

// An empty path means the dialog was cancelled; a path for which GameFolderPath gives nothing is
// turned into an empty one, so callers treat it as a cancel.
std::wstring CGameEditor::ChooseMapSavePath() const
{
    const std::wstring path = plat::SaveFileDialog(kMapFileFilter, {kMapSourceExtension, m_currentPath});
    if (!path.empty() && GameFolderPath(path, kLevelSourceOutside).empty())
    {
        return {};
    }
    return path;
}

void CGameEditor::SaveWithCtrlS()
{
    // A map never saved asks for its new name first.
    const std::wstring path = m_currentPath.empty() ? ChooseMapSavePath() : m_currentPath;
    if (!path.empty() && SaveMapOrTell(path))
    {
        m_currentPath = path;
    }
}

void CGameEditor::HandleOptionsMenu()
{
    const int choice =
        plat::ShowPopupMenu(nullptr, {L"Open LEV File", L"Save LEV File", L"Exit to Main Menu", L"Compile map",
                                      L"Compile map with LQ lightmap", L"Compile map with LQ lightmap w/o AO"});
    // Menu index to action: 3 compiles with full lightmap and AO, 4 with the LQ lightmap and AO, 5
    // with the LQ lightmap and no AO; a dismissed menu falls to default.
    switch (choice)
    {
    case 0:
        OpenLevelFile();
        break;
    case 1:
        SaveLevelFile();
        break;
    case 2:
        ExitToMainMenu();
        break;
    case 3:
        CompileTo(false, true);
        break;
    case 4:
        CompileTo(true, true);
        break;
    case 5:
        CompileTo(true, false);
        break;
    default:
        break;
    }
}

// Nothing is opened unless AskSave agrees. After a successful load the path, load report and file
// name are recorded, the undo ring restarts from the loaded map and it is marked saved before any
// warning shows.
void CGameEditor::OpenLevelFile()
{
    if (!AskSave())
    {
        return;
    }
    const std::wstring path = plat::OpenFileDialog(kLevelFileFilter);
    if (!path.empty())
    {
        if (LoadMap(path))
        {
            m_currentPath = path;
            // m_incompleteFile names the file only when its load report holds entries, so
            // SaveMapOrTell asks before overwriting just that file.
            m_incompleteFile = m_loadReport.IsEmpty() ? std::wstring() : path;
            m_sourceLeftOut = m_loadReport;
            m_sourceFileName = std::filesystem::path(WideToNarrow(path)).filename().string();
            RestartUndoRing();
            MarkSaved();
            TellWhatTheOpenedMapLacks(path);
        }
        else
        {
            plat::ShowMessageBox(L"The level could not be read from\n" + path + L":\n" +
                                     NarrowToWide(m_loadReport.refusal),
                                 L"Open level", plat::MessageIcon::Error);
        }
    }
    // The selection is cleared whether the open succeeded, failed or was cancelled at the file
    // dialog.
    m_selectedBlocks.clear();
    m_selectedVertices.clear();
    m_hoveredBlock = nullptr;
    m_hoveredVertex = -1;
}

bool CGameEditor::SaveMapWithBackup(const std::wstring& path)
{
    if (!SaveMapOrTell(path))
    {
        return false;
    }
    // The backup is written only after the main save has succeeded.
    SaveBackup(path);
    return true;
}

// Unlike Ctrl+S, this always asks for a path, and it also writes a backup.
void CGameEditor::SaveLevelFile()
{
    const std::wstring path = ChooseMapSavePath();
    if (!path.empty() && SaveMapWithBackup(path))
    {
        m_currentPath = path;
    }
}

void CGameEditor::ExitToMainMenu()
{
    if (!AskSave())
    {
        return;
    }
    // The editor goes only when the menu it hands over to exists.
    if (g_EntityManager && g_EntityManager->Create("main_menu", nullptr))
    {
        // Set only when the main menu entity was created; Update ends the frame early when it sees
        // this.
        m_removePending = true;
    }
}

void CGameEditor::CompileTo(bool lowQuality, bool ambientOcclusion)
{
    // The compiled map path is chosen apart from the source path, with no start path given to the
    // dialog.
    const std::wstring path = plat::SaveFileDialog(kCompiledMapFilter, {kCompiledMapExtension, {}});
    if (!path.empty())
    {
        CompileMap(path, lowQuality, ambientOcclusion);
    }
}

// True means the caller may go on: nothing to save, No, or Yes followed by a successful save.
// Cancel, a cancelled path dialog or a failed save give false.
bool CGameEditor::AskSave()
{
    if (!IsModified())
    {
        return true;
    }
    switch (plat::ShowMessageBox(L"Do you want to save the data now?", L"Save level", plat::MessageIcon::Info,
                                 plat::MessageButtons::YesNoCancel))
    {
    case plat::MessageAnswer::No:
        return true;
    case plat::MessageAnswer::Yes:
    {
        // Yes always asks for a path, even when the map already has one.
        const std::wstring path = ChooseMapSavePath();
        return !path.empty() && SaveMapWithBackup(path);
    }
    default:
        return false;
    }
}

// Used when the document is replaced, so that no selection, hover, gesture, drag or handle carries
// over into the new one, and the tool windows close.
void CGameEditor::ResetEditState()
{
    ClearSelection();
    m_dragging = false;
    m_gesture = kGestureNone;
    m_cornerHandle = false;
    m_edgeHandle = false;
    CloseToolWindows();
}

void CGameEditor::OnDocumentReplaced()
{
    ResetEditState();
}

void CGameEditor::Draw()
{
    if (!g_Renderer)
    {
        return;
    }
    // The camera is set again here, as in Update, before clearing; blocks draw first, then
    // entities, then the mode overlay on top.
    m_editorCamera.upX = 0.0f;
    m_editorCamera.upY = -1.0f;
    g_Renderer->SetCamera(m_editorCamera);
    g_Renderer->Clear(kBackground);
    g_Renderer->ClearEffect();
    DrawBlocks();
    DrawEntities();
    DrawModeOverlay();
}

void CGameEditor::DrawBlocks()
{
    // Scratch vertices sized for the largest block; blocks outside 3 to kMaxBlockVertices are
    // skipped, so the array is never overrun and each fan has at least one triangle.
    STexturedVertex vertices[kMaxBlockVertices];
    for (const auto& owned : m_blocks)
    {
        const SEditorBlock& block = *owned;
        if (block.vertexCount < 3 || block.vertexCount > kMaxBlockVertices)
        {
            continue;
        }
        // Blocks out of view cost nothing; the view of a large map shows a few of them.
        const CRect bounds = block.GetBounds();
        if (!IsRectInView(m_editorCamera, bounds.x1, bounds.y1, bounds.x2, bounds.y2))
        {
            continue;
        }
        // Local copies, so a texture that fails can be dropped for this draw without changing the
        // block.
        CResource* first = block.textures.texture1;
        CResource* second = block.textures.texture2;
        for (CResource** texture : {&first, &second})
        {
            if (*texture)
            {
                (*texture)->EnsureLoaded(0);
                // A texture that cannot load is left out, as a missing material leaves both out: the
                // block is drawn untextured rather than not at all.
                if ((*texture)->HasFailed())
                {
                    *texture = nullptr;
                }
            }
        }
        // A texture still loading skips the block this frame; it shows once loading is done.
        if ((first && !first->IsLoaded()) || (second && !second->IsLoaded()))
        {
            continue;
        }
        for (uint32_t i = 0; i < block.vertexCount; ++i)
        {
            const CVec2 uv = block.VertexTexCoord(i);
            vertices[i] = {block.vertices[i].x, block.vertices[i].y, 0.0f, uv.x, uv.y};
        }
        // Both textures are bound as the material asks; without an effect only the first shows.
        if (first)
        {
            first->Bind(0);
        }
        else
        {
            g_Renderer->UnbindTexture(0);
        }
        if (second)
        {
            second->Bind(1);
        }
        else
        {
            g_Renderer->UnbindTexture(1);
        }
        // A fan of n vertices has n - 2 triangles: a four-vertex block gives 2.
        g_Renderer->DrawPrimitiveUP(kPrimitiveTriangleFan, vertices, block.vertexCount - 2, 0x11);
    }
    g_Renderer->UnbindAllTextures();
}

void CGameEditor::DrawEntities()
{
    for (const auto& owned : m_entities)
    {
        const SEditorEntity& entity = *owned;
        // Entities without a declaration have no size or symbol, so they are not drawn.
        if (!entity.decl)
        {
            continue;
        }
        const float hw = entity.decl->halfWidth;
        const float hh = entity.decl->halfHeight;
        if (!IsRectInView(m_editorCamera, entity.x - hw, entity.y - hh, entity.x + hw, entity.y + hh))
        {
            continue;
        }
        CResource* icon = entity.decl->icon;
        if (icon)
        {
            icon->EnsureLoaded(0);
        }
        if (!icon || icon->HasFailed())
        {
            // No icon, or one that cannot load: the plain symbol.
            DrawFilledQuad({entity.x, entity.y}, {hw, hh}, kMissingIconColour);
            continue;
        }
        // An icon still loading draws nothing this frame, not even the plain square.
        if (!icon->IsLoaded())
        {
            continue;
        }
        // The quad is centred on the entity with the declaration's half sizes, and its UVs span
        // the whole icon.
        const STexturedVertex quad[4] = {{entity.x - hw, entity.y - hh, 0.0f, 0.0f, 0.0f},
                                         {entity.x + hw, entity.y - hh, 0.0f, 1.0f, 0.0f},
                                         {entity.x + hw, entity.y + hh, 0.0f, 1.0f, 1.0f},
                                         {entity.x - hw, entity.y + hh, 0.0f, 0.0f, 1.0f}};
        // Cleared for each entity, so nothing a block or an earlier entity bound stays in the
        // other slots while the icon draws.
        g_Renderer->UnbindAllTextures();
        icon->Bind(0);
        g_Renderer->DrawPrimitiveUP(kPrimitiveTriangleFan, quad, 2, 0x11);
    }
    g_Renderer->UnbindAllTextures();
}

void CGameEditor::DrawOverlay()
{
    if (!g_Renderer)
    {
        return;
    }
    struct SLineVertex
    {
        float x, y, z;
        uint32_t colour;
    };
    // Three points make two segments: the work area's right edge at x 540 down to y 440, then its
    // bottom edge back to x 0.
    const SLineVertex frame[3] = {
        {540.0f, 0.0f, 0.0f, kWorkAreaFrame}, {540.0f, 440.0f, 0.0f, kWorkAreaFrame}, {0.0f, 440.0f, 0.0f, kWorkAreaFrame}};
    g_Renderer->ClearEffect();
    g_Renderer->UnbindAllTextures();
    g_Renderer->DrawPrimitiveUP(kPrimitiveLineStrip, frame, 2, 0x03);

    if (m_undoOff)
    {
        // Edits go on without steps, and the maker must know that Ctrl+Z cannot take them back.
        const std::wstring notice = L"Undo is off: its steps cannot be written to " + NarrowToWide(kUndoFolder);
        g_Renderer->DrawText(nullptr, notice, kNoticeX, kNoticeY, kNoticeColour, 1.0f);
    }

    DrawCursor();

    const CVec2 cursor = g_Input ? g_Input->GetVirtualCursor() : CVec2();
    // The text starts at the cursor; near the right or bottom edge it moves back onto the screen.
    const std::wstring text = FormatCursorPosition(CursorToWorld());
    // Clamped so the text ends at the 640-pixel right edge: a 90-pixel text with the cursor at x
    // 600 starts at 550; y is held at 472 or above the bottom.
    const float x = std::max(0.0f, std::min(cursor.x, 640.0f - TextWidth(text)));
    const float y = std::min(cursor.y + 8.0f, 472.0f);
    g_Renderer->DrawText(nullptr, text, x, y, kCursorTextColour, 1.0f);
}

void CGameEditor::DrawCursor()
{
    if (!g_Renderer)
    {
        return;
    }
    // The light parameters are set only when the effect binds and has loaded; without them the
    // quad still draws with whatever effect state is current.
    if (m_cursorEffect && m_cursorEffect->Bind(kShaderModelLimit) && m_cursorEffect->IsLoaded())
    {
        static_cast<CShaderResource*>(m_cursorEffect)->SetVector("LightParams", 320.0f, 240.0f, -50.0f, 300.0f);
    }
    for (CResource* texture : {m_cursorTexture, m_cursorBumpTexture})
    {
        if (texture)
        {
            texture->EnsureLoaded(0);
        }
    }
    // The cursor is drawn only when both textures have loaded; otherwise nothing is drawn this
    // frame.
    const bool ready = m_cursorTexture && m_cursorBumpTexture && m_cursorTexture->IsLoaded() &&
                       m_cursorBumpTexture->IsLoaded();
    if (ready)
    {
        m_cursorTexture->Bind(0);
        m_cursorBumpTexture->Bind(1);
        const CVec2 c = g_Input ? g_Input->GetVirtualCursor() : CVec2();
        const float x1 = c.x - kCursorHalfSize;
        const float x2 = c.x + kCursorHalfSize;
        const float y1 = c.y - kCursorHalfSize;
        const float y2 = c.y + kCursorHalfSize;
        // The second coordinate pair of each corner carries its screen position, alongside the 0
        // to 1 texture coordinates.
        const SCursorVertex quad[4] = {{x1, y1, 0.0f, 0.0f, 0.0f, x1, y1},
                                       {x2, y1, 0.0f, 1.0f, 0.0f, x2, y1},
                                       {x2, y2, 0.0f, 1.0f, 1.0f, x2, y2},
                                       {x1, y2, 0.0f, 0.0f, 1.0f, x1, y2}};
        g_Renderer->DrawPrimitiveUP(kPrimitiveTriangleFan, quad, 2, 0x21);
    }
    // The effect and texture slot 1 are cleared, so draws after the cursor do not inherit its
    // setup.
    g_Renderer->ClearEffect();
    g_Renderer->UnbindTexture(1);
}
