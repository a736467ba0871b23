#pragma once
// The drivers' lines on standard error. Under systemd, when JOURNAL_STREAM names the stream that
// standard error is, each line starts with its syslog level as journald reads it ("<4>" for a
// warning); otherwise with the local date and time and the level's name.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

enum class LogForm { Journal, Stamped };

// Journal when JOURNAL_STREAM ("DEVICE:INODE") matches standard error, Stamped otherwise.
LogForm logFormOfStandardError();

// The bytes written for one message: one line per line of text (a final line break dropped),
// each ended by "\n". Journal: "<7>" debug, "<6>" info, "<4>" warning, "<3>" critical, "<2>" fatal;
// Stamped: "2026-12-18 14:20:44.123 warning: ".
QByteArray formatLogLines(LogForm form, QtMsgType type, const QString& text, const QDateTime& when);

// Routes the toolkit's debug, info and warning channels through formatLogLines onto standard
// error, in the form logFormOfStandardError() gives at the time of the call.
void installLogLines();
