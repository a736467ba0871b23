#pragma once
// Opening the section for the commands that look at a running system: an absent section is not
// created but reported.
#include "rtdb/rtdb_view.h"

// False, after the failure message, when the section does not exist or cannot be mapped.
bool openExisting(RtdbView& view);

// A variable index of the table, 0 to 11999.
bool readVariableIndex(const QString& text, int& index);

// A value as the table holds it, in its shortest exact-enough decimal form.
QString valueText(double value);
