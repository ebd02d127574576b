// The tests' one driver: no window at all.
#include "platform/graphics/driver_list.h"

extern const WindowDriver MemoryDriver;

const WindowDriver* const WindowDrivers[] = {&MemoryDriver, nullptr};
