// The Linux program's drivers: Wayland where WAYLAND_DISPLAY names a
// compositor we can reach, X11 otherwise.
#include "platform/graphics/driver_list.h"

extern const WindowDriver WaylandDriver;
extern const WindowDriver X11Driver;

const WindowDriver* const WindowDrivers[] = {&WaylandDriver, &X11Driver, nullptr};
