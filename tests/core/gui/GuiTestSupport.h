#pragma once
// A GUI fed by hand: a scripted window message log and the input service's virtual cursor.

#include "core/app/FrameSource.h"
#include "core/gui/Gui.h"
#include "core/input/Input.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

/// The window's message log, filled by the test before each frame.
class CScriptedMessages : public CWindowEventSource
{
public:
    void PumpMessages() override {}
    const std::vector<WindowMessageRecord>& GetMessageLog() const override { return m_log; }

    void Set(std::vector<WindowMessageRecord> log) { m_log = std::move(log); }

private:
    std::vector<WindowMessageRecord> m_log;
};

inline WindowMessageRecord Msg(uint32_t message, uintptr_t wParam = 0)
{
    WindowMessageRecord r;
    r.message = message;
    r.wParam = wParam;
    return r;
}

inline WindowMessageRecord Down()
{
    return Msg(kMsgLButtonDown);
}

inline WindowMessageRecord Up()
{
    return Msg(kMsgLButtonUp);
}

inline WindowMessageRecord Char(wchar_t c)
{
    return Msg(kMsgChar, static_cast<uintptr_t>(c));
}

class GuiTest : public ::testing::Test
{
protected:
    GuiTest() : m_input(0), m_gui(nullptr, &m_input, &m_messages) {}

    /// One frame: the cursor at (x, y), these messages, the GUI's update and layout pass. The events
    /// of earlier frames are cleared first, as the main loop's step does.
    void Frame(float x, float y, std::vector<WindowMessageRecord> log = {})
    {
        m_gui.ClearEvents();
        m_input.SetVirtualCursor({x, y});
        m_messages.Set(std::move(log));
        m_gui.Update();
        m_gui.Render();
    }

    CGuiWidget* Make(int32_t type, int32_t x, int32_t y, int32_t w, int32_t h, CGuiWidget* parent = nullptr,
                     GuiWidgetId id = 1)
    {
        return m_gui.CreateWidget(type, x, y, w, h, L"", parent, id);
    }

    CInput m_input;
    CScriptedMessages m_messages;
    CGui m_gui;
};

struct SScriptFrame
{
    float x = 0;
    float y = 0;
    std::vector<WindowMessageRecord> log;
};

// Each pump plays the next frame; when the script runs out the window is closed, which ends any
// dialog still open.
class CScriptedFrames : public CWindowEventSource
{
public:
    explicit CScriptedFrames(CInput& input) : m_input(input) {}

    void PumpMessages() override
    {
        if (m_frames.empty())
        {
            m_log = {Msg(kMsgClose)};
            return;
        }
        const SScriptFrame frame = m_frames.front();
        m_frames.pop_front();
        m_input.SetVirtualCursor({frame.x, frame.y});
        m_log = frame.log;
    }

    const std::vector<WindowMessageRecord>& GetMessageLog() const override { return m_log; }

    /// Hover, press and release at a point: three frames.
    void Click(float x, float y)
    {
        m_frames.push_back({x, y, {}});
        m_frames.push_back({x, y, {Down()}});
        m_frames.push_back({x, y, {Up()}});
    }

    void At(float x, float y, std::vector<WindowMessageRecord> log = {}) { m_frames.push_back({x, y, std::move(log)}); }

    void Type(const std::wstring& text)
    {
        std::vector<WindowMessageRecord> log;
        for (wchar_t c : text)
        {
            log.push_back(Char(c));
        }
        m_frames.push_back({0, 0, log});
    }

    bool Finished() const { return m_frames.empty(); }

private:
    CInput& m_input;
    std::deque<SScriptFrame> m_frames;
    std::vector<WindowMessageRecord> m_log;
};
