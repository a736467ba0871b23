#pragma once
// Monochrome bitmaps and icons behind handles, as the notification area takes them.
#include <QByteArray>
#include <QImage>

#include "desktop/native_handle.h"

// Bytes in one row of a 1-plane, 1-bit-per-pixel bitmap: rows are padded to 16 bits.
constexpr int monoBitmapStride(int width) { return (width + 15) / 16 * 2; }

// A 1-plane, 1-bit-per-pixel bitmap of width x height; rows top to bottom, monoBitmapStride
// bytes each, the leftmost pixel in the most significant bit. 0 when rows has the wrong size.
NativeHandle createBitmap(int width, int height, const QByteArray& rows);
// The rows of a bitmap as created; empty for an unknown handle.
QByteArray bitmapBits(NativeHandle bitmap);
bool deleteObject(NativeHandle bitmap);

// An icon from an AND mask (a bitmap as above, bit 1 = transparent) and a colour image of the
// same size. 0 when the mask is unknown or the sizes differ.
NativeHandle createIconIndirect(NativeHandle mask, const QImage& colour);
// The icon as an image with alpha, transparent where the mask was 1; null for an unknown handle.
QImage iconImage(NativeHandle icon);
bool destroyIcon(NativeHandle icon);
