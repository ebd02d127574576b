// The X11 driver's rules of monitors: which list to trust, where a window
// opens, which monitor holds it, and a work area cut to a monitor.
#include "platform/graphics/x11/x11_monitor_rule.h"

#include <algorithm>
#include <cstdint>

namespace {

// The area of the root that the monitors cover, each pixel counted once,
// whatever mirrors or overlaps: the rectangles cut into a grid at their edges.
std::int64_t CoveredArea(const std::vector<Monitor>& monitors)
{
    std::vector<int> xs;
    std::vector<int> ys;
    for (const Monitor& monitor : monitors) {
        xs.insert(xs.end(), {monitor.rect.x, monitor.rect.x + monitor.rect.width});
        ys.insert(ys.end(), {monitor.rect.y, monitor.rect.y + monitor.rect.height});
    }
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    std::int64_t area = 0;
    for (std::size_t i = 0; i + 1 < xs.size(); ++i)
        for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
            const RootRect cell{xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]};
            if (cell.Empty())
                continue;
            const bool covered = std::any_of(monitors.begin(), monitors.end(), [&](const Monitor& monitor) {
                return !Overlap(monitor.rect, cell).Empty();
            });
            if (covered)
                area += std::int64_t{cell.width} * cell.height;
        }
    return area;
}

// The monitors as far as they lie on the root.
std::vector<Monitor> OnRoot(const std::vector<Monitor>& monitors, const RootRect& root)
{
    std::vector<Monitor> kept;
    for (Monitor monitor : monitors) {
        monitor.rect = Overlap(monitor.rect, root);
        if (!monitor.rect.Empty())
            kept.push_back(monitor);
    }
    return kept;
}

bool Holds(const RootRect& rect, int x, int y)
{
    return x >= rect.x && y >= rect.y && x - rect.x < rect.width && y - rect.y < rect.height;
}

}  // namespace

RootRect Overlap(const RootRect& a, const RootRect& b)
{
    // In 64 bits: a published rectangle may reach far past any screen.
    const std::int64_t left = std::max<std::int64_t>(a.x, b.x);
    const std::int64_t top = std::max<std::int64_t>(a.y, b.y);
    const std::int64_t right = std::min(std::int64_t{a.x} + a.width, std::int64_t{b.x} + b.width);
    const std::int64_t bottom = std::min(std::int64_t{a.y} + a.height, std::int64_t{b.y} + b.height);
    if (right <= left || bottom <= top)
        return {};
    return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
            static_cast<int>(bottom - top)};
}

std::vector<Monitor> ScreenMonitors(const std::vector<Monitor>& randr, const std::vector<Monitor>& xinerama,
                                    const RootRect& root)
{
    std::vector<Monitor> fromRandr = OnRoot(randr, root);
    std::vector<Monitor> fromXinerama = OnRoot(xinerama, root);
    std::vector<Monitor> chosen =
        CoveredArea(fromXinerama) > CoveredArea(fromRandr) ? std::move(fromXinerama) : std::move(fromRandr);
    if (chosen.empty() && !root.Empty())
        chosen.push_back({root, true});
    if (chosen.empty())
        chosen.push_back({{0, 0, 1, 1}, true});
    return chosen;
}

int OpeningMonitor(const std::vector<Monitor>& monitors, int pointerX, int pointerY, bool pointerKnown)
{
    const int count = static_cast<int>(monitors.size());
    if (pointerKnown)
        for (int i = 0; i < count; ++i)
            if (Holds(monitors[i].rect, pointerX, pointerY))
                return i;
    for (int i = 0; i < count; ++i)
        if (monitors[i].primary)
            return i;
    return 0;
}

int MonitorHolding(const std::vector<Monitor>& monitors, const RootRect& window)
{
    int holding = -1;
    std::int64_t most = 0;
    for (int i = 0; i < static_cast<int>(monitors.size()); ++i) {
        const RootRect shared = Overlap(monitors[i].rect, window);
        const std::int64_t area = shared.Empty() ? 0 : std::int64_t{shared.width} * shared.height;
        if (area > most) {
            most = area;
            holding = i;
        }
    }
    return holding;
}

RootRect WorkAreaOn(const RootRect& monitor, const RootRect& workArea)
{
    const RootRect on = Overlap(monitor, workArea);
    return on.Empty() ? monitor : on;
}
