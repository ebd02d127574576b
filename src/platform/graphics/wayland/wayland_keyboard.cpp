// The keyboard of one seat: the compositor sends the keymap and the state of
// the modifiers; xkbcommon turns a key into the symbol it gives now.
// Relies on: keymaps in the XKB text format, which every compositor sends.
// Cannot: hear a second seat; count a key that gives several symbols at once.
#include "platform/graphics/wayland/wayland_keyboard.h"

#include <sys/stat.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <new>
#include <string>

#include "platform/graphics/driver.h"
#include "platform/keyboard/keysym_rule.h"

namespace {

// Owned by the thread that owns the connection.
wl_seat* watchedSeat = nullptr;
wl_keyboard* keyboard = nullptr;
xkb_context* context = nullptr;
xkb_keymap* keymap = nullptr;
xkb_state* keyState = nullptr;  // null until a keymap we can read has come

// Wayland key codes are evdev codes; xkb's are those plus 8, as on X11.
constexpr std::uint32_t EvdevToXkb = 8;

void DropKeymap()
{
    xkb_state_unref(keyState);
    xkb_keymap_unref(keymap);
    keyState = nullptr;
    keymap = nullptr;
}

// Keymaps are text of tens of kilobytes; a declared size past this is not one.
constexpr std::uint32_t LargestKeymap = 8u << 20;

// The keymap's text, at most `declared` bytes and no more than the file holds:
// read rather than mapped, so that a file shorter than declared, or cut short
// while it is read, gives less text instead of a fault. Empty where there is none.
std::string ReadKeymap(int file, std::uint32_t declared)
{
    std::size_t length = std::min(declared, LargestKeymap);
    struct stat status;
    if (fstat(file, &status) == 0 && S_ISREG(status.st_mode))
        length = std::min<std::size_t>(length, status.st_size > 0 ? static_cast<std::size_t>(status.st_size) : 0);
    std::string text;
    try {
        text.resize(length);
    } catch (const std::bad_alloc&) {
        return {};
    }
    std::size_t got = 0;
    while (got < length) {
        const ssize_t count = pread(file, &text[got], length - got, static_cast<off_t>(got));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        got += static_cast<std::size_t>(count);
    }
    // The text ends at its first NUL, as the protocol writes it.
    text.resize(strnlen(text.data(), got));
    return text;
}

// xkbcommon's own words on a keymap it cannot read would go to standard error;
// such a keymap leaves keys uncounted, which is all there is to say of it.
void Silent(xkb_context*, xkb_log_level, const char*, va_list) {}

void OnKeymap(void*, wl_keyboard*, std::uint32_t format, std::int32_t file, std::uint32_t size)
{
    // A new keymap comes whenever the keyboard changes (a virtual one, another layout).
    DropKeymap();
    if (context != nullptr && format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
        const std::string text = ReadKeymap(file, size);
        if (!text.empty())
            keymap = xkb_keymap_new_from_buffer(context, text.data(), text.size(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (keymap != nullptr)
            keyState = xkb_state_new(keymap);
    }
    if (file >= 0)
        close(file);
}

void OnEnter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*)
{
    // Keys already down when the window got the focus were pressed elsewhere.
}

void OnLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}

void OnKey(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key, std::uint32_t state)
{
    if (keyState == nullptr || state != WL_KEYBOARD_KEY_STATE_PRESSED)
        return;
    xkb_keysym_t keysym = xkb_state_key_get_one_sym(keyState, key + EvdevToXkb);
    bool altHeld = xkb_state_mod_name_is_active(keyState, XKB_MOD_NAME_ALT, XKB_STATE_MODS_EFFECTIVE) > 0;
    if (KeysymCounts(keysym, altHeld))
        ReportWindowEvent(WindowEvent::Key);
}

void OnModifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
                 std::uint32_t locked, std::uint32_t group)
{
    if (keyState != nullptr)
        xkb_state_update_mask(keyState, depressed, latched, locked, 0, 0, group);
}

void OnRepeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t)
{
    // A held key counts once; repeats add nothing.
}

const wl_keyboard_listener KeyboardListener = {OnKeymap, OnEnter, OnLeave, OnKey, OnModifiers, OnRepeatInfo};

void ReleaseKeyboard()
{
    if (keyboard == nullptr)
        return;
    if (wl_keyboard_get_version(keyboard) >= WL_KEYBOARD_RELEASE_SINCE_VERSION)
        wl_keyboard_release(keyboard);
    else
        wl_keyboard_destroy(keyboard);
    keyboard = nullptr;
    DropKeymap();
}

void OnCapabilities(void*, wl_seat* seat, std::uint32_t capabilities)
{
    bool hasKeyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    if (hasKeyboard && keyboard == nullptr) {
        keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(keyboard, &KeyboardListener, nullptr);
    } else if (!hasKeyboard) {
        ReleaseKeyboard();
    }
}

void OnSeatName(void*, wl_seat*, const char*) {}

const wl_seat_listener SeatListener = {OnCapabilities, OnSeatName};

}  // namespace

void WatchSeat(wl_seat* seat)
{
    if (context == nullptr)
        context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (context != nullptr)
        xkb_context_set_log_fn(context, Silent);
    watchedSeat = seat;
    wl_seat_add_listener(seat, &SeatListener, nullptr);
}

void ForgetSeat()
{
    ReleaseKeyboard();
    if (watchedSeat != nullptr)
        wl_seat_destroy(watchedSeat);
    watchedSeat = nullptr;
    xkb_context_unref(context);
    context = nullptr;
}
