// The screen's monitors, work area, pointer and window manager, asked of the
// X server at the moment they matter: each is a round trip or two, asked at
// the window's start, move or a change of the monitors, never per picture.
// Relies on: RandR 1.5 for monitors, else Xinerama for heads.
// Cannot: tell the monitors of a server with neither but the whole root.
#include "platform/graphics/x11/x11_monitors.h"

#include <xcb/randr.h>
#include <xcb/xinerama.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/graphics/x11/x11_server.h"

namespace {

// A published length or place, which may be any 32-bit number, within an int.
int Bounded(std::uint32_t value)
{
    return static_cast<int>(std::min<std::uint32_t>(value, std::numeric_limits<int>::max()));
}

// `count` 32-bit values of a root window property of `type`, from `offset` on.
bool RootValues(const char* name, xcb_atom_t type, std::uint32_t offset, std::uint32_t count, std::uint32_t* values)
{
    xcb_atom_t atom = InternAtom(name);
    if (atom == XCB_ATOM_NONE)
        return false;
    xcb_connection_t* c = ServerConnection();
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, ServerScreen().root, atom, type, offset, count), nullptr);
    bool found = reply != nullptr && reply->format == 32 &&
                 xcb_get_property_value_length(reply) == static_cast<int>(count * 4);
    if (found)
        std::memcpy(values, xcb_get_property_value(reply), count * 4);
    std::free(reply);
    return found;
}

// The root as it is now: RandR may have resized it since the connection's setup.
RootRect ReadRoot()
{
    xcb_connection_t* c = ServerConnection();
    const xcb_screen_t& screen = ServerScreen();
    RootRect root{0, 0, screen.width_in_pixels, screen.height_in_pixels};
    xcb_get_geometry_reply_t* reply = xcb_get_geometry_reply(c, xcb_get_geometry(c, screen.root), nullptr);
    if (reply != nullptr)
        root = {0, 0, reply->width, reply->height};
    std::free(reply);
    return root;
}

// RandR's monitors (1.5), none where the server has no RandR 1.5.
std::vector<Monitor> RandrMonitors()
{
    std::vector<Monitor> monitors;
    xcb_connection_t* c = ServerConnection();
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_randr_id);
    if (extension == nullptr || !extension->present)
        return monitors;
    xcb_randr_query_version_reply_t* version =
        xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr);
    const bool hasMonitors =
        version != nullptr && (version->major_version > 1 || (version->major_version == 1 && version->minor_version >= 5));
    std::free(version);
    if (!hasMonitors)
        return monitors;
    xcb_randr_get_monitors_reply_t* reply =
        xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, ServerScreen().root, 1), nullptr);
    if (reply == nullptr)
        return monitors;
    for (auto each = xcb_randr_get_monitors_monitors_iterator(reply); each.rem > 0;
         xcb_randr_monitor_info_next(&each))
        monitors.push_back({{each.data->x, each.data->y, each.data->width, each.data->height},
                            each.data->primary != 0});
    std::free(reply);
    return monitors;
}

// Xinerama's heads, none where it is off or absent. Where RandR serves
// Xinerama too, these are RandR's monitors again.
std::vector<Monitor> XineramaHeads()
{
    std::vector<Monitor> heads;
    xcb_connection_t* c = ServerConnection();
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_xinerama_id);
    if (extension == nullptr || !extension->present)
        return heads;
    xcb_xinerama_is_active_reply_t* active = xcb_xinerama_is_active_reply(c, xcb_xinerama_is_active(c), nullptr);
    const bool on = active != nullptr && active->state != 0;
    std::free(active);
    if (!on)
        return heads;
    xcb_xinerama_query_screens_reply_t* reply =
        xcb_xinerama_query_screens_reply(c, xcb_xinerama_query_screens(c), nullptr);
    if (reply == nullptr)
        return heads;
    for (auto each = xcb_xinerama_query_screens_screen_info_iterator(reply); each.rem > 0;
         xcb_xinerama_screen_info_next(&each))
        heads.push_back({{each.data->x_org, each.data->y_org, each.data->width, each.data->height}, false});
    std::free(reply);
    return heads;
}

}  // namespace

std::vector<Monitor> ReadMonitors()
{
    return ScreenMonitors(RandrMonitors(), XineramaHeads(), ReadRoot());
}

RootRect ReadWorkArea()
{
    std::uint32_t desktop = 0;
    RootValues("_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL, 0, 1, &desktop);
    std::uint32_t area[4];
    // A desktop number past the list's end reads nothing.
    if (desktop > std::numeric_limits<std::uint32_t>::max() / 4 ||
        !RootValues("_NET_WORKAREA", XCB_ATOM_CARDINAL, desktop * 4, 4, area))
        return {};
    return {Bounded(area[0]), Bounded(area[1]), Bounded(area[2]), Bounded(area[3])};
}

bool ReadPointer(int& x, int& y)
{
    xcb_connection_t* c = ServerConnection();
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, ServerScreen().root), nullptr);
    const bool here = reply != nullptr && reply->same_screen;
    if (here) {
        x = reply->root_x;
        y = reply->root_y;
    }
    std::free(reply);
    return here;
}

bool WindowManagerRuns()
{
    std::uint32_t check = 0;
    return RootValues("_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, 0, 1, &check) && check != 0;
}
