#include "desktop/icon_objects.h"

NativeHandle createBitmap(int width, int height, const QByteArray& rows)
{
    if (width <= 0 || height <= 0 || rows.size() != monoBitmapStride(width) * height)
        return 0;
    return createBitmap(width, height, reinterpret_cast<const std::uint8_t*>(rows.constData()));
}

NativeHandle createIconIndirect(NativeHandle mask, const QImage& colour)
{
    if (colour.isNull())
        return 0;
    // 32-bit pixels fill their rows exactly, so the image's bits are the pixels row after row.
    const QImage argb = colour.convertToFormat(QImage::Format_ARGB32);
    return createIconIndirect(mask, argb.width(), argb.height(),
                              reinterpret_cast<const std::uint32_t*>(argb.constBits()));
}
