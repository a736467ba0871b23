#pragma once
// The driver's built-in notification-area picture.
#include <QPixmap>

// 12 x 12 pixels, black strokes on a transparent background.
QPixmap trayPicture();
