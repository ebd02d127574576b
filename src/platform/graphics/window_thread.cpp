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
WindowThreadSteps steps;
std::thread thread;
std::mutex stageLock;
std::condition_variable stageChanged;
Stage stage = Stage::Making;
Reason failure;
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

}  // namespace

bool StartWindowThread(const WindowThreadSteps& windowSteps, Reason& whyNot)
{
    steps = windowSteps;
    askedToEnd.store(false);
    stage = Stage::Making;
    failure.Clear();
    try {
        thread = std::thread(Run);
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
        thread.join();
        return false;
    }
    return true;
}

void StopWindowThread()
{
    if (!thread.joinable())
        return;
    askedToEnd.store(true);
    steps.wake();
    thread.join();
}

void ReportWindowShown()
{
    MoveTo(Stage::Shown);
}

bool WindowThreadAskedToEnd()
{
    return askedToEnd.load();
}
