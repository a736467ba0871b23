/*
 * Swaps in a process-wide Qt message handler that gathers warning texts in one shared list. A new
 * instance empties the list, and the destructor puts the earlier handler back.
 */
#include "support/warning_capture.h"

namespace {
QStringList captured;

void collect(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg)
        captured << message;
}
}

WarningCapture::WarningCapture()
{
    captured.clear();
    previous = qInstallMessageHandler(collect);
}

WarningCapture::~WarningCapture() { qInstallMessageHandler(previous); }

QStringList WarningCapture::warnings() const { return captured; }
