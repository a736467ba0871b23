#pragma once
// An icon in the notification area with a tooltip and a popup menu, and the hidden window the
// shell talks to. The shell's mouse messages come back as mouse events and signals.
#include <cstdint>
#include <memory>

#include <QObject>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include "desktop/native_handle.h"
#include "desktop/notify_icon_data.h"
#include "desktop/window_messages.h"

class QMenu;
class QMouseEvent;
class QTimer;
class TrayWindow;

// The message the shell sends to TrayWindow for mouse activity on the icon.
constexpr std::uint32_t kTrayCallbackMessage = 0x8065;

class TrayIcon : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString toolTip READ toolTip WRITE setToolTip)
    Q_PROPERTY(QPixmap icon READ icon WRITE setIcon)

public:
    // While the shell refuses the icon (no tray yet: a driver started before the desktop's
    // panel), a shown icon is offered again this often until the shell takes it.
    static constexpr int kAddRetryMs = 3000;

    TrayIcon(const QPixmap& icon, const QString& tooltip, QMenu* popup, QObject* parent = nullptr,
             const char* name = nullptr);
    ~TrayIcon() override;

    QPixmap icon() const { return picture; }
    QString toolTip() const { return tip; }

    bool event(QEvent* event) override;

public slots:
    void setIcon(const QPixmap& icon);
    void setToolTip(const QString& tooltip);
    void show();
    void hide();

signals:
    void clicked(const QPoint& globalPos);
    void doubleClicked(const QPoint& globalPos);

protected:
    virtual void mouseMoveEvent(QMouseEvent* event);
    virtual void mousePressEvent(QMouseEvent* event);
    virtual void mouseReleaseEvent(QMouseEvent* event);
    virtual void mouseDoubleClickEvent(QMouseEvent* event);

private:
    friend class TrayWindow;
    bool sendToShell(NotifyOperation operation);
    void offerToShell();

    QMenu* popup;  // not owned; may be null
    QPixmap picture;
    QString tip;
    std::unique_ptr<TrayWindow> window;  // exists exactly while the icon is shown
    QTimer* addRetry;                    // runs while a shown icon is not in the tray
};

// The two handles of an icon built from a picture: the icon and its AND mask.
struct NativeIcon {
    NativeHandle icon = 0;
    NativeHandle mask = 0;
};

// Black where the picture is transparent, a mask with 1 for every transparent pixel (the padding
// of each row included); a picture without mask gives a fully opaque icon. A null picture
// gives no handles.
NativeIcon createNativeIcon(const QPixmap& picture);

// A parentless widget that is never shown; the shell reaches it through its handle.
class TrayWindow : public QWidget {
public:
    explicit TrayWindow(TrayIcon* trayIcon);
    ~TrayWindow() override;

    NativeHandle nativeHandle() const { return nativeWindow; }
    NativeHandle iconHandle() const { return icon.icon; }
    // Replaces the icon and its mask by ones built from the picture.
    void setPicture(const QPixmap& picture);
    // True when the message was handled; false leaves it to default handling.
    bool windowMessage(const NativeMessage& message);

protected:
    // Takes a NativeMessage handed in under the event type kNativeMessageType.
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void releaseIcon();

    NativeIcon icon;
    TrayIcon* trayIcon;
    NativeHandle nativeWindow;
};
