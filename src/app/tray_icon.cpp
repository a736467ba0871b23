/*
 * Puts a picture, tooltip and popup menu into the notification area and turns the shell's mouse
 * messages into Qt events and signals. TrayIcon keeps the settings; TrayWindow, which lives only
 * between show and hide, owns the native window and icon handles that the shell is given. An Add
 * that the shell refuses is repeated by a timer, and a restarted shell gets a new Add by the same
 * path. Mouse messages run from windowMessage through sendEvent to TrayIcon::event and its
 * handlers.
 */
#include "app/tray_icon.h"

#include <QBitmap>
#include <QCoreApplication>
#include <QCursor>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cstring>

#include "desktop/icon_objects.h"
#include "desktop/tray_shell.h"

namespace {

// Number of the message "TaskbarCreated", which the shell sends after a restart.
std::uint32_t taskbarCreatedMessage = 0;

// Leaves the last byte of the tip field unwritten, for the terminating zero.
constexpr int kTipLength = NotifyIconData::kTipSize - 1;

struct MouseMessageEvent {
    std::intptr_t mouseMessage;
    QEvent::Type type;
    Qt::MouseButton button;
};

// ContextMenu is mapped to a right-button release, so it opens the popup just as RightButtonUp
// does.
constexpr MouseMessageEvent kMouseMessageEvents[] = {
    {ShellMouse::MouseMove, QEvent::MouseMove, Qt::NoButton},
    {ShellMouse::LeftButtonDown, QEvent::MouseButtonPress, Qt::LeftButton},
    {ShellMouse::LeftButtonUp, QEvent::MouseButtonRelease, Qt::LeftButton},
    {ShellMouse::LeftButtonDoubleClick, QEvent::MouseButtonDblClick, Qt::LeftButton},
    {ShellMouse::RightButtonDown, QEvent::MouseButtonPress, Qt::RightButton},
    {ShellMouse::RightButtonUp, QEvent::MouseButtonRelease, Qt::RightButton},
    {ShellMouse::RightButtonDoubleClick, QEvent::MouseButtonDblClick, Qt::RightButton},
    {ShellMouse::MiddleButtonDown, QEvent::MouseButtonPress, Qt::MiddleButton},
    {ShellMouse::MiddleButtonUp, QEvent::MouseButtonRelease, Qt::MiddleButton},
    {ShellMouse::MiddleButtonDoubleClick, QEvent::MouseButtonDblClick, Qt::MiddleButton},
    {ShellMouse::ContextMenu, QEvent::MouseButtonRelease, Qt::RightButton},
};

// The result points into the static table and needs no release; null means a message that
// windowMessage leaves to default handling.
const MouseMessageEvent* eventForMouseMessage(std::intptr_t mouseMessage)
{
    for (const MouseMessageEvent& entry : kMouseMessageEvents)
        if (entry.mouseMessage == mouseMessage)
            return &entry;
    return nullptr;
}

// Rows of the AND mask: all bits start as 1 (transparent), opaque pixels clear theirs.
QByteArray platformMask(const QImage& opaqueMask)
{
    const int stride = monoBitmapStride(opaqueMask.width());
    QByteArray rows(stride * opaqueMask.height(), char(0xFF));
    // A set pixel of a bitmap reads back as the colour of Qt::color1, so this comparison finds
    // opaque pixels whatever the bit order of the image.
    const QRgb opaque = QColor(Qt::color1).rgb();
    // The leftmost pixel is the highest bit: x = 10 lies in byte 1 of its row, where 0x80 >> 2 =
    // 0x20 is cleared. Padding bits beyond the width are not visited and stay 1.
    for (int y = 0; y < opaqueMask.height(); ++y)
        for (int x = 0; x < opaqueMask.width(); ++x)
            if (opaqueMask.pixel(x, y) == opaque)
                rows[y * stride + x / 8] = char(rows[y * stride + x / 8] & ~(0x80 >> (x % 8)));
    return rows;
}

}  // namespace

NativeIcon createNativeIcon(const QPixmap& picture)
{
    if (picture.isNull())
        return {};
    QImage colour(picture.size(), QImage::Format_RGB32);
    QBitmap mask(picture.size());
    const QBitmap pictureMask = picture.mask();
    if (pictureMask.isNull()) {
        mask.fill(Qt::color1);
    } else {
        // A new QImage has undefined pixels and drawPixmap leaves those under transparent areas as
        // they are, so black must be laid down before painting.
        colour.fill(Qt::black);
        mask = pictureMask;
    }
    // The temporary painter ends with this statement, so the image is finished before
    // createIconIndirect reads it.
    QPainter(&colour).drawPixmap(0, 0, picture);

    NativeIcon icon;
    icon.mask = createBitmap(mask.width(), mask.height(), platformMask(mask.toImage()));
    // Both handles pass to the caller; TrayWindow frees them in releaseIcon.
    icon.icon = createIconIndirect(icon.mask, colour);
    return icon;
}

TrayIcon::TrayIcon(const QPixmap& icon, const QString& tooltip, QMenu* popup, QObject* parent,
                   const char* name)
    : QObject(parent), popup(popup), picture(icon), tip(tooltip), addRetry(new QTimer(this))
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    // The timer is only prepared here; offerToShell starts it after a refusal.
    addRetry->setInterval(kAddRetryMs);
    connect(addRetry, &QTimer::timeout, this, &TrayIcon::offerToShell);
}

TrayIcon::~TrayIcon()
{
    // The Delete message needs the window, and hide also uses addRetry, a child that QObject's
    // destructor deletes later.
    hide();
}

void TrayIcon::setIcon(const QPixmap& icon)
{
    picture = icon;
    if (!window)
        return;
    // The new handle must exist before the message, because sendToShell reads it from the window.
    window->setPicture(picture);
    sendToShell(NotifyOperation::Modify);
}

void TrayIcon::setToolTip(const QString& tooltip)
{
    tip = tooltip;
    if (window)
        sendToShell(NotifyOperation::Modify);
}

void TrayIcon::show()
{
    if (window)
        return;
    window = std::make_unique<TrayWindow>(this);
    // Set before the first offer, so that the Add already carries the icon handle.
    window->setPicture(picture);
    offerToShell();
}

void TrayIcon::hide()
{
    addRetry->stop();
    if (!window)
        return;
    // The shell knows the icon by its window handle, so Delete has to go out before the window is
    // destroyed.
    sendToShell(NotifyOperation::Delete);
    window.reset();
}

// Reached from show, from the timer and after a shell restart. An active timer is not started
// again, as that would begin its interval anew: refused at 0 s, the icon is offered at 3 s, 6 s
// and so on until the shell accepts.
void TrayIcon::offerToShell()
{
    if (!window || sendToShell(NotifyOperation::Add))
        addRetry->stop();
    else if (!addRetry->isActive())
        addRetry->start();
}

// The window must exist; every caller checks that first.
bool TrayIcon::sendToShell(NotifyOperation operation)
{
    NotifyIconData data;
    data.cbSize = NotifyIconData::kSize;
    data.hWnd = window->nativeHandle();
    // Window handle and uID together identify the icon, so Add, Modify and Delete must use the
    // same pair.
    data.uID = 0;
    if (operation != NotifyOperation::Delete) {
        data.uFlags = NotifyIconData::Message | NotifyIconData::Icon | NotifyIconData::Tip;
        data.uCallbackMessage = kTrayCallbackMessage;
        data.hIcon = window->iconHandle();
        if (!tip.isNull()) {
            // left() counts UTF-16 units, but one character can take several bytes in the local
            // encoding, so the byte count is limited again for the copy.
            const QByteArray local = tip.left(kTipLength).toLocal8Bit();
            std::memcpy(data.szTip, local.constData(), std::min<qsizetype>(local.size(), kTipLength));
        }
    }
    return trayShell().notifyIcon(operation, data);
}

// The true returned for the four mouse types travels back through sendEvent and becomes
// windowMessage's "handled".
bool TrayIcon::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        mousePressEvent(static_cast<QMouseEvent*>(event));
        return true;
    case QEvent::MouseButtonRelease:
        mouseReleaseEvent(static_cast<QMouseEvent*>(event));
        return true;
    case QEvent::MouseButtonDblClick:
        mouseDoubleClickEvent(static_cast<QMouseEvent*>(event));
        return true;
    case QEvent::MouseMove:
        mouseMoveEvent(static_cast<QMouseEvent*>(event));
        return true;
    default:
        return QObject::event(event);
    }
}

// Moves and presses count as handled although nothing happens; a click is reported on release.
void TrayIcon::mouseMoveEvent(QMouseEvent*) {}

void TrayIcon::mousePressEvent(QMouseEvent*) {}

void TrayIcon::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        emit clicked(event->globalPosition().toPoint());
    } else if (event->button() == Qt::RightButton && popup) {
        // Active before and after the popup, so that a click elsewhere closes the menu.
        popup->activateWindow();
        // popup() returns without waiting for a choice, so the second activation takes place with
        // the menu open.
        popup->popup(event->globalPosition().toPoint());
        popup->activateWindow();
    }
}

// The release after a double click still reaches mouseReleaseEvent: down, up, double-click, up
// emits clicked, doubleClicked, clicked.
void TrayIcon::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit doubleClicked(event->globalPosition().toPoint());
}

TrayWindow::TrayWindow(TrayIcon* trayIcon)
    : trayIcon(trayIcon), nativeWindow(createWindowHandle([this](const NativeMessage& message) {
          return windowMessage(message);
      }))
{
    // Registered once for the process; 0 stands for not yet registered.
    if (!taskbarCreatedMessage)
        taskbarCreatedMessage = registerWindowMessage("TaskbarCreated");
}

TrayWindow::~TrayWindow()
{
    // The native window calls back into this object, so it goes while the members are still alive,
    // and before the icon it was shown with.
    destroyWindowHandle(nativeWindow);
    releaseIcon();
}

void TrayWindow::setPicture(const QPixmap& picture)
{
    releaseIcon();
    icon = createNativeIcon(picture);
}

// Clearing the handles at the end makes a repeated call do nothing, as zero handles are skipped.
void TrayWindow::releaseIcon()
{
    if (icon.mask)
        deleteObject(icon.mask);
    if (icon.icon)
        destroyIcon(icon.icon);
    icon = NativeIcon();
}

bool TrayWindow::windowMessage(const NativeMessage& message)
{
    if (message.message == kTrayCallbackMessage) {
        const MouseMessageEvent* entry = eventForMouseMessage(message.lParam);
        if (!entry)
            return false;
        // The position is that of the cursor at handling time; nothing in the message is read for
        // it.
        const QPoint globalPos = QCursor::pos();
        QMouseEvent event(entry->type, QPointF(mapFromGlobal(globalPos)), QPointF(globalPos),
                          entry->button, entry->button, Qt::NoModifier);
        // sendEvent delivers before it returns, so the event may live on the stack.
        return QCoreApplication::sendEvent(trayIcon, &event);
    }
    // A restarted shell has lost its icons, so the icon is added again. The message still goes on
    // to default handling.
    if (message.message == taskbarCreatedMessage)
        trayIcon->offerToShell();
    return false;
}

// Messages arriving through Qt and those from the window's callback meet in windowMessage.
bool TrayWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result)
{
    if (eventType == kNativeMessageType)
        return windowMessage(*static_cast<const NativeMessage*>(message));
    return QWidget::nativeEvent(eventType, message, result);
}
