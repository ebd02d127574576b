// The Windows program's rules that need no Windows: which room for the drawing area the
// screen metrics give and how large its window is, which DPI it works at and its sizes
// there, how its window is first shown, which window messages are key presses that count,
// when the timer period is raised and given back, how a console event ends the program and
// how a write that took part of its bytes goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics/win32/dpi_rule.h"
#include "platform/graphics/win32/show_rule.h"
#include "platform/graphics/win32/size_rule.h"
#include "platform/keyboard/win32_key_rule.h"
#include "platform/runtime/win32/console_event_rule.h"
#include "platform/runtime/win32/write_rule.h"
#include "platform/timeofday/win32/timer_period_rule.h"
#include "support/key_classes.h"

namespace {

// Screen metrics: full screen w x h, screen w x h, then the frame: frame w,
// frame h, padded border, caption.
ScreenMetrics Metrics(int fullWidth, int fullHeight, int width, int height, int frameWidth, int frameHeight,
                      int padded, int caption)
{
    ScreenMetrics metrics;
    metrics.fullScreenWidth = fullWidth;
    metrics.fullScreenHeight = fullHeight;
    metrics.screenWidth = width;
    metrics.screenHeight = height;
    metrics.frame.frameWidth = frameWidth;
    metrics.frame.frameHeight = frameHeight;
    metrics.frame.paddedBorder = padded;
    metrics.frame.captionHeight = caption;
    return metrics;
}

TEST(Win32SizeRule, LargerAreaWinsWidthFirstAndATieGoesToTheMaximisedWindow)
{
    // The maximised window's client area is the work area less the caption.
    const struct {
        const char* name;
        ScreenMetrics metrics;
        ScreenRoom expected;
    } cases[] = {
        {"task bar at the bottom", Metrics(1024, 719, 1024, 768, 4, 4, 0, 19), {1024, 719, true}},
        {"no task bar", Metrics(1024, 749, 1024, 768, 4, 4, 0, 19), {1024, 749, true}},
        {"task bar docked left", Metrics(964, 749, 1024, 768, 4, 4, 0, 19), {1016, 741, false}},
        {"task bar docked right, wide screen", Metrics(1858, 1057, 1920, 1080, 8, 8, 0, 23), {1904, 1041, false}},
        {"width decides before height", Metrics(1024, 500, 1024, 768, 4, 4, 0, 19), {1024, 500, true}},
        {"same width, maximised taller", Metrics(1016, 745, 1024, 768, 4, 4, 0, 19), {1016, 745, true}},
        {"same width, normal taller", Metrics(1016, 700, 1024, 768, 4, 4, 0, 19), {1016, 741, false}},
        {"a tie goes to the maximised window", Metrics(1016, 741, 1024, 768, 4, 4, 0, 19), {1016, 741, true}},
        // Windows 10 at 100 % to a subsystem 6.0 program: a 4-pixel frame and 4 of padding.
        {"padded border, task bar docked left", Metrics(1858, 1017, 1920, 1080, 4, 4, 4, 23), {1904, 1041, false}},
        {"padded border, task bar at the bottom", Metrics(1920, 1017, 1920, 1080, 4, 4, 4, 23), {1920, 1017, true}},
        {"padded border at 200 %", Metrics(3716, 2034, 3840, 2160, 8, 8, 8, 45), {3808, 2083, false}},
    };
    for (const auto& c : cases) {
        ScreenRoom area = Win32ScreenRoom(c.metrics);
        EXPECT_EQ(area.width, c.expected.width) << c.name;
        EXPECT_EQ(area.height, c.expected.height) << c.name;
        EXPECT_EQ(area.maximised, c.expected.maximised) << c.name;
    }
}

TEST(Win32SizeRule, TheLargestNormalWindowIsExactlyTheScreen)
{
    const ScreenMetrics screens[] = {
        Metrics(964, 749, 1024, 768, 4, 4, 0, 19),       // Wine: no padding
        Metrics(1858, 1017, 1920, 1080, 4, 4, 4, 23),    // Windows 10 at 100 %
        Metrics(2787, 1526, 2880, 1620, 6, 6, 6, 34),    // at 150 %
        Metrics(3716, 2034, 3840, 2160, 8, 8, 8, 45),    // at 200 %
    };
    for (const auto& screen : screens) {
        ScreenRoom room = Win32ScreenRoom(screen);
        ASSERT_FALSE(room.maximised) << screen.screenWidth;
        WindowSize window = Win32NormalWindowSize(screen.frame, room.width, room.height);
        EXPECT_EQ(window.width, screen.screenWidth);
        EXPECT_EQ(window.height, screen.screenHeight);
    }
}

TEST(Win32DpiRule, TheWindowsDpiElseTheMonitorsElseTheSystems)
{
    const struct {
        const char* name;
        DpiAnswers answers;
        unsigned expected;
    } cases[] = {
        {"Windows 10 1607 and later: the window's", {144, 144, 96}, 144},
        {"the window moved to another monitor", {192, 96, 96}, 192},
        {"before the window, its monitor's", {0, 144, 96}, 144},
        {"8.1 to 10 1511: no GetDpiForWindow, the monitor's", {0, 120, 96}, 120},
        {"Vista to 8: the system's", {0, 0, 120}, 120},
        {"nothing told", {0, 0, 0}, 96},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseDpi(c.answers), c.expected) << c.name;
}

TEST(Win32DpiRule, TheMonitorIsAskedOnlyWhereWindowsHasNoGetDpiForWindow)
{
    const struct {
        const char* name;
        DpiSources sources;
        bool window;
        bool monitor;
    } cases[] = {
        {"10 1607 and later, the window made: the window alone", {true, true, true}, true, false},
        // GetDpiForMonitor "should not be used if the calling thread is per-monitor DPI aware".
        {"10 1607 and later, before the window: the system alone", {false, true, true}, false, false},
        {"8.1 to 10 1511, the window made: the monitor", {true, false, true}, false, true},
        {"8.1 to 10 1511, before the window: the monitor", {false, false, true}, false, true},
        {"Vista to 8: the system alone", {true, false, false}, false, false},
        {"Vista to 8, before the window", {false, false, false}, false, false},
    };
    for (const auto& c : cases) {
        const DpiQuestions ask = DpiToAsk(c.sources);
        EXPECT_EQ(ask.window, c.window) << c.name;
        EXPECT_EQ(ask.monitor, c.monitor) << c.name;
    }
}

void ExpectFrame(const FrameMetrics& got, const FrameMetrics& expected, const char* name)
{
    EXPECT_EQ(got.frameWidth, expected.frameWidth) << name;
    EXPECT_EQ(got.frameHeight, expected.frameHeight) << name;
    EXPECT_EQ(got.paddedBorder, expected.paddedBorder) << name;
    EXPECT_EQ(got.captionHeight, expected.captionHeight) << name;
    EXPECT_EQ(got.bigIconWidth, expected.bigIconWidth) << name;
    EXPECT_EQ(got.bigIconHeight, expected.bigIconHeight) << name;
    EXPECT_EQ(got.smallIconWidth, expected.smallIconWidth) << name;
    EXPECT_EQ(got.smallIconHeight, expected.smallIconHeight) << name;
}

TEST(Win32DpiRule, PerMonitorV1KeepsTheSystemFrameAndAZeroAnswerIsNoSize)
{
    // frame w, frame h, padded, caption, big icon w x h, small icon w x h
    const FrameMetrics at96{4, 4, 4, 23, 32, 32, 16, 16};
    const FrameMetrics at192{8, 8, 8, 46, 64, 64, 32, 32};
    const FrameMetrics failedCaption{8, 8, 8, 0, 64, 64, 32, 32};
    const FrameMetrics allFailed{};
    const FrameMetrics wineAt96{4, 4, 0, 19, 32, 32, 16, 16};
    const FrameMetrics wineAt144{6, 6, 0, 29, 48, 48, 24, 24};
    const struct {
        const char* name;
        const FrameMetrics* forDpi;
        FrameMetrics atSystem;
        unsigned dpi;
        FrameMetrics expected;
    } cases[] = {
        {"8.1 to 10 1511 on a 192 dpi monitor: the frame is not scaled", nullptr, at96, 192, at96},
        {"10 1607 and later: Windows' own sizes at the DPI", &at192, at96, 192, at192},
        {"a failed caption is scaled from the system's", &failedCaption, at96, 192, at192},
        {"every answer failed", &allFailed, at96, 192, at192},
        {"no padding at either DPI stays none", &wineAt144, wineAt96, 144, wineAt144},
    };
    for (const auto& c : cases)
        ExpectFrame(FrameAtDpi(c.atSystem, 96, c.dpi, c.forDpi), c.expected, c.name);
}

TEST(Win32DpiRule, SizesAtAnotherDpiFollowItAndTheIconsTheirOwnMetrics)
{
    // frame w, frame h, padded, caption, big icon w x h, small icon w x h
    const FrameMetrics at96{4, 4, 4, 23, 32, 32, 16, 16};
    const struct {
        const char* name;
        FrameMetrics given;
        unsigned from;
        unsigned to;
        FrameMetrics expected;
    } cases[] = {
        {"the same DPI", at96, 96, 96, at96},
        {"96 to 192", at96, 96, 192, {8, 8, 8, 46, 64, 64, 32, 32}},
        {"96 to 144, rounded half away from zero", at96, 96, 144, {6, 6, 6, 35, 48, 48, 24, 24}},
        {"96 to 120", at96, 96, 120, {5, 5, 5, 29, 40, 40, 20, 20}},
        {"192 down to 96", {8, 8, 8, 46, 64, 64, 32, 32}, 192, 96, at96},
        {"no DPI told", at96, 0, 144, at96},
    };
    for (const auto& c : cases) {
        FrameMetrics got = ScaledFrameMetrics(c.given, c.from, c.to);
        EXPECT_EQ(got.frameWidth, c.expected.frameWidth) << c.name;
        EXPECT_EQ(got.frameHeight, c.expected.frameHeight) << c.name;
        EXPECT_EQ(got.paddedBorder, c.expected.paddedBorder) << c.name;
        EXPECT_EQ(got.captionHeight, c.expected.captionHeight) << c.name;
        EXPECT_EQ(got.bigIconWidth, c.expected.bigIconWidth) << c.name;
        EXPECT_EQ(got.bigIconHeight, c.expected.bigIconHeight) << c.name;
        EXPECT_EQ(got.smallIconWidth, c.expected.smallIconWidth) << c.name;
        EXPECT_EQ(got.smallIconHeight, c.expected.smallIconHeight) << c.name;
    }
}

TEST(Win32DpiRule, TheMaximisedWindowLosesTheCaptionOfItsDpi)
{
    ScreenMetrics atSystem = Metrics(1920, 1017, 1920, 1080, 4, 4, 4, 23);
    FrameMetrics at144 = ScaledFrameMetrics(atSystem.frame, 96, 144);
    ScreenMetrics metrics = MetricsWithFrame(atSystem, at144);
    EXPECT_EQ(metrics.fullScreenWidth, 1920);
    EXPECT_EQ(metrics.fullScreenHeight, 1017 + 23 - 35);
    EXPECT_EQ(metrics.screenWidth, 1920);
    EXPECT_EQ(metrics.screenHeight, 1080);
    EXPECT_EQ(metrics.frame.captionHeight, 35);
}

// The frames of Windows 10 at the DPIs its pages name: 100, 125, 150 and 200 %.
const FrameMetrics Frame96{4, 4, 4, 23, 32, 32, 16, 16};
const FrameMetrics Frame120{5, 5, 5, 29, 40, 40, 20, 20};
const FrameMetrics Frame144{6, 6, 6, 34, 48, 48, 24, 24};
const FrameMetrics Frame192{8, 8, 8, 45, 64, 64, 32, 32};

TEST(Win32SizeRule, EachMonitorsRoomIsItsWorkAreaAtItsOwnDpi)
{
    const struct {
        const char* name;
        MonitorArea monitor;
        FrameMetrics frame;
        unsigned dpi;
        ScreenRoom expected;
    } cases[] = {
        {"1920 x 1080 at 100 %, task bar at the bottom", {1920, 1040, 1920, 1080}, Frame96, 96,
         {1920, 1017, true, 1.0, 1920, 1080}},
        {"1920 x 1200 at 150 %", {1920, 1140, 1920, 1200}, Frame144, 144, {1920, 1106, true, 1.5, 1920, 1200}},
        {"1920 x 1080 at 125 %, task bar docked left", {1858, 1080, 1920, 1080}, Frame120, 120,
         {1900, 1031, false, 1.25, 1920, 1080}},
        {"3840 x 2160 at 200 %", {3840, 2080, 3840, 2160}, Frame192, 192, {3840, 2035, true, 2.0, 3840, 2160}},
        {"no DPI told", {1024, 728, 1024, 768}, Frame96, 0, {1024, 705, true, 1.0, 1024, 768}},
    };
    for (const auto& c : cases) {
        const ScreenRoom room = Win32MonitorRoom(c.monitor, c.frame, c.dpi);
        EXPECT_EQ(room.width, c.expected.width) << c.name;
        EXPECT_EQ(room.height, c.expected.height) << c.name;
        EXPECT_EQ(room.maximised, c.expected.maximised) << c.name;
        EXPECT_DOUBLE_EQ(room.desktopScale, c.expected.desktopScale) << c.name;
        EXPECT_EQ(room.screenWidth, c.expected.screenWidth) << c.name;
        EXPECT_EQ(room.screenHeight, c.expected.screenHeight) << c.name;
    }
}

TEST(Win32DpiRule, TheScaledSizeIsThePendingClientAreaAtTheNewDpiWhateverTheMonitor)
{
    const struct {
        const char* name;
        WindowSize pending;
        FrameMetrics fromFrame;
        unsigned from;
        FrameMetrics toFrame;
        unsigned to;
        WindowSize expected;
    } cases[] = {
        // 1024 x 768 inside, then twice that, framed at 200 %.
        {"96 to 192 doubles the client area", {1040, 807}, Frame96, 96, Frame192, 192, {2080, 1613}},
        {"192 to 96 halves it", {2080, 1613}, Frame192, 192, Frame96, 96, {1040, 807}},
        // 1001 x 601 inside at 150 %: 667.3 and 400.7 at 100 %.
        {"144 to 96 rounds to the nearest pixel", {1025, 659}, Frame144, 144, Frame96, 96, {683, 440}},
        // A window restored from maximised on a 1920 x 1200 monitor at 150 % holds
        // that monitor's whole work area; at 100 % it is its own size scaled.
        {"restored from maximised, 150 % to 100 %", {1944, 1164}, Frame144, 144, Frame96, 96, {1296, 776}},
        // 2544 x 1385 inside becomes 3180 x 1731 at 125 %, larger than a 1920 x 1080
        // monitor: no monitor is known here, so none holds it (WithinWorkArea does, later).
        {"larger than any monitor: scaled all the same", {2560, 1424}, Frame96, 96, Frame120, 120, {3200, 1780}},
        {"the pending size, not the current one: while sized", {500, 400}, Frame96, 96, Frame192, 192,
         {1000, 799}},
        {"a pending size within its frame keeps a pixel inside", {10, 10}, Frame96, 96, Frame96, 96, {17, 40}},
        {"no DPI told keeps the client area", {1040, 807}, Frame96, 0, Frame96, 96, {1040, 807}},
    };
    for (const auto& c : cases) {
        const WindowSize size = DpiScaledWindowSize(c.pending, c.fromFrame, c.from, c.toFrame, c.to);
        EXPECT_EQ(size.width, c.expected.width) << c.name;
        EXPECT_EQ(size.height, c.expected.height) << c.name;
    }
}

TEST(Win32DpiRule, AWindowLargerThanTheMonitorItWentToIsHeldWithinItsWorkArea)
{
    const MonitorArea hd125{1920, 1032, 1920, 1080};
    const struct {
        const char* name;
        WindowSize window;
        MonitorArea monitor;
        WindowSize expected;
    } cases[] = {
        {"one that fits keeps its size", {1040, 807}, hd125, {1040, 807}},
        {"dragged from a large monitor: held to the work area", {3200, 1780}, hd125, {1920, 1032}},
        {"only too wide: only the width", {2000, 800}, hd125, {1920, 800}},
        {"only too tall: only the height", {800, 1100}, hd125, {800, 1032}},
        {"exactly the work area stays", {1920, 1032}, hd125, {1920, 1032}},
        {"a monitor Windows could not measure changes nothing", {3200, 1780}, {0, 0, 0, 0}, {3200, 1780}},
    };
    for (const auto& c : cases) {
        const WindowSize size = WithinWorkArea(c.window, c.monitor);
        EXPECT_EQ(size.width, c.expected.width) << c.name;
        EXPECT_EQ(size.height, c.expected.height) << c.name;
    }
}

TEST(Win32ShowRule, TheFirstShowKeepsThePromiseAndFollowsOnlyAMinimisedStart)
{
    constexpr StartupShow NotGiven{false, ShowNormal};
    auto Given = [](int command) { return StartupShow{true, command}; };
    const struct {
        const char* name;
        bool maximised;
        StartupShow startup;
        WindowState state;
        int command;
        bool restoreToMaximised;
    } cases[] = {
        {"no startup information", true, NotGiven, WindowState::Maximised, ShowMaximized, false},
        {"no startup information, task bar at a side", false, NotGiven, WindowState::Normal, ShowNormal, false},
        {"a double click: normal asked, maximised kept", true, Given(ShowNormal), WindowState::Maximised,
         ShowMaximized, false},
        {"Run: Maximised", true, Given(ShowMaximized), WindowState::Maximised, ShowMaximized, false},
        {"Run: Maximised, task bar at a side: its own size kept", false, Given(ShowMaximized), WindowState::Normal,
         ShowNormal, false},
        {"the flags' minimised command ignored without STARTF_USESHOWWINDOW", true, {false, ShowMinNoActive},
         WindowState::Maximised, ShowMaximized, false},
        {"hidden asked: a clock no one could read or end is not made", true, Given(ShowHide), WindowState::Maximised,
         ShowMaximized, false},
        {"SW_SHOWDEFAULT asked", true, Given(ShowDefault), WindowState::Maximised, ShowMaximized, false},
        {"shown without activation asked", false, Given(ShowNoActivate), WindowState::Normal, ShowNormal, false},
        {"Run: Minimised, restored maximised", true, Given(ShowMinNoActive), WindowState::Minimised, ShowMinimized,
         true},
        {"Run: Minimised, restored at its own size", false, Given(ShowMinNoActive), WindowState::Minimised,
         ShowMinNoActive, false},
        {"SW_SHOWMINIMIZED, restored at its own size", false, Given(ShowMinimized), WindowState::Minimised,
         ShowMinimized, false},
        {"SW_MINIMIZE: not activated", false, Given(ShowMinimize), WindowState::Minimised, ShowMinNoActive, false},
        {"SW_FORCEMINIMIZE: not activated", false, Given(ShowForceMinimize), WindowState::Minimised, ShowMinNoActive,
         false},
    };
    for (const auto& c : cases) {
        const FirstShow plan = PlanFirstShow(c.maximised, c.startup);
        EXPECT_EQ(plan.state, c.state) << c.name;
        EXPECT_EQ(plan.command, c.command) << c.name;
        EXPECT_EQ(plan.restoreToMaximised, c.restoreToMaximised) << c.name;
        // Whatever Windows did with the first command, a second one, if any, reaches the state.
        EXPECT_EQ(CorrectingShow(plan, c.state), -1) << c.name;
    }
}

TEST(Win32ShowRule, WhereWindowsShowedTheLaunchersStateASecondCommandMendsIt)
{
    const FirstShow maximised = PlanFirstShow(true, {true, ShowNormal});
    const FirstShow normal = PlanFirstShow(false, {true, ShowNormal});
    const FirstShow minimised = PlanFirstShow(true, {true, ShowMinNoActive});
    const struct {
        const char* name;
        FirstShow plan;
        WindowState seen;
        int again;
    } cases[] = {
        {"normal shown instead of maximised", maximised, WindowState::Normal, ShowMaximized},
        {"hidden instead of maximised", maximised, WindowState::Hidden, ShowMaximized},
        {"minimised instead of maximised", maximised, WindowState::Minimised, ShowMaximized},
        {"maximised instead of normal", normal, WindowState::Maximised, ShowNormal},
        {"hidden instead of normal", normal, WindowState::Hidden, ShowNormal},
        {"normal instead of minimised", minimised, WindowState::Normal, ShowMinNoActive},
        {"hidden instead of minimised", minimised, WindowState::Hidden, ShowMinNoActive},
        {"as planned", maximised, WindowState::Maximised, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CorrectingShow(c.plan, c.seen), c.again) << c.name;
}

// Message and key codes as the system defines them.
constexpr unsigned int WmKeyDown = 0x0100;
constexpr unsigned int WmKeyUp = 0x0101;
constexpr unsigned int WmChar = 0x0102;
constexpr unsigned int WmDeadChar = 0x0103;
constexpr unsigned int WmSysKeyDown = 0x0104;
constexpr unsigned int WmSysChar = 0x0106;

// The modifiers held when the message came.
constexpr HeldModifiers None{false, false};
constexpr HeldModifiers Ctrl{false, true};
constexpr HeldModifiers Alt{true, false};
constexpr HeldModifiers CtrlAlt{true, true};

struct Message {
    unsigned int message;
    std::uintptr_t wParam;
    HeldModifiers held;
    RealKey real = {};  // behind VK_PROCESSKEY: unknown unless told
};

// The key an input method took, as ImmGetVirtualKey tells it.
constexpr RealKey Typing(std::uintptr_t virtualKey)
{
    return {virtualKey, true};
}
constexpr RealKey Silent(std::uintptr_t virtualKey)
{
    return {virtualKey, false};
}

// What one key press sends the window: its key-down, the character it types
// if any, perhaps its key-up. It counts when any of them does.
struct MessagesPress {
    const char* name;
    std::vector<Message> messages;
};

bool AnyMessageCounts(const MessagesPress& press)
{
    return std::any_of(press.messages.begin(), press.messages.end(), [](const Message& m) {
        return Win32KeyCounts(m.message, m.wParam, m.held, m.real);
    });
}

TEST(Win32KeyRule, EveryKeyClassByItsMessages)
{
    const KeyClassPresses<MessagesPress> presses = {
        // Typed characters, whatever key made them; the key-down of a character key adds nothing.
        {"a letter", {{"a", {{WmKeyDown, 0x41, None}, {WmChar, 'a', None}, {WmKeyUp, 0x41, None}}},
                      {"Shift+a", {{WmChar, 'A', None}}}}},
        {"a digit or punctuation", {{"7", {{WmChar, '7', None}}}, {"comma", {{WmChar, ',', None}}}}},
        {"a keypad character with Num Lock", {{"keypad 5", {{WmKeyDown, 0x65, None}, {WmChar, '5', None}}}}},
        {"Space", {{"Space", {{WmChar, ' ', None}}}}},
        {"Enter", {{"Enter", {{WmChar, '\r', None}}}}},
        {"Tab", {{"Tab", {{WmKeyDown, 0x09, None}, {WmChar, '\t', None}}}}},
        {"Shift+Tab", {{"Shift+Tab", {{WmKeyDown, 0x09, None}, {WmChar, '\t', None}}}}},
        {"Backspace", {{"Backspace", {{WmChar, '\b', None}}}}},
        {"Esc", {{"Esc", {{WmChar, 0x1B, None}}}}},
        {"Ctrl with a character key", {{"Ctrl+c", {{WmKeyDown, 0x43, Ctrl}, {WmChar, 0x03, Ctrl}}}}},
        // AltGr is Ctrl+Alt to the system; what it types is a character like any other.
        {"a character typed with AltGr",
         {{"@ typed with AltGr", {{WmKeyDown, 0x51, CtrlAlt}, {WmChar, '@', CtrlAlt}}}}},
        // The input method takes the key: its key-down comes as VK_PROCESSKEY, no character yet.
        {"a key taken by an input method",
         {
             {"a letter, the real key unknown", {{WmKeyDown, 0xE5, None}}},
             {"a letter with Ctrl, the real key unknown", {{WmKeyDown, 0xE5, Ctrl}}},
             {"a letter", {{WmKeyDown, 0xE5, None, Typing(0x41)}}},
             {"a digit", {{WmKeyDown, 0xE5, None, Typing(0x31)}}},
             {"Space", {{WmKeyDown, 0xE5, None, Typing(0x20)}}},
             {"Enter", {{WmKeyDown, 0xE5, None, Typing(0x0D)}}},
             {"Esc", {{WmKeyDown, 0xE5, None, Typing(0x1B)}}},
             {"Backspace", {{WmKeyDown, 0xE5, None, Typing(0x08)}}},
             {"Delete", {{WmKeyDown, 0xE5, None, Silent(0x2E)}}},
             {"an arrow", {{WmKeyDown, 0xE5, None, Silent(0x25)}}},
             {"F5", {{WmKeyDown, 0xE5, None, Silent(0x74)}}},
         }},
        // Editing keys, arrows and F1 to F9, from either block of keys.
        {"an editing key",
         {
             {"Insert", {{WmKeyDown, 0x2D, None}}},
             {"Delete", {{WmKeyDown, 0x2E, None}}},
             {"Home", {{WmKeyDown, 0x24, None}}},
             {"End", {{WmKeyDown, 0x23, None}}},
             {"Page Up", {{WmKeyDown, 0x21, None}}},
             {"Page Down", {{WmKeyDown, 0x22, None}}},
             {"Ctrl+Insert", {{WmKeyDown, 0x2D, Ctrl}}},
         }},
        {"an arrow",
         {
             {"Left", {{WmKeyDown, 0x25, None}}},
             {"Up", {{WmKeyDown, 0x26, None}}},
             {"Right", {{WmKeyDown, 0x27, None}}},
             {"Down", {{WmKeyDown, 0x28, None}}},
         }},
        {"F1 to F9",
         {
             {"F1", {{WmKeyDown, 0x70, None}}},
             {"F9", {{WmKeyDown, 0x78, None}}},
             {"Ctrl+F9", {{WmKeyDown, 0x78, Ctrl}}},
         }},
        // Keys that type nothing and are not in the list.
        {"F10", {{"F10", {{WmSysKeyDown, 0x79, None}}}}},
        {"F11 and F12",
         {{"F11", {{WmKeyDown, 0x7A, None}, {WmKeyUp, 0x7A, None}}},
          {"F12", {{WmKeyDown, 0x7B, None}}},
          {"F12 taken by an input method", {{WmKeyDown, 0xE5, None, Silent(0x7B)}}}}},
        {"a modifier alone",
         {
             {"Shift", {{WmKeyDown, 0x10, None}}},
             {"Ctrl", {{WmKeyDown, 0x11, Ctrl}}},
             {"Alt", {{WmSysKeyDown, 0x12, Alt}}},
             {"Windows key", {{WmKeyDown, 0x5B, None}}},
             {"AltGr", {{WmKeyDown, 0x11, CtrlAlt}, {WmKeyDown, 0x12, CtrlAlt}}},
             // Microsoft Pinyin switches between Chinese and English with Shift alone.
             {"Shift taken by an input method", {{WmKeyDown, 0xE5, None, Silent(0x10)}}},
             {"left Shift taken by an input method", {{WmKeyDown, 0xE5, None, Silent(0xA0)}}},
             {"Ctrl taken by an input method", {{WmKeyDown, 0xE5, Ctrl, Silent(0x11)}}},
         }},
        {"a lock key",
         {
             {"Caps Lock", {{WmKeyDown, 0x14, None}}},
             {"Caps Lock taken by an input method", {{WmKeyDown, 0xE5, None, Silent(0x14)}}},
             {"Num Lock", {{WmKeyDown, 0x90, None}}},
             {"Scroll Lock", {{WmKeyDown, 0x91, None}}},
         }},
        {"a layout switch", {{"Alt+Shift", {{WmSysKeyDown, 0x12, Alt}, {WmSysKeyDown, 0x10, Alt}}}}},
        {"a dead accent alone",
         {{"dead accent", {{WmKeyDown, 0xC0, None}, {WmDeadChar, '`', None}}},
          {"dead accent taken by an input method", {{WmKeyDown, 0xE5, None, Silent(0xC0)}}}}},
        {"keypad 5 without Num Lock", {{"keypad 5", {{WmKeyDown, 0x0C, None}}}}},
        {"an input method's own key (convert, Hangul...)",
         {
             {"Convert", {{WmKeyDown, 0x1C, None}}},
             {"Nonconvert", {{WmKeyDown, 0x1D, None}}},
             {"Hangul", {{WmKeyDown, 0x15, None}}},
             {"Kanji", {{WmKeyDown, 0x19, None}}},
             {"Hangul taken by an input method", {{WmKeyDown, 0xE5, None, Silent(0x15)}}},
             {"Hanja taken by an input method", {{WmKeyDown, 0xE5, None, Silent(0x19)}}},
             {"Convert taken by an input method", {{WmKeyDown, 0xE5, None, Silent(0x1C)}}},
         }},
        {"another key that types nothing",
         {
             {"Pause", {{WmKeyDown, 0x13, None}}},
             {"Menu", {{WmKeyDown, 0x5D, None}}},
             {"releasing Print Screen", {{WmKeyUp, 0x2C, None}}},
             {"releasing Insert", {{WmKeyUp, 0x2D, None}}},
         }},
        // Alt alone with a key: system messages.
        {"Alt with a key",
         {
             {"Alt+a", {{WmSysKeyDown, 0x41, Alt}, {WmSysChar, 'a', Alt}}},
             {"Alt+F4", {{WmSysKeyDown, 0x73, Alt}}},
             {"Alt+Insert", {{WmSysKeyDown, 0x2D, Alt}}},
             {"an ordinary character while Alt is held", {{WmChar, 'a', Alt}}},
             {"Home while Alt is held", {{WmKeyDown, 0x24, Alt}}},
             {"a key taken by an input method while Alt is held", {{WmKeyDown, 0xE5, Alt}}},
             {"a key taken by an input method with Alt alone", {{WmSysKeyDown, 0xE5, Alt}}},
             {"a letter taken by an input method while Alt is held", {{WmKeyDown, 0xE5, Alt, Typing(0x41)}}},
         }},
        // Ordinary messages, told apart only by the Alt key's own state.
        {"Ctrl+Alt with a key that types nothing",
         {
             {"Ctrl+Alt+Insert", {{WmKeyDown, 0x2D, CtrlAlt}}},
             {"Ctrl+Alt+Delete", {{WmKeyDown, 0x2E, CtrlAlt}}},
             {"Ctrl+Alt+F1", {{WmKeyDown, 0x70, CtrlAlt}}},
             {"Ctrl+Alt+Left", {{WmKeyDown, 0x25, CtrlAlt}}},
             {"Ctrl+Alt+a", {{WmKeyDown, 0x41, CtrlAlt}}},
         }},
    };
    ExpectEveryKeyClass(presses, AnyMessageCounts);
}

TEST(Win32TimerPeriodRule, ThePeriodIsRaisedOnceBeforeTheFirstPauseOnTicksAndGivenBackOnceAtTheEnd)
{
    using Event = TimerPeriodEvent;
    const struct {
        const char* name;
        std::vector<Event> events;
        std::vector<bool> begins;  // whether each Begin asked for succeeds, in order
        int expectedBegins;
        int expectedEnds;
    } cases[] = {
        // Windows 10 1803 and later: the high-resolution timer needs no finer tick.
        {"precise timer: nothing raised", {Event::PauseOnPreciseTimer, Event::PauseOnPreciseTimer, Event::End}, {},
         0, 0},
        // Vista to 10 1709: once early, once at the very end, however long it runs.
        {"ticks: one begin, one end", {Event::PauseOnTicks, Event::PauseOnTicks, Event::PauseOnTicks, Event::End},
         {true}, 1, 1},
        {"the precise timer failed: raised then, once", {Event::PauseOnPreciseTimer, Event::PauseOnTicks,
         Event::PauseOnTicks, Event::End}, {true}, 1, 1},
        {"a begin that failed is not tried again and not ended", {Event::PauseOnTicks, Event::PauseOnTicks,
         Event::End}, {false}, 1, 0},
        {"ended before any pause: nothing to give back", {Event::End}, {}, 0, 0},
        {"a second way out gives nothing back twice", {Event::PauseOnTicks, Event::End, Event::End}, {true}, 1, 1},
        {"a pause after the end raises nothing", {Event::PauseOnTicks, Event::End, Event::PauseOnTicks}, {true}, 1,
         1},
        {"the end first, then a pause: nothing at all", {Event::End, Event::PauseOnTicks}, {}, 0, 0},
    };
    for (const auto& c : cases) {
        TimerPeriodState state;
        int begins = 0;
        int ends = 0;
        std::size_t nextBegin = 0;
        for (Event event : c.events) {
            bool begun = false;
            switch (NextTimerPeriodCall(state, event)) {
            case TimerPeriodCall::Begin:
                ++begins;
                begun = nextBegin < c.begins.size() && c.begins[nextBegin++];
                break;
            case TimerPeriodCall::End:
                ++ends;
                break;
            case TimerPeriodCall::None:
                break;
            }
            state = AfterTimerPeriodEvent(state, event, begun);
        }
        EXPECT_EQ(begins, c.expectedBegins) << c.name;
        EXPECT_EQ(ends, c.expectedEnds) << c.name;
        EXPECT_FALSE(state.raised) << c.name;
    }
}

TEST(Win32ConsoleEventRule, CtrlCBreakAndCloseEndTheClockWithControlCExitAndSessionEndsGoOn)
{
    const struct {
        unsigned long event;
        bool ends;
    } cases[] = {
        {ConsoleCtrlC, true}, {ConsoleBreak, true}, {ConsoleClose, true},
        {ConsoleLogoff, false}, {ConsoleShutdown, false}, {3, false}, {4, false}, {7, false},
    };
    for (const auto& c : cases) {
        unsigned long code = 0;
        EXPECT_EQ(ConsoleEventEndsClock(c.event, code), c.ends) << c.event;
        EXPECT_EQ(code, c.ends ? 0xC000013AUL : 0UL) << c.event;
    }
}

TEST(Win32WriteRule, AWriteThatTookPartOrNoneOfItsBytesWritesTheRestAfterAWait)
{
    const struct {
        const char* name;
        std::vector<long> takes;  // each call's count taken, -1 for a failure
        bool expectedWhole;
        std::string expectedWritten;
        int expectedWaits;
    } cases[] = {
        {"all at once", {10}, true, "0123456789", 0},
        {"a larger count than asked is all of it", {12}, true, "0123456789", 0},
        {"part, then the rest", {4, 6}, true, "0123456789", 0},
        {"a full non-blocking pipe: none, a wait, then the rest", {0, 0, 3, 0, 7}, true, "0123456789", 3},
        {"a failure after part: not whole", {4, -1}, false, "0123", 0},
        {"a failure at once", {-1}, false, "", 0},
    };
    const std::string line = "0123456789";
    for (const auto& c : cases) {
        std::string written;
        std::size_t call = 0;
        int waits = 0;
        auto write = [&](const char* bytes, unsigned long count, unsigned long& taken) {
            const long take = call < c.takes.size() ? c.takes[call++] : -1;
            if (take < 0)
                return false;
            taken = static_cast<unsigned long>(take);
            written.append(bytes, std::min<unsigned long>(count, taken));
            return true;
        };
        EXPECT_EQ(WriteWhole(line.data(), line.size(), write, [&] { ++waits; }), c.expectedWhole) << c.name;
        EXPECT_EQ(written, c.expectedWritten) << c.name;
        EXPECT_EQ(waits, c.expectedWaits) << c.name;
    }
}

}  // namespace
