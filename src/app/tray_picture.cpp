/*
 * Keeps the built-in picture as XPM text and builds a pixmap from it on each call, which needs a
 * running QGuiApplication.
 */
#include "app/tray_picture.h"

namespace {

const char* const kTrayXpm[] = {
    "12 12 2 1",
    "# c #000000",
    ". c None",
    "............",
    "....######..",
    "....######..",
    "....#....#..",
    "..######.#..",
    "..######.#..",
    "..#....###..",
    "..#....#....",
    "..#....#....",
    "..######....",
    "............",
    "............",
};

}  // namespace

QPixmap trayPicture()
{
    return QPixmap(kTrayXpm);
}
