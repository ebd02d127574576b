// The Wayland window's shape from what the compositor has said: the scale
// that wins, the monitor the core hears of, and sizes that never outgrow the
// output.
#include "platform/graphics/wayland/window_shape.h"

#include <algorithm>
#include <cstdint>

#include "platform/graphics/wayland/fractional_scale.h"
#include "platform/graphics/wayland/window_lengths.h"

namespace wayland {

namespace {

// The drawing area when no output tells a mode.
constexpr int FallbackWidth = 640;
constexpr int FallbackHeight = 480;

OutputSaid* Find(Said& said, std::uint32_t name)
{
    for (auto& output : said.outputs)
        if (output.name == name)
            return &output;
    return nullptr;
}

bool HasMode(const OutputSaid& output)
{
    return output.modeWidth > 0 && output.modeHeight > 0;
}

// The whole scale the buffer is drawn at without a viewport: the compositor's
// preferred one where it tells it, else the largest among the outputs the
// window is on, or among all before it is on any, so that none enlarges it.
// The compositor's preferred fractional scale, where it offers viewports too
// and has told one; else 0.
std::uint32_t PreferredFraction(const Said& said)
{
    return said.fractionalOffered ? said.preferredScale : 0;
}

int WholeScale(const Said& said)
{
    if (said.preferredBufferScale > 0)
        return said.preferredBufferScale;
    // A preferred scale that is whole needs no viewport: the buffer scale says it.
    const std::uint32_t preferred = PreferredFraction(said);
    if (preferred != 0 && preferred % FractionalScaleDenominator == 0)
        return static_cast<int>(preferred / FractionalScaleDenominator);
    const bool onAny = std::any_of(said.outputs.begin(), said.outputs.end(),
                                   [](const OutputSaid& output) { return output.entered; });
    int largest = 1;
    for (const auto& output : said.outputs)
        if (output.entered || !onAny)
            largest = std::max(largest, output.scale);
    return largest;
}

// At the compositor's preferred fractional scale through a viewport, where it
// offers both and has told one that is not whole; else at the whole scale
// through the buffer scale, as a compositor that offers no viewports sees it.
bool DrawnThroughViewport(const Said& said)
{
    const std::uint32_t preferred = PreferredFraction(said);
    return preferred != 0 && preferred % FractionalScaleDenominator != 0;
}

std::uint32_t Scale120(const Said& said)
{
    if (DrawnThroughViewport(said))
        return said.preferredScale;
    return static_cast<std::uint32_t>(WholeScale(said)) * FractionalScaleDenominator;
}

// The largest side any output has, in its own pixels: no logical length of a
// window exceeds it, whatever the scales (all at least 1). 0 where no output tells a mode.
int LargestModeSide(const Said& said, bool across)
{
    int largest = 0;
    for (const auto& output : said.outputs)
        if (HasMode(output))
            largest = std::max(largest, (across != output.sideways) ? output.modeWidth : output.modeHeight);
    return largest;
}

// One side of the window, in logical pixels. A side the configure gives a
// placed window is taken as it is (mutter checks it for a maximised one),
// held only to what no output and no buffer can exceed. Any other side is a
// wish: the configure's suggestion, else the core's (the room where the core
// has none yet), within the output less the decorations and within the bounds.
int Side(int given, bool placed, int wantedPhysical, int monitorPhysical, int largestMode, int decoration,
         int bound, std::uint32_t scale120)
{
    if (given > 0 && placed) {
        const int length = BoundedLogicalLength(given, MaxBufferSide, scale120);
        return largestMode > 0 ? std::min(length, largestMode) : length;
    }
    int room = BoundedLogicalLength(INT32_MAX, monitorPhysical, scale120) - decoration;
    if (bound > 0)
        room = std::min(room, bound - decoration);
    int wish = room;
    if (given > 0)
        wish = given;
    else if (wantedPhysical > 0)
        wish = LogicalLength(wantedPhysical, scale120);
    return std::clamp(wish, 1, std::max(room, 1));
}

}  // namespace

void OutputAnnounced(Said& said, std::uint32_t name)
{
    if (Find(said, name) == nullptr)
        said.outputs.push_back({name});
}

void OutputGone(Said& said, std::uint32_t name)
{
    said.outputs.erase(std::remove_if(said.outputs.begin(), said.outputs.end(),
                                      [name](const OutputSaid& output) { return output.name == name; }),
                       said.outputs.end());
}

void OutputScaleTold(Said& said, std::uint32_t name, std::int32_t factor)
{
    if (OutputSaid* output = Find(said, name))
        output->scale = BoundedOutputScale(factor);
}

void OutputModeTold(Said& said, std::uint32_t name, bool current, std::int32_t width, std::int32_t height)
{
    OutputSaid* output = Find(said, name);
    if (output == nullptr || !current)
        return;
    output->modeWidth = std::max(width, 0);
    output->modeHeight = std::max(height, 0);
}

void OutputTransformTold(Said& said, std::uint32_t name, bool sideways)
{
    if (OutputSaid* output = Find(said, name))
        output->sideways = sideways;
}

void SurfaceEntered(Said& said, std::uint32_t name, bool entered)
{
    if (OutputSaid* output = Find(said, name))
        output->entered = entered;
}

void PreferredScaleTold(Said& said, std::uint32_t told)
{
    const std::uint32_t scale = BoundedFractionalScale(told);
    if (scale != 0)
        said.preferredScale = scale;
}

void PreferredBufferScaleTold(Said& said, std::int32_t told)
{
    said.preferredBufferScale = BoundedOutputScale(told);
}

void Configured(Said& said, const ConfigureSaid& configure)
{
    said.configure = configure;
    said.configure.width = std::max(configure.width, 0);
    said.configure.height = std::max(configure.height, 0);
}

void DecorationsMeasured(Said& said, int left, int top)
{
    said.decorationLeft = std::clamp(left, 0, MaxBufferSide);
    said.decorationTop = std::clamp(top, 0, MaxBufferSide);
}

void ForgetWindow(Said& said)
{
    std::vector<OutputSaid> outputs = std::move(said.outputs);
    for (auto& output : outputs)
        output.entered = false;
    said = Said();
    said.outputs = std::move(outputs);
}

ScreenRoom MonitorOf(const Said& said)
{
    const OutputSaid* on = nullptr;
    for (const auto& output : said.outputs) {
        if (!HasMode(output))
            continue;
        // Of the outputs it is on, the one whose scale it is drawn at.
        if (on == nullptr || (output.entered && (!on->entered || output.scale > on->scale)))
            on = &output;
    }
    ScreenRoom monitor;
    monitor.maximised = true;
    monitor.desktopScale = static_cast<double>(Scale120(said)) / FractionalScaleDenominator;
    if (on != nullptr) {
        // A mode is in physical pixels already; Wayland tells no work area,
        // which the maximised window's configure brings instead.
        monitor.width = BoundedRoomLength(on->sideways ? on->modeHeight : on->modeWidth, 1, 0);
        monitor.height = BoundedRoomLength(on->sideways ? on->modeWidth : on->modeHeight, 1, 0);
    } else {
        monitor.width = FallbackWidth;
        monitor.height = FallbackHeight;
    }
    monitor.screenWidth = monitor.width;
    monitor.screenHeight = monitor.height;
    return monitor;
}

WindowShape ShapeOf(const Said& said, WindowSize wanted)
{
    const ScreenRoom monitor = MonitorOf(said);
    const ConfigureSaid& configure = said.configure;
    WindowShape shape;
    shape.scale120 = Scale120(said);
    shape.viewport = DrawnThroughViewport(said);
    shape.bufferScale = shape.viewport ? 1 : WholeScale(said);
    const bool placed = configure.maximized || configure.fullscreen || configure.tiled;
    // libdecor's plugins draw a title bar above and borders as wide on either side as on the left.
    shape.width = Side(configure.width, placed, wanted.width, monitor.width, LargestModeSide(said, true),
                       2 * said.decorationLeft, configure.boundsWidth, shape.scale120);
    shape.height = Side(configure.height, placed, wanted.height, monitor.height, LargestModeSide(said, false),
                        said.decorationTop + said.decorationLeft, configure.boundsHeight, shape.scale120);
    shape.physical = {PhysicalLength(shape.width, shape.scale120), PhysicalLength(shape.height, shape.scale120)};
    return shape;
}

}  // namespace wayland
