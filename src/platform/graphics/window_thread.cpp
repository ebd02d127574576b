// The window thread's life: start, made or failed, shown, asked to end, joined.
#include "platform/graphics/window_thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace {

// How long a made window may take to be shown before the program goes on.
constexpr std::chrono::seconds ShownTimeout{5};

enum class Stage { Making, Made, Shown, Failed };

// Owner: the program's thread, which starts and joins the thread. `stage`
// and `failure` are written by the window thread and read by the program's
// thread, both under `stageLock`; `steps` is set before the thread starts.
// Nothing here has a destructor that runs at exit: a process can end by a way
// that runs the exit table after the system ended the window thread (Windows'
// ExitProcess), where a joinable std::thread would call std::terminate and a
// condition variable or a free could wait on a lock the ended thread held.
// What has a destructor lives on the heap and is never destroyed there.
WindowThreadSteps steps;
std::thread* thread = nullptr;  // null when no thread runs
std::mutex& stageLock = *new std::mutex;
std::condition_variable& stageChanged = *new std::condition_variable;
Stage stage = Stage::Making;
Reason& failure = *new Reason;
std::atomic<bool> askedToEnd{false};  // set by the program's thread, read by the window thread

void MoveTo(Stage next, const Reason& why = Reason())
{
    std::lock_guard<std::mutex> lock(stageLock);
    // A window shown before its maker returned stays shown.
    if (next == Stage::Made && stage == Stage::Shown)
        return;
    stage = next;
    failure = why;
    stageChanged.notify_all();
}

void Run()
{
    Reason whyNot;
    if (!steps.makeWindow(whyNot)) {
        MoveTo(Stage::Failed, whyNot);
        return;
    }
    MoveTo(Stage::Made);
    steps.serveWindow();
}

void Join()
{
    thread->join();
    delete thread;
    thread = nullptr;
}

}  // namespace

bool StartWindowThread(const WindowThreadSteps& windowSteps, Reason& whyNot)
{
    steps = windowSteps;
    askedToEnd.store(false);
    stage = Stage::Making;
    failure.Clear();
    try {
        thread = new std::thread(Run);
    } catch (const std::system_error& error) {
        // A task limit or too little address space for another stack.
        whyNot = "cannot start the window thread: ";
        whyNot.Append(error.code().message().c_str());
        return false;
    } catch (const std::bad_alloc&) {
        whyNot = "cannot start the window thread: out of memory";
        return false;
    }
    Stage reached;
    {
        std::unique_lock<std::mutex> lock(stageLock);
        stageChanged.wait(lock, [] { return stage != Stage::Making; });
        stageChanged.wait_for(lock, ShownTimeout, [] { return stage != Stage::Made; });
        reached = stage;
        whyNot = failure;
    }
    if (reached == Stage::Failed) {
        Join();
        return false;
    }
    return true;
}

void StopWindowThread()
{
    if (thread == nullptr)
        return;
    askedToEnd.store(true);
    steps.wake();
    Join();
}

void ReportWindowShown()
{
    MoveTo(Stage::Shown);
}

bool WindowThreadAskedToEnd()
{
    return askedToEnd.load();
}
