// The Wayland driver's connection to the compositor: its globals and the
// outputs, whose word it writes into the driver's record (window_shape.h).
// Knows nothing of the window: a change of the outputs is told through the
// callback the connection is made with. Used by the
// program's thread until the window thread starts, then by the window thread
// with the drawing lock held (see wayland_driver.cpp).
#pragma once

#include <poll.h>
#include <wayland-client.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/graphics/wayland/window_shape.h"
#include "platform/runtime/reason.h"
#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace wayland {

struct Connection;

// An output's object; what it says goes into the record under its name.
struct Output {
    Connection* connection = nullptr;  // that it belongs to
    wl_output* output = nullptr;
    std::uint32_t name = 0;  // of its global
};

// Called when an output's scale or mode is complete, or an output goes.
struct OutputsWatch {
    void (*changed)(void* data) = nullptr;
    void* data = nullptr;
};

// Part of the driver's record (wayland_driver.cpp), owned like it.
struct Connection {
    Reason name;  // WAYLAND_DISPLAY, or the socket handed over, for messages
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* wmBase = nullptr;
    // Both or neither are used: the window's exact size on an output of fractional scale.
    wp_fractional_scale_manager_v1* fractionalScaleManager = nullptr;
    wp_viewporter* viewporter = nullptr;
    bool seatWatched = false;
    std::vector<std::unique_ptr<Output>> outputs;
    OutputsWatch outputsWatch;
    // The driver's record, whose outputs the connection's listeners feed;
    // owned by the link (wayland_window.h) and guarded like it.
    Said* said = nullptr;
};

// `before`, `middle` and `after` as one text, for messages.
Reason Joined(const char* before, const Reason& middle, const char* after = "");
// Why the connection broke, for messages: with the process's own trouble
// (no descriptor left) where that is the cause.
Reason ConnectionLostReason(const Connection& connection);
// EMFILE or ENFILE where the connection failed for want of a descriptor or
// the process has none left, else 0.
int DescriptorShortage(wl_display* display);

// Connects to the compositor WAYLAND_DISPLAY names and waits for its globals
// and outputs, whose word goes into `said`; `watch` hears of their changes
// from then on. False, with the reason, when it cannot or lacks what we need.
bool Connect(Connection& connection, OutputsWatch watch, Said& said, Reason& whyNot);
void Disconnect(Connection& connection);
Output* FindOutput(Connection& connection, wl_output* output);

// Dispatches the connection's events until `done` holds (1), the time runs
// out (0) or the connection fails (-1).
template <typename Done>
int DispatchUntil(wl_display* display, Done done, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (wl_display_dispatch_pending(display) < 0)
            return -1;
        if (done())
            return 1;
        if (wl_display_flush(display) < 0 && errno != EAGAIN)
            return -1;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return 0;
        if (wl_display_prepare_read(display) != 0)
            continue;
        pollfd watched{wl_display_get_fd(display), POLLIN, 0};
        if (poll(&watched, 1, static_cast<int>(left.count())) > 0) {
            if (wl_display_read_events(display) < 0)
                return -1;
        } else {
            wl_display_cancel_read(display);
        }
    }
}

}  // namespace wayland
