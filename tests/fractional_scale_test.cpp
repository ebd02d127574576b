// A Wayland window's lengths at a compositor's fractional scale.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "platform/graphics/wayland/fractional_scale.h"

namespace {

TEST(FractionalScale, PhysicalLengthsRoundHalfAwayFromZero)
{
    const struct {
        std::uint32_t scale120;
        int logical, physical;
    } cases[] = {
        {120, 1024, 1024}, {180, 1024, 1536}, {240, 768, 1536}, {300, 1024, 2560}, {360, 720, 2160},
        // 1707.5 rounds away from zero; 1706.25 and 1166.67 to the nearest.
        {150, 1366, 1708}, {150, 1365, 1706}, {140, 1000, 1167},
        // No overflow at the largest lengths.
        {120 * 100, 2147483647, 2147483647},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PhysicalLength(c.logical, c.scale120), c.physical) << c.logical << " at " << c.scale120;
}

TEST(FractionalScale, AWindowSizedByItselfIsTheLogicalLengthNearestItsPicture)
{
    const struct {
        int physical;
        std::uint32_t scale120;
        int logical;
    } cases[] = {
        {1024, 120, 1024}, {1536, 180, 1024}, {2048, 240, 1024}, {1709, 150, 1367}, {1708, 150, 1366},
        {641, 180, 427},  // 427.33
        {2, 300, 1},      // 0.8: never none
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LogicalLength(c.physical, c.scale120), c.logical) << c.physical << " at " << c.scale120;
        // Taken back to physical pixels it misses the picture by no more than
        // half a logical pixel and half a physical one.
        const int miss = std::abs(PhysicalLength(c.logical, c.scale120) - c.physical);
        EXPECT_LE(2 * miss * static_cast<int>(FractionalScaleDenominator), static_cast<int>(c.scale120) + 120)
            << c.physical << " at " << c.scale120;
    }
}

}  // namespace
