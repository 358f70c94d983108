#pragma once
// The one place that takes events from SDL's queue. Once per frame the main window pumps it; every
// event is handed, in arrival order, to each registered listener (the window's message log, the
// input service). Main thread only.

#include <SDL_events.h>

#include <functional>

namespace plat
{
using EventListener = std::function<void(const SDL_Event&)>;

/// Registers a listener and answers its id (never 0). Listeners run in registration order.
int AddEventListener(EventListener listener);

/// Removes a listener; unknown ids are ignored. Safe to call from inside a listener.
void RemoveEventListener(int id);

/// Takes every queued event (SDL_PollEvent) and hands each to all listeners. Never blocks.
/// Answers the number of events taken.
int PumpEvents();
} // namespace plat
