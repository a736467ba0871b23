#pragma once
// Monochrome bitmaps and icons behind handles, as the notification area takes them, in plain C++:
// both sides build it without Qt. On Windows they are the system's own GDI and user objects.
#include <cstdint>

#include "desktop/native_handle.h"

// Bytes in one row of a 1-plane, 1-bit-per-pixel bitmap: rows are padded to 16 bits.
constexpr int monoBitmapStride(int width) { return (width + 15) / 16 * 2; }

// A 1-plane, 1-bit-per-pixel bitmap of width x height from rows: top to bottom, monoBitmapStride
// bytes each, the leftmost pixel in the most significant bit. 0 when a side is not positive.
NativeHandle createBitmap(int width, int height, const std::uint8_t* rows);
bool deleteObject(NativeHandle bitmap);

// An icon from an AND mask (a bitmap as above, bit 1 = transparent) and colour pixels of the
// same size, 0xAARRGGBB, rows top to bottom. 0 when the mask is unknown or the sizes differ.
NativeHandle createIconIndirect(NativeHandle mask, int width, int height, const std::uint32_t* pixels);
bool destroyIcon(NativeHandle icon);
