#pragma once
// What the integrators' tools (programs beside the drivers) share on the command line: lines on
// standard output, one-line failure messages on standard error named after the program, and
// numbers checked against their range.
#include <QString>

constexpr int kExitFailure = 1;  // the work could not be done: no section, no peer, a time-out
constexpr int kExitUsage = 2;    // bad arguments

// The line in UTF-8 and a newline on standard output, flushed at once.
void printLine(const QString& line);
// "PROGRAM: message" on standard error.
void printWarning(const QString& message);
// The same, returning kExitFailure.
int failWith(const QString& message);
// "PROGRAM: message (see PROGRAM --help)" on standard error; returns kExitUsage.
int usageError(const QString& message);

// From now on only warnings and worse reach standard error, one line each: the configuration
// readers' warnings are the drivers' own texts, their debug output (path, counts) is not shown.
void showOnlyWarnings();

// A base-10 integer from minimum to maximum, the whole text.
bool readInteger(const QString& text, qint64 minimum, qint64 maximum, qint64& value);
// A number of seconds above 0 (fractions allowed).
bool readSeconds(const QString& text, double& seconds);
