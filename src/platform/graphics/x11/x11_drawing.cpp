// The drawing side of the X11 driver: turns what the core drew into X
// requests on the program's XCB connection. Solid fills go as fill requests,
// text as its glyph bits through a stipple, anything else as canvas pixels
// in the visual's own format; the window thread's repainting takes that same
// road for pixels. At the core's block scale s every canvas pixel is an s x s block
// of the window: fills and stencils are scaled by the server for the bytes
// of one, pixels go as blocks. XCB rather than Xlib because an Xlib flush also reads the
// connection, which would double the system calls of every picture.
// Relies on: the TrueColor pixel format read from the server (x11_server.cpp).
// Cannot: notice that the server went away before the next flush; the window
// thread usually notices first.
#include "platform/graphics/x11/x11_drawing.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/graphics/canvas_blocks.h"
#include "platform/graphics/x11/x11_server.h"

namespace {

// The widest line of text: a full Text of 8-pixel glyphs.
constexpr int StippleWidth = 8 * Text::Capacity;
constexpr int StippleHeight = 8;
// The largest side of a pixmap the protocol can describe.
constexpr int LargestPixmapSide = 32767;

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
    int scale = 1;                 // window pixels per canvas pixel, each way
    xcb_pixmap_t stipple = 0;      // depth 1: a line of text's glyph bits, at `scale`; 0 where too large
    xcb_gcontext_t bitsGc = 0;     // writes the stipple
    xcb_gcontext_t stencilGc = 0;  // fills through the stipple
    std::vector<std::uint8_t> bytes;  // one request's image data
    std::vector<std::uint32_t> blocks;  // canvas rows as blocks, at scales above 1
    std::vector<std::uint8_t> bits;     // a stencil's mask, at `scale`
    bool unsent = false;           // requests written since the last flush
} drawing;

// Read once by PrepareDrawing on the program's thread, before the window thread starts.
PixelFormat screenFormat;

bool HostIsLittleEndian()
{
    const std::uint32_t probe = 1;
    return *reinterpret_cast<const unsigned char*>(&probe) == 1;
}

// A block of the canvas as the window's rectangle.
xcb_rectangle_t XRect(const PixelRect& rect)
{
    const int scale = drawing.scale;
    return {static_cast<std::int16_t>(rect.left * scale), static_cast<std::int16_t>(rect.top * scale),
            static_cast<std::uint16_t>(rect.Width() * scale), static_cast<std::uint16_t>(rect.Height() * scale)};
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
    const int scale = drawing.scale;
    const int width = visible.Width() * scale;  // in window pixels, like everything below
    const int rowBytes = drawing.format.RowBytes(width);
    // Whole canvas rows a request, so that each takes whole blocks.
    const int rowsPerRequest =
        std::max(1, static_cast<int>((drawing.maxRequestBytes - 24) / rowBytes) / scale) * scale;
    for (int top = visible.top * scale; top < (visible.bottom + 1) * scale; top += rowsPerRequest) {
        int height = std::min(rowsPerRequest, (visible.bottom + 1) * scale - top);
        const std::uint32_t* rows = nullptr;
        long rowStride = width;
        if (scale == 1) {
            rows = canvas.Pixels() + static_cast<long>(top) * canvas.Width() + visible.left;
            rowStride = canvas.Width();
        } else {
            drawing.blocks.resize(static_cast<size_t>(width) * height);
            BlockTarget strip{drawing.blocks.data(), width, height, scale, visible.left, top / scale};
            CopyCanvasBlocks(canvas, visible, strip);
            rows = drawing.blocks.data();
        }
        drawing.bytes.assign(static_cast<size_t>(rowBytes) * height, 0);
        for (int row = 0; row < height; ++row)
            ConvertRow(rows + row * rowStride, width, &drawing.bytes[static_cast<size_t>(row) * rowBytes]);
        xcb_put_image(drawing.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, drawing.window, drawing.solidGc,
                      static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height),
                      static_cast<std::int16_t>(visible.left * scale), static_cast<std::int16_t>(top), 0,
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

// The mask with each bit repeated `scale` times along its row and each row
// `scale` times, into drawing.bits; returns the new row's bytes.
int ScaledMask(const DrawnShape& shape, int scale)
{
    const int stride = (shape.rect.Width() * scale + 7) / 8;
    drawing.bits.assign(static_cast<size_t>(stride) * shape.rect.Height() * scale, 0);
    for (int row = 0; row < shape.rect.Height(); ++row) {
        std::uint8_t* to = &drawing.bits[static_cast<size_t>(row) * scale * stride];
        for (int x = 0; x < shape.rect.Width(); ++x)
            if (shape.mask[row * shape.maskStride + x / 8] & (0x80 >> (x & 7)))
                for (int bit = x * scale; bit < (x + 1) * scale; ++bit)
                    to[bit / 8] |= static_cast<std::uint8_t>(0x80 >> (bit & 7));
        for (int repeat = 1; repeat < scale; ++repeat)
            std::memcpy(to + repeat * stride, to, static_cast<size_t>(stride));
    }
    return stride;
}

// The glyph bits go to the server as a bitmap; it sets the pixels under the
// 1 bits itself. A few dozen bytes where the pixels would be kilobytes.
void Stencil(const DrawnShape& shape)
{
    const int scale = drawing.scale;
    if (drawing.stipple == 0 || shape.rect.Width() > StippleWidth || shape.rect.Height() > StippleHeight) {
        PutPixels(shape.rect);
        return;
    }
    SendFills();
    // From here on in window pixels.
    const xcb_rectangle_t area = XRect(shape.rect);
    const PixelRect rect{area.x, area.y, area.x + area.width - 1, area.y + area.height - 1};
    const std::uint8_t* mask = shape.mask;
    int maskStride = shape.maskStride;
    if (scale > 1) {
        maskStride = ScaledMask(shape, scale);
        mask = drawing.bits.data();
    }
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
        for (int byte = 0; byte < maskStride; ++byte) {
            std::uint8_t bits = mask[row * maskStride + byte];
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
    xcb_poly_fill_rectangle(c, drawing.window, drawing.stencilGc, 1, &area);
    drawing.unsent = true;
}

// A stipple for lines of text at `scale`, or none where it would be too
// large for the protocol (text then goes as pixels).
void MakeStipple(Drawing& target, int scale)
{
    xcb_connection_t* c = target.connection;
    // A GC that uses the old stipple keeps it until it takes the new one.
    if (target.stipple != 0)
        xcb_free_pixmap(c, target.stipple);
    target.stipple = 0;
    target.scale = scale;
    if (StippleWidth * scale > LargestPixmapSide)
        return;
    target.stipple = xcb_generate_id(c);
    xcb_create_pixmap(c, 1, target.stipple, target.window, static_cast<std::uint16_t>(StippleWidth * scale),
                      static_cast<std::uint16_t>(StippleHeight * scale));
    if (target.bitsGc == 0) {
        target.bitsGc = xcb_generate_id(c);
        const std::uint32_t bits[] = {1, 0, 0};
        xcb_create_gc(c, target.bitsGc, target.stipple,
                      XCB_GC_FOREGROUND | XCB_GC_BACKGROUND | XCB_GC_GRAPHICS_EXPOSURES, bits);
    }
    xcb_change_gc(c, target.stencilGc, XCB_GC_STIPPLE, &target.stipple);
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

bool PrepareDrawing(Reason& whyNot)
{
    return ReadPixelFormat(screenFormat, whyNot);
}

bool AttachDrawing(std::uint32_t window, Reason& whyNot)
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

    ready.stencilGc = xcb_generate_id(c);
    const std::uint32_t stencil[] = {XCB_FILL_STYLE_STIPPLED, 0};
    xcb_create_gc(c, ready.stencilGc, window, XCB_GC_FILL_STYLE | XCB_GC_GRAPHICS_EXPOSURES, stencil);

    std::lock_guard<std::mutex> lock(DrawingLock());
    MakeStipple(ready, CurrentGeometry().area.scale);
    xcb_flush(c);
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
    if (drawing.bitsGc != 0)
        xcb_free_gc(c, drawing.bitsGc);
    if (drawing.stipple != 0)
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
    PutPixels(Intersection(CanvasRectUnder(rect, drawing.scale), DrawingCanvas().Drawn()));
    Send();
}

void FollowGeometryX11()
{
    const int scale = CurrentGeometry().area.scale;
    if (drawing.connection == nullptr || scale == drawing.scale)
        return;
    SendFills();
    MakeStipple(drawing, scale);
    // Back to the background, then the picture at its new size.
    xcb_clear_area(drawing.connection, 0, drawing.window, 0, 0, 0, 0);
    PutPixels(DrawingCanvas().Drawn());
    drawing.unsent = true;
    Send();
}
