/*
 * Keeps bitmaps and icons as values in two tables, one per kind. createIconIndirect looks a mask
 * up by its handle and works it into the alpha of a new image, which the tray later reads back
 * through iconImage. The icon holds no reference to its mask, so the mask may be deleted once the
 * icon exists.
 */
#include "desktop/icon_objects.h"
#include "desktop/native_icons.h"

// The Linux side keeps the objects in tables of its own and hands out numbers for them.
namespace {

struct MonoBitmap {
    int width = 0;
    int height = 0;
    QByteArray rows;

    bool bit(int x, int y) const
    {
        // For width 20 the stride is 4, so pixel (9, 1) lies in byte 1 * 4 + 9 / 8 = 5, under the
        // bit 0x80 >> 1 = 0x40.
        const auto byte = std::uint8_t(rows[y * monoBitmapStride(width) + x / 8]);
        return byte & (0x80 >> (x % 8));
    }
};

HandleTable<MonoBitmap>& bitmaps()
{
    static HandleTable<MonoBitmap> table;
    return table;
}

HandleTable<QImage>& icons()
{
    static HandleTable<QImage> table;
    return table;
}

}  // namespace

NativeHandle createBitmap(int width, int height, const std::uint8_t* rows)
{
    if (width <= 0 || height <= 0)
        return 0;
    // A deep copy, so the caller's rows need not outlive the call.
    const QByteArray copy(reinterpret_cast<const char*>(rows), monoBitmapStride(width) * height);
    return bitmaps().issue(MonoBitmap{width, height, copy});
}

QByteArray bitmapBits(NativeHandle bitmap)
{
    const MonoBitmap* found = bitmaps().find(bitmap);
    return found ? found->rows : QByteArray();
}

bool deleteObject(NativeHandle bitmap)
{
    return bitmaps().release(bitmap);
}

NativeHandle createIconIndirect(NativeHandle mask, int width, int height, const std::uint32_t* pixels)
{
    const MonoBitmap* andMask = bitmaps().find(mask);
    if (!andMask || width != andMask->width || height != andMask->height)
        return 0;
    QImage icon(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            icon.setPixel(x, y, andMask->bit(x, y) ? qRgba(0, 0, 0, 0) : pixels[y * width + x]);
    return icons().issue(icon);
}

QImage iconImage(NativeHandle icon)
{
    const QImage* found = icons().find(icon);
    return found ? *found : QImage();
}

bool destroyIcon(NativeHandle icon)
{
    return icons().release(icon);
}
