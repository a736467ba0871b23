#pragma once
// Collects what goes to the toolkit's warning channel while an instance lives.
#include <QStringList>
#include <QtGlobal>

class WarningCapture {
public:
    WarningCapture();
    ~WarningCapture();
    WarningCapture(const WarningCapture&) = delete;
    WarningCapture& operator=(const WarningCapture&) = delete;

    QStringList warnings() const;

private:
    QtMessageHandler previous;
};
