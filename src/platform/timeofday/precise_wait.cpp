// The pause that ends on time, on top of a coarse sleep and a fine clock.
#include "platform/timeofday/precise_wait.h"

void WaitPrecisely(std::uint32_t milliseconds, const WaitingClock& clock)
{
    const std::int64_t deadline = clock.now() + std::int64_t{milliseconds} * 1000;
    for (;;) {
        std::int64_t left = deadline - clock.now();
        if (left <= 0)
            return;
        std::int64_t safe = (left - clock.lateness) / 1000;  // whole milliseconds that end in time however late
        clock.sleep(safe >= 1 ? static_cast<std::uint32_t>(safe) : 0);
    }
}
