// The window drivers a program carries, best first, ending with a null entry.
// Each program links one list (driver_list_*.cpp); the core takes the first
// driver whose display it can reach.
#pragma once

#include "platform/graphics/driver.h"

extern const WindowDriver* const WindowDrivers[];
