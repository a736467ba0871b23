#include "desktop/icon_objects.h"

namespace {

struct MonoBitmap {
    int width = 0;
    int height = 0;
    QByteArray rows;

    bool bit(int x, int y) const
    {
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

NativeHandle createBitmap(int width, int height, const QByteArray& rows)
{
    if (width <= 0 || height <= 0 || rows.size() != monoBitmapStride(width) * height)
        return 0;
    return bitmaps().issue(MonoBitmap{width, height, rows});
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

NativeHandle createIconIndirect(NativeHandle mask, const QImage& colour)
{
    const MonoBitmap* andMask = bitmaps().find(mask);
    if (!andMask || colour.size() != QSize(andMask->width, andMask->height))
        return 0;
    QImage icon = colour.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x)
            if (andMask->bit(x, y))
                icon.setPixel(x, y, qRgba(0, 0, 0, 0));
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
