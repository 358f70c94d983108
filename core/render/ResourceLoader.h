#pragma once
// The resource loader thread: a load queue and an unload queue (unloads first) served by a thread
// below normal priority that sleeps until woken. Nothing in the game queues work for it; every
// load happens on the main thread, at creation or first use. A GL object can only be made on the
// main thread, so only resources whose Load makes no GL call may ever be queued.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

class CFileSystem;
class CRenderStateCache;
class CResource;

class CResourceLoader
{
public:
    CResourceLoader(CRenderStateCache* stateCache, CFileSystem* fileSystem);
    ~CResourceLoader();
    CResourceLoader(const CResourceLoader&) = delete;
    CResourceLoader& operator=(const CResourceLoader&) = delete;

    /// Starts the thread (renderer construction).
    void Start();
    /// Waits until both queues are empty, then ends the thread (renderer destruction).
    void Stop();
    /// Appends a resource to the load queue and wakes the thread.
    void QueueLoad(CResource* resource);
    /// Wakes the thread once.
    void Wake();
    /// Whether either queue holds a resource.
    bool HasPending();

    CRenderStateCache* GetStateCache() const { return m_stateCache; }
    CFileSystem* GetFileSystem() const { return m_fileSystem; }

private:
    void Run();

    std::deque<CResource*> m_loadQueue;
    std::deque<CResource*> m_unloadQueue;
    CRenderStateCache* m_stateCache = nullptr;
    CFileSystem* m_fileSystem = nullptr;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_drained;
    bool m_signalled = false; // the auto-reset wake event
    bool m_running = false;
};
