// The editor's tool windows of Select mode: the property window of the selected entity, "Block flags"
// for the selected blocks and "Entity blocks" for the blocks an entity owns.
#include "core/gui/Gui.h"
#include "core/gui/GuiCheckbox.h"
#include "core/gui/GuiPanel.h"
#include "core/gui/GuiSlider.h"
#include "tools/editor/GameEditor.h"

#include <iterator>

namespace
{
constexpr uint32_t kToolWindowFill = 0xFFD8DEE6u;
constexpr uint32_t kLabelFill = 0xFFB8C0CCu;
constexpr uint32_t kLabelFlags = 0x11; // one line, centred vertically, left-aligned

struct SFlagRow
{
    const wchar_t* label;
    uint32_t mask;
};

const SFlagRow kFlagRows[9] = {
    {L"Solid", 0x1},
    {L"Ambient only", 0x2},
    {L"Alpha blend", 0x4},
    {L"Invisible", 0x8},
    {L"Static", 0x10},
    {L"[MAT]Concrete", 0x10000},
    {L"[MAT]Metal", 0x20000},
    {L"[MAT]Flesh", 0x40000},
    {L"[MAT]Wood", 0x80000},
};
} // namespace

void CGameEditor::CreateBlockFlagsWindow()
{
    if (!g_Gui || !m_rootPanel)
    {
        return;
    }
    CGui& gui = *g_Gui;
    const GuiWidgetId id = GuiIdOf(this);
    m_blockFlagsWindow = gui.CreateWidget(kGuiTypeWindow, 96, 96, 144, 268, L"Block flags", m_rootPanel, id);
    m_blockFlagsWindow->m_fillColor = kToolWindowFill;
    m_blockFlagsWindow->m_visible = false;
    for (size_t i = 0; i < std::size(kFlagRows); ++i)
    {
        const int32_t y = 5 + 27 * static_cast<int32_t>(i);
        auto* label = static_cast<CGuiPanel*>(
            gui.CreateWidget(kGuiTypePanel, 5, y, 72, 22, kFlagRows[i].label, m_blockFlagsWindow, id));
        label->m_draggable = false;
        label->m_fillColor = kLabelFill;
        label->m_textFlags = kLabelFlags;
        m_flagLabels[i] = label;
        m_flagValues[i] = gui.CreateWidget(kGuiTypeCheckbox, 82, y, 22, 22, L"", m_blockFlagsWindow, id);
        m_flagApplies[i] = gui.CreateWidget(kGuiTypeCheckbox, 109, y, 22, 22, L"", m_blockFlagsWindow, id);
    }
}

void CGameEditor::CreateEntityBlocksWindow()
{
    if (!g_Gui || !m_rootPanel)
    {
        return;
    }
    CGui& gui = *g_Gui;
    const GuiWidgetId id = GuiIdOf(this);
    m_entityBlocksWindow = gui.CreateWidget(kGuiTypeWindow, 128, 128, 120, 160, L"Entity blocks", m_rootPanel, id);
    m_entityBlocksWindow->m_fillColor = kToolWindowFill;
    m_entityBlocksWindow->m_visible = false;
    m_entityBlocksAddButton = gui.CreateWidget(kGuiTypeButton, 5, 5, 32, 22, L"Add", m_entityBlocksWindow, id);
    m_blockIndexBox = gui.CreateWidget(kGuiTypeEditBox, 42, 5, 32, 22, L"", m_entityBlocksWindow, id);
    for (size_t i = 0; i < m_slotButtons.size(); ++i)
    {
        const auto slot = static_cast<int32_t>(i);
        m_slotButtons[i] = gui.CreateWidget(kGuiTypeButton, 5 + 37 * (slot % 2), 32 + 27 * (slot / 2), 32, 22, L"",
                                            m_entityBlocksWindow, id);
    }
}

void CGameEditor::CloseToolWindows()
{
    if (g_Gui && m_propertyList)
    {
        g_Gui->DeleteChildWidgets(m_propertyList);
    }
    m_propertyLabels.clear();
    m_propertyValues.clear();
    m_propertyEntity = nullptr;
    for (CGuiWidget* slot : m_slotButtons)
    {
        if (slot)
        {
            slot->m_caption.clear();
            slot->m_visible = false;
        }
    }
    for (CGuiWidget* window : {m_entityWindow, m_blockFlagsWindow, m_entityBlocksWindow})
    {
        if (window)
        {
            window->m_visible = false;
        }
    }
}
