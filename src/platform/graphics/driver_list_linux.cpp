// The Linux program's drivers.
#include "platform/graphics/driver_list.h"

extern const WindowDriver X11Driver;

const WindowDriver* const WindowDrivers[] = {&X11Driver, nullptr};
