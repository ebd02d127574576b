// The window drivers a program carries, best first, ending with a null entry.
// The build writes each program's list from the drivers its system names
// (driver_list.cpp.in); the tests link the memory driver's. The core takes
// the first driver whose display it can reach.
#pragma once

#include "platform/graphics/driver.h"

extern const WindowDriver* const WindowDrivers[];
