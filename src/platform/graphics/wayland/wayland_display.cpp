// The connection to the compositor: the globals we bind and the outputs
// whose modes and scales the window follows.
// Relies on: wl_output version 3 or newer for releasing outputs cleanly
// (older ones are destroyed instead). Binds wp_fractional_scale_manager_v1 and
// wp_viewporter where offered; the window uses them only where both are.
#include "platform/graphics/wayland/wayland_display.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/graphics/wayland/wayland_keyboard.h"
#include "platform/runtime/posix/descriptors.h"

namespace wayland {

Reason Joined(const char* before, const Reason& middle, const char* after)
{
    Reason joined(before);
    joined.Append(middle);
    joined.Append(after);
    return joined;
}

// A file passed over the connection (the keymap the compositor sends, a
// buffer's memory the window sends) needs a descriptor of its own; without
// one libwayland gives the connection up, though the compositor is there.
// Then that is said, not the compositor blamed.
Reason ConnectionLostReason(const Connection& connection)
{
    const int shortage = DescriptorShortage(connection.display);
    if (shortage != 0) {
        Reason reason = Joined("cannot pass a file over the connection to the Wayland compositor ", connection.name,
                               ": ");
        reason.Append(std::strerror(shortage));
        return reason;
    }
    Reason reason = Joined("lost the connection to the Wayland compositor ", connection.name);
    const char* ours = DescriptorTrouble();
    const int error = connection.display != nullptr ? wl_display_get_error(connection.display) : 0;
    if (ours == nullptr && error != 0)
        ours = std::strerror(error);
    if (ours != nullptr) {
        reason.Append(": ");
        reason.Append(ours);
    }
    return reason;
}

int DescriptorShortage(wl_display* display)
{
    const int error = display != nullptr ? wl_display_get_error(display) : 0;
    if (error == EMFILE || error == ENFILE)
        return error;
    const int probe = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (probe >= 0) {
        close(probe);
        return 0;
    }
    return errno == EMFILE || errno == ENFILE ? errno : 0;
}

namespace {

// libwayland would print its own view of a failure; the program says it once, its way.
void Quiet(const char*, va_list) {}

// --- outputs ---

void OnGeometry(void* data, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                const char*, const char*, std::int32_t transform)
{
    const Output& output = *static_cast<Output*>(data);
    OutputTransformTold(*output.connection->said, output.name, (transform & WL_OUTPUT_TRANSFORM_90) != 0);
}

void OnMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height, std::int32_t)
{
    const Output& output = *static_cast<Output*>(data);
    OutputModeTold(*output.connection->said, output.name, (flags & WL_OUTPUT_MODE_CURRENT) != 0, width, height);
}

void Tell(const Connection& connection)
{
    if (connection.outputsWatch.changed != nullptr)
        connection.outputsWatch.changed(connection.outputsWatch.data);
}

void OnOutputDone(void* data, wl_output*)
{
    Tell(*static_cast<Output*>(data)->connection);
}

void OnScale(void* data, wl_output*, std::int32_t factor)
{
    const Output& output = *static_cast<Output*>(data);
    OutputScaleTold(*output.connection->said, output.name, factor);
}

void OnOutputName(void*, wl_output*, const char*) {}

const wl_output_listener OutputListener = {OnGeometry, OnMode, OnOutputDone, OnScale, OnOutputName, OnOutputName};

void DestroyOutput(Output& output)
{
    if (wl_output_get_version(output.output) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
        wl_output_release(output.output);
    else
        wl_output_destroy(output.output);
}

// --- globals ---

void OnPing(void*, xdg_wm_base* wmBase, std::uint32_t serial)
{
    xdg_wm_base_pong(wmBase, serial);
}

const xdg_wm_base_listener WmBaseListener = {OnPing};

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version)
{
    Connection& connection = *static_cast<Connection*>(data);
    auto bind = [&](const wl_interface* kind, std::uint32_t highest) {
        return wl_registry_bind(registry, name, kind, std::min(version, highest));
    };
    if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
#ifdef WL_SURFACE_PREFERRED_BUFFER_SCALE_SINCE_VERSION
        // Version 6 tells the window's preferred buffer scale.
        connection.compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 6));
#else
        connection.compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
#endif
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        connection.shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
        connection.wmBase = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 1));
        xdg_wm_base_add_listener(connection.wmBase, &WmBaseListener, nullptr);
    } else if (std::strcmp(interface, wp_fractional_scale_manager_v1_interface.name) == 0) {
        connection.fractionalScaleManager =
            static_cast<wp_fractional_scale_manager_v1*>(bind(&wp_fractional_scale_manager_v1_interface, 1));
    } else if (std::strcmp(interface, wp_viewporter_interface.name) == 0) {
        connection.viewporter = static_cast<wp_viewporter*>(bind(&wp_viewporter_interface, 1));
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !connection.seatWatched) {
        WatchSeat(static_cast<wl_seat*>(bind(&wl_seat_interface, 4)));
        connection.seatWatched = true;
    } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
        auto output = std::make_unique<Output>();
        output->name = name;
        output->connection = &connection;
        output->output = static_cast<wl_output*>(bind(&wl_output_interface, 3));
        wl_output_add_listener(output->output, &OutputListener, output.get());
        OutputAnnounced(*connection.said, name);
        connection.outputs.push_back(std::move(output));
    }
}

void OnGlobalRemove(void* data, wl_registry*, std::uint32_t name)
{
    Connection& connection = *static_cast<Connection*>(data);
    auto& outputs = connection.outputs;
    auto gone =
        std::find_if(outputs.begin(), outputs.end(), [name](const auto& output) { return output->name == name; });
    if (gone == outputs.end())
        return;
    DestroyOutput(**gone);
    outputs.erase(gone);
    OutputGone(*connection.said, name);
    Tell(connection);
}

const wl_registry_listener RegistryListener = {OnGlobal, OnGlobalRemove};

// libwayland takes the descriptor WAYLAND_SOCKET names as a compositor's
// socket, uses it and closes it. A compositor that hands a socket to a program
// it starts never gives one of the standard streams: such a value is a mistake,
// and taking it would write to standard output or error and close it, leaving
// its number to the next connection. It is dropped, and the name connected to.
void IgnoreSocketOnStandardStream()
{
    const char* socket = std::getenv("WAYLAND_SOCKET");
    if (socket == nullptr)
        return;
    char* end = nullptr;
    errno = 0;
    long fd = std::strtol(socket, &end, 10);
    if (errno == 0 && end != socket && *end == '\0' && IsStandardStream(static_cast<int>(fd)))
        unsetenv("WAYLAND_SOCKET");
}

}  // namespace

Output* FindOutput(Connection& connection, wl_output* output)
{
    for (auto& known : connection.outputs)
        if (known->output == output)
            return known.get();
    return nullptr;
}

void Disconnect(Connection& connection)
{
    if (connection.display == nullptr)
        return;
    ForgetSeat();
    for (auto& output : connection.outputs)
        DestroyOutput(*output);
    if (connection.wmBase != nullptr)
        xdg_wm_base_destroy(connection.wmBase);
    if (connection.fractionalScaleManager != nullptr)
        wp_fractional_scale_manager_v1_destroy(connection.fractionalScaleManager);
    if (connection.viewporter != nullptr)
        wp_viewporter_destroy(connection.viewporter);
    if (connection.shm != nullptr)
        wl_shm_destroy(connection.shm);
    if (connection.compositor != nullptr)
        wl_compositor_destroy(connection.compositor);
    wl_registry_destroy(connection.registry);
    wl_display_disconnect(connection.display);
    Said* said = connection.said;
    said->outputs.clear();
    connection = Connection();
    connection.said = said;
}

bool Connect(Connection& connection, OutputsWatch watch, Said& said, Reason& whyNot)
{
    connection.said = &said;
    wl_log_set_handler_client(Quiet);
    IgnoreSocketOnStandardStream();
    // A socket handed over by the program's parent comes first, as libwayland takes it.
    const char* handedOver = std::getenv("WAYLAND_SOCKET");
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (handedOver != nullptr) {
        connection.name = Joined("on WAYLAND_SOCKET ", handedOver, "");
        name = nullptr;
    } else if (name == nullptr || *name == '\0') {
        whyNot = "no Wayland compositor: WAYLAND_DISPLAY is not set";
        return false;
    } else {
        connection.name = Reason(name);
        const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
        if (name[0] != '/' && (runtimeDir == nullptr || runtimeDir[0] != '/')) {
            whyNot =
                Joined("cannot connect to the Wayland compositor ", connection.name, ": XDG_RUNTIME_DIR is not set");
            return false;
        }
    }
    connection.display = wl_display_connect(name);
    int error = errno;
    if (connection.display != nullptr && IsStandardStream(wl_display_get_fd(connection.display))) {
        wl_display_disconnect(connection.display);
        connection.display = nullptr;
    }
    if (connection.display == nullptr) {
        const char* ours = DescriptorTrouble();
        whyNot = Joined("cannot connect to the Wayland compositor ", connection.name, ": ");
        whyNot.Append(ours != nullptr ? ours : std::strerror(error));
        return false;
    }
    connection.outputsWatch = watch;
    connection.registry = wl_display_get_registry(connection.display);
    wl_registry_add_listener(connection.registry, &RegistryListener, &connection);
    // The first round trip brings the globals, the second the outputs' modes and scales.
    if (wl_display_roundtrip(connection.display) < 0 || wl_display_roundtrip(connection.display) < 0)
        whyNot = ConnectionLostReason(connection);
    else if (connection.wmBase == nullptr)
        whyNot = Joined("the Wayland compositor ", connection.name, " offers no xdg-shell");
    else if (connection.compositor == nullptr || wl_compositor_get_version(connection.compositor) < 4)
        whyNot = Joined("the Wayland compositor ", connection.name, " offers no wl_compositor of version 4");
    else if (connection.shm == nullptr)
        whyNot = Joined("the Wayland compositor ", connection.name, " offers no shared memory");
    else
        return true;
    Disconnect(connection);
    return false;
}

}  // namespace wayland
