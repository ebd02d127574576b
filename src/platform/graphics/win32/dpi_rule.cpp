// The DPI the Windows driver works at, and its sizes there.
#include "platform/graphics/win32/dpi_rule.h"

#include <algorithm>
#include <initializer_list>

namespace {

int Scaled(int value, unsigned from, unsigned to)
{
    // Half away from zero, as MulDiv rounds.
    const long long product = static_cast<long long>(value) * to;
    const long long half = from / 2;
    return static_cast<int>(product >= 0 ? (product + half) / from : (product - half) / from);
}

}  // namespace

unsigned ChooseDpi(const DpiAnswers& answers)
{
    for (unsigned dpi : {answers.window, answers.monitor, answers.system}) {
        if (dpi != 0)
            return dpi;
    }
    return StandardDpi;
}

DpiQuestions DpiToAsk(const DpiSources& sources)
{
    DpiQuestions questions;
    questions.window = sources.windowExists && sources.dpiForWindow;
    questions.monitor = !sources.dpiForWindow && sources.dpiForMonitor;
    return questions;
}

FrameMetrics ScaledFrameMetrics(const FrameMetrics& given, unsigned from, unsigned to)
{
    if (from == 0 || to == 0)
        return given;
    FrameMetrics scaled;
    scaled.frameWidth = Scaled(given.frameWidth, from, to);
    scaled.frameHeight = Scaled(given.frameHeight, from, to);
    scaled.paddedBorder = Scaled(given.paddedBorder, from, to);
    scaled.captionHeight = Scaled(given.captionHeight, from, to);
    scaled.bigIconWidth = Scaled(given.bigIconWidth, from, to);
    scaled.bigIconHeight = Scaled(given.bigIconHeight, from, to);
    scaled.smallIconWidth = Scaled(given.smallIconWidth, from, to);
    scaled.smallIconHeight = Scaled(given.smallIconHeight, from, to);
    return scaled;
}

FrameMetrics FrameAtDpi(const FrameMetrics& atSystem, unsigned systemDpi, unsigned dpi, const FrameMetrics* forDpi)
{
    if (forDpi == nullptr)
        return atSystem;
    const FrameMetrics scaled = ScaledFrameMetrics(atSystem, systemDpi, dpi);
    FrameMetrics frame = *forDpi;
    int FrameMetrics::*const sizes[] = {&FrameMetrics::frameWidth,     &FrameMetrics::frameHeight,
                                        &FrameMetrics::paddedBorder,   &FrameMetrics::captionHeight,
                                        &FrameMetrics::bigIconWidth,   &FrameMetrics::bigIconHeight,
                                        &FrameMetrics::smallIconWidth, &FrameMetrics::smallIconHeight};
    for (int FrameMetrics::*size : sizes) {
        if (frame.*size == 0 && atSystem.*size != 0)
            frame.*size = scaled.*size;
    }
    return frame;
}

ScreenMetrics MetricsWithFrame(const ScreenMetrics& atSystem, const FrameMetrics& atDpi)
{
    ScreenMetrics metrics = atSystem;
    metrics.fullScreenHeight += atSystem.frame.captionHeight - atDpi.captionHeight;
    metrics.frame = atDpi;
    return metrics;
}

WindowSize DpiScaledWindowSize(WindowSize pending, const FrameMetrics& fromFrame, unsigned from,
                               const FrameMetrics& toFrame, unsigned to)
{
    const WindowSize client = Win32ClientSize(fromFrame, pending);
    auto side = [&](int length) { return std::max(1, from != 0 && to != 0 ? Scaled(length, from, to) : length); };
    return Win32NormalWindowSize(toFrame, side(client.width), side(client.height));
}

WindowSize WithinWorkArea(WindowSize window, const MonitorArea& monitor)
{
    auto side = [](int length, int work) { return work > 0 ? std::min(length, work) : length; };
    return {side(window.width, monitor.workWidth), side(window.height, monitor.workHeight)};
}
