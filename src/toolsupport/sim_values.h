#pragma once
// regsim's value file: text lines "hr|ir|co|di ADDR VALUE..." (sim_bank.h), read with bounds so
// that a file that is no such text (a device, a binary, an endless stream) is refused promptly.
#include <QString>

#include "toolsupport/sim_bank.h"

namespace sim {

constexpr int kMaxValueLineBytes = 4096;
constexpr qint64 kMaxValueFileBytes = 16 * 1024 * 1024;

// Applies every line of the file to the bank. False, with "PATH: REASON" or "PATH:LINE: REASON"
// in error, when the file cannot be opened, is larger than kMaxValueFileBytes, holds a line that
// is not text (a NUL or other control byte, not UTF-8, longer than kMaxValueLineBytes), or a line
// that applyValueLine refuses.
bool loadValueFile(const QString& path, Bank& bank, QString& error);

}  // namespace sim
