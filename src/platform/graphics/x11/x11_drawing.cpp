// The drawing side of the X11 driver, on the program's thread: measures the
// screen and puts canvas rectangles on the window over an XCB connection of
// its own. XCB rather than Xlib here because an Xlib flush also reads the
// connection, which would double the system calls of every picture.
// Relies on: a server that takes depth-24 images as 32-bit words in the
// host's byte order (checked when the window opens).
// Cannot: notice that the server went away; the window thread does that.
#include "platform/graphics/x11/x11_drawing.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/runtime/runtime.h"

namespace {

xcb_connection_t* connection = nullptr;  // kept from measuring: a server left without clients resets, slowly
xcb_screen_t* screen = nullptr;
xcb_window_t target = 0;
xcb_gcontext_t gc = 0;
std::vector<std::uint32_t> rows;  // one request's pixels, row after row
bool flushPending = false;

bool Connect()
{
    int screenNumber = 0;
    connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        connection = nullptr;
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (; screenNumber > 0 && screens.rem > 0; --screenNumber)
        xcb_screen_next(&screens);
    screen = screens.data;
    return true;
}

xcb_atom_t Atom(const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t atom = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// `count` 32-bit values of a CARDINAL property of the root window, from `offset` on.
bool RootCardinals(const char* name, std::uint32_t offset, std::uint32_t count, std::uint32_t* values)
{
    xcb_atom_t atom = Atom(name);
    if (atom == XCB_ATOM_NONE)
        return false;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, screen->root, atom, XCB_ATOM_CARDINAL, offset, count), nullptr);
    bool found = reply != nullptr && reply->format == 32 &&
                 xcb_get_property_value_length(reply) == static_cast<int>(count * 4);
    if (found)
        std::memcpy(values, xcb_get_property_value(reply), count * 4);
    std::free(reply);
    return found;
}

bool HostOrderImages()
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const std::uint32_t probe = 1;
    bool littleEndian = *reinterpret_cast<const unsigned char*>(&probe) == 1;
    if ((setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) != littleEndian)
        return false;
    xcb_format_iterator_t formats = xcb_setup_pixmap_formats_iterator(setup);
    for (; formats.rem > 0; xcb_format_next(&formats))
        if (formats.data->depth == 24)
            return formats.data->bits_per_pixel == 32;
    return false;
}

}  // namespace

void DisplayUnreachable(Text& whyNot)
{
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
        whyNot = Text("cannot open display: DISPLAY is not set");
    } else {
        whyNot = Text("cannot open display ");
        whyNot.Append(Text(name));
    }
}

bool MeasureX11Screen(DrawingArea& area, Text& whyNot)
{
    if (!Connect()) {
        DisplayUnreachable(whyNot);
        return false;
    }
    area.maximised = true;
    area.width = screen->width_in_pixels;
    area.height = screen->height_in_pixels;
    // The work area the window manager publishes for the current desktop, if any.
    std::uint32_t desktop = 0;
    RootCardinals("_NET_CURRENT_DESKTOP", 0, 1, &desktop);
    std::uint32_t workArea[4];
    if (RootCardinals("_NET_WORKAREA", desktop * 4, 4, workArea) && workArea[2] > 0 && workArea[3] > 0) {
        area.width = static_cast<int>(workArea[2]);
        area.height = static_cast<int>(workArea[3]);
    }
    return true;
}

bool AttachDrawing(std::uint32_t window, Text& whyNot)
{
    if (connection == nullptr && !Connect()) {
        whyNot = Text("cannot open a second connection to the display");
        return false;
    }
    if (!HostOrderImages()) {
        whyNot = Text("the display takes no 32-bit images in this machine's byte order");
        return false;
    }
    target = window;
    gc = xcb_generate_id(connection);
    const std::uint32_t values[] = {screen->black_pixel, 0};
    xcb_create_gc(connection, gc, target, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, values);
    // A request holds at most this many pixels after its 24-byte head; big enough for any row.
    std::uint32_t requestPixels = xcb_get_maximum_request_length(connection) - 6;
    std::uint32_t canvasWidth = static_cast<std::uint32_t>(DrawingCanvas().Width());
    rows.resize(std::max<std::uint32_t>(std::min<std::uint32_t>(requestPixels, 1 << 16), canvasWidth));
    return true;
}

void DetachDrawing()
{
    if (connection == nullptr)
        return;
    if (gc != 0)
        xcb_free_gc(connection, gc);
    xcb_disconnect(connection);
    connection = nullptr;
    gc = 0;
    target = 0;
    rows = std::vector<std::uint32_t>();
}

namespace {

void PutPixels(const PixelRect& rect)
{
    const Canvas& canvas = DrawingCanvas();
    PixelRect visible = Intersection(rect, canvas.Bounds());
    if (visible.Empty())
        return;
    int width = visible.Width();
    int rowsPerRequest = static_cast<int>(rows.size()) / width;
    for (int top = visible.top; top <= visible.bottom; top += rowsPerRequest) {
        int height = std::min(rowsPerRequest, visible.bottom - top + 1);
        for (int row = 0; row < height; ++row)
            std::memcpy(&rows[static_cast<size_t>(row) * width],
                        canvas.Pixels() + static_cast<long>(top + row) * canvas.Width() + visible.left,
                        static_cast<size_t>(width) * sizeof(std::uint32_t));
        xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, target, gc, static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), static_cast<std::int16_t>(visible.left),
                      static_cast<std::int16_t>(top), 0, 24, static_cast<std::uint32_t>(width * height * 4),
                      reinterpret_cast<const std::uint8_t*>(rows.data()));
    }
}

void Clear(const PixelRect& rect)
{
    xcb_rectangle_t area{static_cast<std::int16_t>(rect.left), static_cast<std::int16_t>(rect.top),
                         static_cast<std::uint16_t>(rect.Width()), static_cast<std::uint16_t>(rect.Height())};
    xcb_poly_fill_rectangle(connection, target, gc, 1, &area);
}

}  // namespace

void ShowOnX11(const DrawnShape& shape)
{
    if (shape.kind == DrawnShape::Kind::Solid && shape.rgb == 0)
        Clear(shape.rect);
    else
        PutPixels(shape.rect);
    flushPending = true;
}

void FlushX11()
{
    // There is nothing to send most times this is asked.
    if (flushPending)
        xcb_flush(connection);
    flushPending = false;
}
