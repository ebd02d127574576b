// The drawing side of the X11 driver: turns what the core drew into X
// requests on the program's XCB connection. Solid fills go as fill requests,
// text as its glyph bits through a stipple, anything else as canvas pixels
// in the visual's own format; the window thread's repainting takes that same
// road for pixels. XCB rather than Xlib because an Xlib flush also reads the
// connection, which would double the system calls of every picture.
// Relies on: the TrueColor pixel format read from the server (x11_server.cpp).
// Cannot: notice that the server went away before the next flush; the window
// thread usually notices first.
#include "platform/graphics/x11/x11_drawing.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/graphics/x11/x11_server.h"

namespace {

// The widest line of text: a full Text of 8-pixel glyphs.
constexpr int StippleWidth = 8 * Text::Capacity;
constexpr int StippleHeight = 8;

// Owner: the program's thread, which fills it in AttachDrawing and empties it
// in DetachDrawing; in between the program's drawing and the window thread's
// repainting both use it. Lock: the drawing lock, for every field.
struct Drawing {
    xcb_connection_t* connection = nullptr;  // null while detached: a late repaint then does nothing
    xcb_window_t window = 0;
    PixelFormat format;
    bool canvasFormat = false;     // the visual's pixels are the canvas's words as they are
    std::uint32_t maxRequestBytes = 0;
    xcb_gcontext_t solidGc = 0;    // fills in `solidPixel`
    std::uint32_t solidPixel = 0;
    std::vector<xcb_rectangle_t> fills;  // of `solidPixel`, not yet written: one request for them all
    xcb_pixmap_t stipple = 0;      // depth 1: a line of text's glyph bits
    xcb_gcontext_t bitsGc = 0;     // writes the stipple
    xcb_gcontext_t stencilGc = 0;  // fills through the stipple
    std::vector<std::uint8_t> bytes;  // one request's image data
    bool unsent = false;           // requests written since the last flush
} drawing;

// Read once by PrepareDrawing on the program's thread, before the window thread starts.
PixelFormat screenFormat;

bool HostIsLittleEndian()
{
    const std::uint32_t probe = 1;
    return *reinterpret_cast<const unsigned char*>(&probe) == 1;
}

xcb_rectangle_t XRect(const PixelRect& rect)
{
    return {static_cast<std::int16_t>(rect.left), static_cast<std::int16_t>(rect.top),
            static_cast<std::uint16_t>(rect.Width()), static_cast<std::uint16_t>(rect.Height())};
}

void SendFills()
{
    if (drawing.fills.empty())
        return;
    xcb_poly_fill_rectangle(drawing.connection, drawing.window, drawing.solidGc,
                            static_cast<std::uint32_t>(drawing.fills.size()), drawing.fills.data());
    drawing.fills.clear();
    drawing.unsent = true;
}

void Fill(const PixelRect& rect, std::uint32_t rgb)
{
    std::uint32_t pixel = drawing.format.Value(rgb);
    if (pixel != drawing.solidPixel) {
        SendFills();
        xcb_change_gc(drawing.connection, drawing.solidGc, XCB_GC_FOREGROUND, &pixel);
        drawing.solidPixel = pixel;
    }
    drawing.fills.push_back(XRect(rect));
}

// One canvas row in the visual's format, in the server's byte order.
void ConvertRow(const std::uint32_t* from, int width, std::uint8_t* to)
{
    if (drawing.canvasFormat) {
        std::memcpy(to, from, static_cast<size_t>(width) * 4);
        return;
    }
    const PixelFormat& format = drawing.format;
    const int bytesPerPixel = format.bitsPerPixel / 8;
    for (int x = 0; x < width; ++x) {
        std::uint32_t value = format.Value(from[x]);
        for (int byte = 0; byte < bytesPerPixel; ++byte)
            to[format.lsbFirst ? byte : bytesPerPixel - 1 - byte] = static_cast<std::uint8_t>(value >> (8 * byte));
        to += bytesPerPixel;
    }
}

// The canvas's pixels of `rect`, in as few requests as the server takes.
void PutPixels(const PixelRect& rect)
{
    const Canvas& canvas = DrawingCanvas();
    PixelRect visible = Intersection(rect, canvas.Bounds());
    if (visible.Empty())
        return;
    SendFills();
    const int width = visible.Width();
    const int rowBytes = drawing.format.RowBytes(width);
    const int rowsPerRequest = std::max(1, static_cast<int>((drawing.maxRequestBytes - 24) / rowBytes));
    for (int top = visible.top; top <= visible.bottom; top += rowsPerRequest) {
        int height = std::min(rowsPerRequest, visible.bottom - top + 1);
        drawing.bytes.assign(static_cast<size_t>(rowBytes) * height, 0);
        for (int row = 0; row < height; ++row)
            ConvertRow(canvas.Pixels() + static_cast<long>(top + row) * canvas.Width() + visible.left, width,
                       &drawing.bytes[static_cast<size_t>(row) * rowBytes]);
        xcb_put_image(drawing.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, drawing.window, drawing.solidGc,
                      static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height),
                      static_cast<std::int16_t>(visible.left), static_cast<std::int16_t>(top), 0,
                      drawing.format.depth, static_cast<std::uint32_t>(drawing.bytes.size()), drawing.bytes.data());
    }
    drawing.unsent = true;
}

std::uint8_t Reversed(std::uint8_t bits)
{
    std::uint8_t reversed = 0;
    for (int bit = 0; bit < 8; ++bit)
        if (bits & (1 << bit))
            reversed |= static_cast<std::uint8_t>(0x80 >> bit);
    return reversed;
}

// The glyph bits go to the server as a bitmap; it sets the pixels under the
// 1 bits itself. A few dozen bytes where the pixels would be kilobytes.
void Stencil(const DrawnShape& shape)
{
    const PixelRect& rect = shape.rect;
    if (rect.Width() > StippleWidth || rect.Height() > StippleHeight) {
        PutPixels(rect);
        return;
    }
    SendFills();
    const xcb_setup_t* setup = xcb_get_setup(drawing.connection);
    const int pad = setup->bitmap_format_scanline_pad;
    const int unitBytes = setup->bitmap_format_scanline_unit / 8;
    const int rowBytes = (rect.Width() + pad - 1) / pad * pad / 8;
    const bool lsbBits = setup->bitmap_format_bit_order == XCB_IMAGE_ORDER_LSB_FIRST;
    // Within a scanline unit bits run in the bit order; bytes in the byte order.
    const bool swapUnits = unitBytes > 1 && lsbBits != (setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST);
    drawing.bytes.assign(static_cast<size_t>(rowBytes) * rect.Height(), 0);
    for (int row = 0; row < rect.Height(); ++row) {
        std::uint8_t* to = &drawing.bytes[static_cast<size_t>(row) * rowBytes];
        for (int byte = 0; byte < shape.maskStride; ++byte) {
            std::uint8_t bits = shape.mask[row * shape.maskStride + byte];
            to[byte] = lsbBits ? Reversed(bits) : bits;
        }
        if (swapUnits)
            for (int unit = 0; unit < rowBytes; unit += unitBytes)
                std::reverse(to + unit, to + unit + unitBytes);
    }
    xcb_connection_t* c = drawing.connection;
    xcb_put_image(c, XCB_IMAGE_FORMAT_XY_PIXMAP, drawing.stipple, drawing.bitsGc,
                  static_cast<std::uint16_t>(rect.Width()), static_cast<std::uint16_t>(rect.Height()), 0, 0, 0, 1,
                  static_cast<std::uint32_t>(drawing.bytes.size()), drawing.bytes.data());
    // The stipple's top left corner at the text's.
    const std::uint32_t values[] = {drawing.format.Value(shape.rgb), static_cast<std::uint32_t>(rect.left),
                                    static_cast<std::uint32_t>(rect.top)};
    xcb_change_gc(c, drawing.stencilGc,
                  XCB_GC_FOREGROUND | XCB_GC_TILE_STIPPLE_ORIGIN_X | XCB_GC_TILE_STIPPLE_ORIGIN_Y, values);
    xcb_rectangle_t area = XRect(rect);
    xcb_poly_fill_rectangle(c, drawing.window, drawing.stencilGc, 1, &area);
    drawing.unsent = true;
}

void Send()
{
    SendFills();
    if (!drawing.unsent)
        return;
    xcb_flush(drawing.connection);
    drawing.unsent = false;
    if (xcb_connection_has_error(drawing.connection))
        ConnectionLost();
}

}  // namespace

bool PrepareDrawing(Text& whyNot)
{
    return ReadPixelFormat(screenFormat, whyNot);
}

bool AttachDrawing(std::uint32_t window, Text& whyNot)
{
    Drawing ready;
    ready.connection = ServerConnection();
    if (ready.connection == nullptr) {
        DisplayUnreachable(whyNot);
        return false;
    }
    ready.format = screenFormat;
    const PixelFormat& format = ready.format;
    ready.canvasFormat = format.bitsPerPixel == 32 && format.lsbFirst == HostIsLittleEndian() &&
                         format.shifts[0] == 16 && format.shifts[1] == 8 && format.shifts[2] == 0 &&
                         format.bits[0] == 8 && format.bits[1] == 8 && format.bits[2] == 8;
    ready.window = window;
    ready.maxRequestBytes = std::min<std::uint32_t>(xcb_get_maximum_request_length(ready.connection), 1 << 20) * 4;
    xcb_connection_t* c = ready.connection;
    const xcb_screen_t& screen = ServerScreen();

    ready.solidGc = xcb_generate_id(c);
    ready.solidPixel = screen.black_pixel;
    const std::uint32_t solid[] = {ready.solidPixel, 0};
    xcb_create_gc(c, ready.solidGc, window, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, solid);

    ready.stipple = xcb_generate_id(c);
    xcb_create_pixmap(c, 1, ready.stipple, window, StippleWidth, StippleHeight);
    ready.bitsGc = xcb_generate_id(c);
    const std::uint32_t bits[] = {1, 0, 0};
    xcb_create_gc(c, ready.bitsGc, ready.stipple, XCB_GC_FOREGROUND | XCB_GC_BACKGROUND | XCB_GC_GRAPHICS_EXPOSURES,
                  bits);
    ready.stencilGc = xcb_generate_id(c);
    const std::uint32_t stencil[] = {XCB_FILL_STYLE_STIPPLED, ready.stipple, 0};
    xcb_create_gc(c, ready.stencilGc, window, XCB_GC_FILL_STYLE | XCB_GC_STIPPLE | XCB_GC_GRAPHICS_EXPOSURES,
                  stencil);
    xcb_flush(c);

    std::lock_guard<std::mutex> lock(DrawingLock());
    drawing = std::move(ready);
    return true;
}

void DetachDrawing()
{
    std::lock_guard<std::mutex> lock(DrawingLock());
    if (drawing.connection == nullptr)
        return;
    xcb_connection_t* c = drawing.connection;
    xcb_free_gc(c, drawing.solidGc);
    xcb_free_gc(c, drawing.stencilGc);
    xcb_free_gc(c, drawing.bitsGc);
    xcb_free_pixmap(c, drawing.stipple);
    xcb_flush(c);
    drawing = Drawing();
}

void ShowOnX11(const DrawnShape& shape)
{
    if (drawing.connection == nullptr)
        return;
    switch (shape.kind) {
    case DrawnShape::Kind::Solid:
        Fill(shape.rect, shape.rgb);
        break;
    case DrawnShape::Kind::Stencil:
        Stencil(shape);
        break;
    case DrawnShape::Kind::Pixels:
        PutPixels(shape.rect);
        break;
    }
}

void FlushX11()
{
    if (drawing.connection != nullptr)
        Send();
}

void RepaintX11(const PixelRect& rect)
{
    if (drawing.connection == nullptr)
        return;
    // The server has painted the exposed area black already, and so is the
    // canvas outside what was drawn on it: only that part needs sending.
    PutPixels(Intersection(rect, DrawingCanvas().Drawn()));
    Send();
}
