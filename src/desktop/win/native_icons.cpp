/*
 * Creates GDI bitmaps and icons and passes them on as 32-bit handles. createIconIndirect reads the
 * mask's size and bits back from GDI, builds a temporary colour bitmap from the pixels and that
 * mask, and has the system join the two into an icon. The mask stays the caller's, to be released
 * with deleteObject, and the icon goes back through destroyIcon.
 */
#include "desktop/native_icons.h"

#include <windows.h>

#include <vector>

#include "desktop/win/native_handles.h"

namespace {

bool maskBit(const std::vector<std::uint8_t>& rows, int width, int x, int y)
{
    return rows[std::size_t(y * monoBitmapStride(width) + x / 8)] & (0x80 >> (x % 8));
}

// A 32-bit colour bitmap of the pixels, with no alpha where the mask is transparent: Windows
// draws a 32-bit icon by its alpha channel once any pixel has alpha, and by its mask otherwise.
HBITMAP colourBitmap(int width, int height, const std::uint32_t* pixels, const std::vector<std::uint8_t>& mask)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // rows top to bottom
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    // With no file mapping given, the system allocates the pixel memory itself and frees it with
    // the bitmap, so bits must not be used after DeleteObject.
    const HBITMAP colour = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!colour)
        return nullptr;
    auto* out = static_cast<std::uint32_t*>(bits);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out[y * width + x] = maskBit(mask, width, x, y) ? 0 : pixels[y * width + x];
    return colour;
}

}  // namespace

NativeHandle createBitmap(int width, int height, const std::uint8_t* rows)
{
    if (width <= 0 || height <= 0)
        return 0;
    return layerHandle(CreateBitmap(width, height, 1, 1, rows));
}

bool deleteObject(NativeHandle bitmap)
{
    return bitmap && DeleteObject(systemHandle<HBITMAP>(bitmap));
}

NativeHandle createIconIndirect(NativeHandle mask, int width, int height, const std::uint32_t* pixels)
{
    const auto maskBitmap = systemHandle<HBITMAP>(mask);
    BITMAP shape{};
    if (!mask || !GetObjectW(maskBitmap, sizeof shape, &shape) || shape.bmWidth != width ||
        shape.bmHeight != height || shape.bmBitsPixel != 1)
        return 0;
    // GetBitmapBits gives rows padded to 16 bits, the layout monoBitmapStride describes: a 20 x 20
    // mask takes 4 * 20 = 80 bytes.
    std::vector<std::uint8_t> maskRows(std::size_t(monoBitmapStride(width) * height));
    // A short read would leave zero bytes in the buffer, which would count as opaque pixels, so
    // anything but the full length is refused.
    if (GetBitmapBits(maskBitmap, LONG(maskRows.size()), maskRows.data()) != LONG(maskRows.size()))
        return 0;
    const HBITMAP colour = colourBitmap(width, height, pixels, maskRows);
    if (!colour)
        return 0;
    // TRUE asks for an icon, not a cursor, so the hot spot of 0, 0 has no effect.
    ICONINFO info{TRUE, 0, 0, maskBitmap, colour};
    const HICON icon = CreateIconIndirect(&info);  // copies both bitmaps
    DeleteObject(colour);
    // When the creation failed, the null icon becomes handle 0.
    return layerHandle(icon);
}

bool destroyIcon(NativeHandle icon)
{
    return icon && DestroyIcon(systemHandle<HICON>(icon));
}
