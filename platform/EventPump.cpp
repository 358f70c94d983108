// Fan-out of SDL's event queue to the engine's listeners.
#include "platform/EventPump.h"

#include <SDL.h>

#include <utility>
#include <vector>

namespace plat
{
namespace
{
struct Listener
{
    int id;
    EventListener fn;
};

std::vector<Listener>& Listeners()
{
    static std::vector<Listener> listeners;
    return listeners;
}

int g_nextId = 1;
} // namespace

int AddEventListener(EventListener listener)
{
    const int id = g_nextId++;
    Listeners().push_back(Listener{id, std::move(listener)});
    return id;
}

void RemoveEventListener(int id)
{
    for (auto& l : Listeners())
    {
        if (l.id == id)
        {
            // Cleared here and erased after the pump, so a listener may remove itself.
            l.fn = nullptr;
        }
    }
}

int PumpEvents()
{
    int count = 0;
    SDL_Event event;
    while (SDL_PollEvent(&event))
    {
        ++count;
        // Indexing, not iterators: a listener may add another one while we walk.
        for (size_t i = 0; i < Listeners().size(); ++i)
        {
            if (Listeners()[i].fn)
            {
                auto fn = Listeners()[i].fn;
                fn(event);
            }
        }
    }
    auto& list = Listeners();
    std::erase_if(list, [](const Listener& l) { return !l.fn; });
    return count;
}
} // namespace plat
