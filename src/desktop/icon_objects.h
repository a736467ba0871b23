#pragma once
// Monochrome bitmaps and icons behind handles (native_icons.h) from Qt's byte arrays and images.
#include <QByteArray>
#include <QImage>

#include "desktop/native_icons.h"

// A bitmap as createBitmap in native_icons.h takes it; 0 when rows has the wrong size.
NativeHandle createBitmap(int width, int height, const QByteArray& rows);

// An icon from an AND mask and a colour image of the same size.
NativeHandle createIconIndirect(NativeHandle mask, const QImage& colour);

// The Linux side keeps these objects itself, and the Qt tray shows them from there:
// the rows of a bitmap as created (empty for an unknown handle), and an icon as an image with
// alpha, transparent where its mask was 1 (null for an unknown handle).
QByteArray bitmapBits(NativeHandle bitmap);
QImage iconImage(NativeHandle icon);
