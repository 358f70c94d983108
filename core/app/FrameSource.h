#pragma once
// What the main loop takes from outside each frame: the time and the window's messages. The game
// uses the system clock and the main window; tests drive frames with chosen time deltas and messages.

#include "core/app/WindowMessage.h"

#include <vector>

/// The main loop's clock.
class CFrameClock
{
public:
    virtual ~CFrameClock() = default;

    /// Current time in seconds from an arbitrary start; never goes back.
    virtual double GetTimeSeconds() = 0;

    /// Waits the given number of seconds (the loop waits while the renderer cannot draw).
    virtual void Sleep(double seconds) = 0;
};

/// The steady system clock (GetTimeSeconds) with a real sleep.
class CSystemClock : public CFrameClock
{
public:
    double GetTimeSeconds() override;
    void Sleep(double seconds) override;
};

/// The main window's per-frame message flow.
class CWindowEventSource
{
public:
    virtual ~CWindowEventSource() = default;

    /// Empties the message log and fills it with the messages that arrived since the last pump.
    virtual void PumpMessages() = 0;

    /// This frame's messages in arrival order.
    virtual const std::vector<WindowMessageRecord>& GetMessageLog() const = 0;
};
