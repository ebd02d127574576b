// GLib ends the process with a trap signal on an error it deems fatal (a thread
// it cannot create, under an address-space or thread limit). The clock does
// not link GLib; it finds it only where a libdecor plugin loaded it, and asks
// it, through its logging, to hand such an error to us first.
// Relies on: GLib 2.50 or newer (structured logging; g_error goes through the
// writer, or through the handlers of the classic logging where built without it).
// Cannot: keep GLib from failing; only say so in one line with its reason.
#include "platform/graphics/wayland/library_aborts.h"

#include <dlfcn.h>

#include <cstddef>
#include <cstring>

#include "platform/runtime/runtime.h"

namespace {

// GLib's own types, as its headers declare them.
using LogLevel = int;
constexpr LogLevel LevelError = 1 << 2;  // G_LOG_LEVEL_ERROR
constexpr LogLevel FlagFatal = 1 << 1;  // G_LOG_FLAG_FATAL
struct LogField {
    const char* key;
    const void* value;
    std::ptrdiff_t length;
};
using Writer = int (*)(LogLevel, const LogField*, std::size_t, void*);
using SetWriter = void (*)(Writer, void*, void (*)(void*));
using Handler = void (*)(const char*, LogLevel, const char*, void*);
using SetDefaultHandler = Handler (*)(Handler, void*);

// Owner: set once by the first call of CatchLibraryAborts, read by GLib's logging on any thread.
Writer glibWriter = nullptr;
Handler glibHandler = nullptr;

[[noreturn]] void Stop(const char* message)
{
    char line[400] = "a library of libdecor's plugin failed: ";
    std::strncat(line, message != nullptr ? message : "", sizeof line - std::strlen(line) - 1);
    Fatal(line);
}

int Write(LogLevel level, const LogField* fields, std::size_t count, void* data)
{
    if ((level & (LevelError | FlagFatal)) != 0) {
        const char* message = nullptr;
        for (std::size_t i = 0; i < count; ++i)
            if (std::strcmp(fields[i].key, "MESSAGE") == 0 && fields[i].length < 0)
                message = static_cast<const char*>(fields[i].value);
        Stop(message);
    }
    return glibWriter(level, fields, count, data);
}

void Handle(const char* domain, LogLevel level, const char* message, void* data)
{
    if ((level & (LevelError | FlagFatal)) != 0)
        Stop(message);
    glibHandler(domain, level, message, data);
}

}  // namespace

void CatchLibraryAborts()
{
    static bool caught = false;
    if (caught)
        return;
    void* glib = dlopen("libglib-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (glib == nullptr)
        return;
    caught = true;
    auto setWriter = reinterpret_cast<SetWriter>(dlsym(glib, "g_log_set_writer_func"));
    glibWriter = reinterpret_cast<Writer>(dlsym(glib, "g_log_writer_default"));
    auto setHandler = reinterpret_cast<SetDefaultHandler>(dlsym(glib, "g_log_set_default_handler"));
    glibHandler = reinterpret_cast<Handler>(dlsym(glib, "g_log_default_handler"));
    if (setWriter != nullptr && glibWriter != nullptr)
        setWriter(Write, nullptr, nullptr);
    if (setHandler != nullptr && glibHandler != nullptr)
        setHandler(Handle, nullptr);
    // The handle stays open: GLib stays loaded as long as the plugin does.
}
