// What the Wayland driver holds the compositor's word to: output and
// fractional scales within what a screen can have, and a window's lengths
// within the room and what a buffer can address, with no overflow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "platform/graphics/wayland/fractional_scale.h"
#include "platform/graphics/wayland/window_lengths.h"

namespace {

TEST(WaylandBounds, ScalesAreHeldWithinWhatAScreenCanHave)
{
    const struct {
        std::int32_t told;
        int scale;
    } outputs[] = {{1, 1}, {2, 2}, {3, 3}, {16, 16}, {17, 16}, {0, 1}, {-3, 1}, {INT32_MAX, 16}, {INT32_MIN, 1}};
    for (const auto& c : outputs)
        EXPECT_EQ(BoundedOutputScale(c.told), c.scale) << c.told;
    const struct {
        std::uint32_t told, scale120;
    } fractional[] = {{0, 0}, {1, 120}, {119, 120}, {120, 120}, {180, 180}, {1920, 1920}, {1921, 1920},
                      {UINT32_MAX, 1920}};
    for (const auto& c : fractional)
        EXPECT_EQ(BoundedFractionalScale(c.told), c.scale120) << c.told;
}

TEST(WaylandBounds, AWindowSideNeverOutgrowsTheRoomNorABufferTheProtocolCanAddress)
{
    const struct {
        std::int64_t wanted;
        int room;
        std::uint32_t scale120;
        int logical;
    } cases[] = {
        // Within the room: as wanted.
        {1024, 1024, 120, 1024}, {512, 1024, 240, 512}, {1366, 2049, 180, 1366},
        // A configure's size up to INT32_MAX: held to the room at the scale.
        {INT32_MAX, 1024, 120, 1024}, {INT32_MAX, 1024, 240, 512}, {INT32_MAX, 1023, 360, 341},
        {INT32_MAX, 2049, 180, 1366}, {1025, 1024, 120, 1024},
        // The physical length is rounded: at 175 % a 2560-pixel room holds
        // 1463 logical pixels (2560.25, rounded to 2560), not only 1462.
        {1463, 2560, 210, 1463}, {INT32_MAX, 2560, 210, 1463}, {1464, 2560, 210, 1463},
        // A room beyond any screen is held to the largest buffer.
        {INT32_MAX, INT32_MAX, 120, MaxBufferSide}, {INT32_MAX, INT32_MAX, 1920, MaxBufferSide / 16},
        // Never none, whatever is wanted or however small the room.
        {0, 1024, 120, 1}, {-5, 1024, 120, 1}, {100, 0, 120, 1}, {100, 1, 1920, 1},
        // A scale below 1 (never told: bounded on arrival) is taken as 1.
        {INT32_MAX, 1024, 0, 1024},
    };
    for (const auto& c : cases) {
        const int logical = BoundedLogicalLength(c.wanted, c.room, c.scale120);
        const auto where = ::testing::Message() << c.wanted << " in " << c.room << " at " << c.scale120;
        EXPECT_EQ(logical, c.logical) << where;
        // Its buffer stays within the room (or the one logical pixel a window
        // keeps) and within what a wl_shm pool addresses.
        const std::uint32_t scale = std::max<std::uint32_t>(c.scale120, FractionalScaleDenominator);
        const int buffer = PhysicalLength(logical, scale);
        EXPECT_LE(buffer, std::max(PhysicalLength(1, scale), std::min(c.room, MaxBufferSide))) << where;
        EXPECT_LE(static_cast<std::int64_t>(MaxBufferSide) * MaxBufferSide * 4, INT32_MAX) << where;
    }
}

TEST(WaylandBounds, TheRoomIsTheOfferedSizeAtTheScaleHeldToTheScreen)
{
    const struct {
        std::int64_t logical;
        int scale, screen, room;
    } cases[] = {
        {1024, 1, 1024, 1024}, {512, 2, 1024, 1024}, {1024, 1, 0, 1024},
        // Offered more than the screen: the screen.
        {40000, 1, 1024, 1024}, {INT32_MAX, 1, 768, 768}, {INT32_MAX, INT32_MAX, 1024, 1024},
        // No screen known: the largest buffer.
        {INT32_MAX, 2, 0, MaxBufferSide}, {40000, 1, 0, MaxBufferSide},
        // Nonsense is at least 1.
        {0, 1, 1024, 1}, {-7, 2, 0, 1}, {100, -4, 0, 100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BoundedRoomLength(c.logical, c.scale, c.screen), c.room)
            << c.logical << " at " << c.scale << " on " << c.screen;
}

}  // namespace
