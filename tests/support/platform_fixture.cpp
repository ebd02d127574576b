// Test fixture for the platform on the memory driver.
#include "support/platform_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "platform/graphics/graph.h"
#include "platform/program.h"
#include "platform/graphics/memory/memory_driver.h"
#include "platform/keyboard/keyboard.h"
#include "platform/timeofday/clock_source.h"

std::function<void(int)> PlatformTest::onDelay;
int PlatformTest::cycleCost = 0;

namespace {

constexpr long MillisecondsPerDay = 24L * 60 * 60 * 1000;
long virtualMilliseconds = 0;

LocalTime VirtualNow()
{
    long ms = virtualMilliseconds % MillisecondsPerDay;
    LocalTime time;
    time.hour = static_cast<std::uint16_t>(ms / 3600000);
    time.minute = static_cast<std::uint16_t>(ms / 60000 % 60);
    time.second = static_cast<std::uint16_t>(ms / 1000 % 60);
    time.millisecond = static_cast<std::uint16_t>(ms % 1000);
    return time;
}

void VirtualSleep(std::uint16_t milliseconds)
{
    if (PlatformTest::onDelay)
        PlatformTest::onDelay(milliseconds);
    virtualMilliseconds += milliseconds + PlatformTest::cycleCost;
}

// Standard output belongs to the program under test, so failures are told on
// standard error as well, where they cannot get lost in its capture.
class FailuresOnStandardError : public ::testing::EmptyTestEventListener {
    void OnTestPartResult(const ::testing::TestPartResult& result) override
    {
        if (result.failed())
            std::fprintf(stderr, "%s:%d: Failure\n%s\n", result.file_name() ? result.file_name() : "?",
                         result.line_number(), result.message());
    }
};

const bool listenerAdded = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FailuresOnStandardError);
    return true;
}();

}  // namespace

void PlatformTest::SetTime(int hour, int minute, int second, int millisecond)
{
    virtualMilliseconds = ((hour * 60L + minute) * 60 + second) * 1000 + millisecond;
}

const ProgramWindow PlatformTest::Program{"binclock-test", ProgramPicture};

void PlatformTest::SetUp()
{
    std::fflush(stdout);
    char path[] = "/tmp/binclock-stdout-XXXXXX";
    capture = mkstemp(path);
    ASSERT_GE(capture, 0);
    unlink(path);
    savedStdout = dup(STDOUT_FILENO);
    dup2(capture, STDOUT_FILENO);

    onDelay = nullptr;
    cycleCost = 0;
    SetTime(0, 0, 0);
    SetClockSource({VirtualNow, VirtualSleep});
    SetMemoryScreen(640, 480);
    SetMemoryWindowFails(false);
    StartGraphics(Program);
    StartKeyboard();
}

void PlatformTest::TearDown()
{
    CloseGraph();
    StopKeyboard();
    SetClockSource({SystemLocalTime, SystemSleep});
    onDelay = nullptr;
    std::fflush(stdout);
    dup2(savedStdout, STDOUT_FILENO);
    close(savedStdout);
    close(capture);
}

void PlatformTest::OpenGraphics()
{
    std::int16_t driver = Detect, mode = 0;
    InitGraph(driver, mode, Text(" "));
    ASSERT_EQ(GraphResult(), grOk);
}

std::string PlatformTest::TakeOutput()
{
    std::string bytes;
    char buffer[4096];
    ssize_t count;
    lseek(capture, 0, SEEK_SET);
    while ((count = read(capture, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, static_cast<size_t>(count));
    EXPECT_EQ(ftruncate(capture, 0), 0);
    lseek(capture, 0, SEEK_SET);
    return bytes;
}
