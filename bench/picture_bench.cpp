// What one picture of the clock costs on the memory driver, at three screen
// sizes: the cost must not grow with the screen. The picture stands where the
// clock's own cycle puts it (clock_cycle.h).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include "clock/clock_cycle.h"
#include "clock/digit_row.h"
#include "clock/digit_string.h"
#include "platform/graphics/graph.h"
#include "platform/program.h"
#include "platform/graphics/memory/memory_driver.h"

namespace {

void OnePicture(benchmark::State& state)
{
    // The rows' line ends go to /dev/null; the terminal must not set the pace.
    int saved = dup(STDOUT_FILENO);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);

    SetMemoryScreen(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    StartGraphics({"binclock-bench", ProgramPicture});
    std::int16_t driver = Detect, mode = 0;
    InitGraph(driver, mode, Text(" "));
    SetFillStyle(SolidFill, White);
    const Text time("23:59:59");
    for (auto _ : state) {
        ClearDevice();
        OutTextXY(TextLeft, TextTop, time);
        BuildDigitString(23);
        DrawDigitRow(HourRow.firstColumn, HourRow.top);
        BuildDigitString(59);
        DrawDigitRow(MinuteRow.firstColumn, MinuteRow.top);
        BuildDigitString(59);
        DrawDigitRow(SecondRow.firstColumn, SecondRow.top);
    }
    CloseGraph();

    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(null);
}

BENCHMARK(OnePicture)->Args({800, 600})->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
