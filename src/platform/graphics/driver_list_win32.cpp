// The Windows program's one driver.
#include "platform/graphics/driver_list.h"

extern const WindowDriver Win32Driver;

const WindowDriver* const WindowDrivers[] = {&Win32Driver, nullptr};
