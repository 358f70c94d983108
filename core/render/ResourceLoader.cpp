// The loader thread over a mutex and condition variables.
#include "core/render/ResourceLoader.h"

#include "core/render/Resource.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

CResourceLoader::CResourceLoader(CRenderStateCache* stateCache, CFileSystem* fileSystem)
    : m_stateCache(stateCache), m_fileSystem(fileSystem)
{
}

// Destruction goes through Stop, so it blocks until every queued load and unload has finished
// before the thread is joined.
CResourceLoader::~CResourceLoader()
{
    Stop();
}

void CResourceLoader::Start()
{
    // A second Start while the thread runs returns here, leaving both queues and the flags as they
    // are.
    if (m_thread.joinable())
    {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The reset happens under the lock and before the thread exists, and m_running must be
        // true first so that Run's loop is entered at all.
        m_loadQueue.clear();
        m_unloadQueue.clear();
        m_signalled = false;
        m_running = true;
    }
    m_thread = std::thread([this] { Run(); });
}

void CResourceLoader::Stop()
{
    // Stop on a loader that was never started, or was already stopped, does nothing.
    if (!m_thread.joinable())
    {
        return;
    }
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Run notifies m_drained after every pass, so this wait ends only once Run has removed the
        // last entry of both queues.
        m_drained.wait(lock, [this] { return m_loadQueue.empty() && m_unloadQueue.empty(); });
        m_running = false;
        // Setting the flag lets Run's wait return; it finds empty queues, notifies m_drained, then
        // leaves its loop because m_running is false.
        m_signalled = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void CResourceLoader::QueueLoad(CResource* resource)
{
    if (!resource)
    {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        resource->m_flags |= kResourceQueuedLoad;
        m_loadQueue.push_back(resource);
        // Multiple signals before Run wakes collapse into one pass, since Run resets the flag once
        // and then empties both queues completely.
        m_signalled = true;
    }
    m_wake.notify_one();
}

void CResourceLoader::Wake()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // With both queues empty this still causes one pass, which only notifies m_drained.
        m_signalled = true;
    }
    m_wake.notify_one();
}

bool CResourceLoader::HasPending()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The answer can change as soon as the lock is released.
    return !m_loadQueue.empty() || !m_unloadQueue.empty();
}

void CResourceLoader::Run()
{
    // Below normal priority: a niceness one step above the process's (Linux threads take their own).
    const pid_t threadId = static_cast<pid_t>(syscall(SYS_gettid));
    setpriority(PRIO_PROCESS, static_cast<id_t>(threadId), getpriority(PRIO_PROCESS, 0) + 1);

    std::unique_lock<std::mutex> lock(m_mutex);
    while (m_running)
    {
        m_wake.wait(lock, [this] { return m_signalled; });
        m_signalled = false;
        // Unloads are served before loads; the lock is not held while a resource works.
        while (!m_unloadQueue.empty())
        {
            // The entry stays at the front while it works and is popped only afterwards, so
            // HasPending stays true and Stop's drain wait cannot pass mid-unload.
            CResource* resource = m_unloadQueue.front();
            lock.unlock();
            resource->Unload();
            lock.lock();
            resource->m_flags &= ~kResourceQueuedUnload;
            m_unloadQueue.pop_front();
        }
        while (!m_loadQueue.empty())
        {
            CResource* resource = m_loadQueue.front();
            lock.unlock();
            resource->Load();
            lock.lock();
            resource->m_flags &= ~kResourceQueuedLoad;
            m_loadQueue.pop_front();
        }
        // Releases a Stop blocked on the drain wait.
        m_drained.notify_all();
    }
}
