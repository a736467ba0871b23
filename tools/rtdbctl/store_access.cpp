/*
 * Opens a section that must already exist, printing the reason on failure, and converts variable
 * indexes from text and values to text for the commands, keeping no state of its own.
 */
#include "store_access.h"

#include "toolsupport/command_line.h"

bool openExisting(RtdbView& view)
{
    if (view.attachExisting())
        return true;
    if (view.sectionMissing())
        failWith(QStringLiteral("no section %1: is the driver running?").arg(view.sectionName()));
    else
        failWith(view.errorText());
    return false;
}

bool readVariableIndex(const QString& text, int& index)
{
    qint64 value = 0;
    if (!readInteger(text, 0, rtdb::kVariableCount - 1, value))
        return false;
    index = int(value);
    return true;
}

QString valueText(double value)
{
    return QString::number(value, 'g', 15);
}
