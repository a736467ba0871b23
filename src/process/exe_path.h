#pragma once
// Where a driver finds its configuration: the directory and base name of its own executable.
#include <QByteArray>
#include <QString>

struct ConfigLocation {
    QString directory;  // "/" as separator, no trailing separator
    QString baseName;   // file name without its extension
};

// The program's path from its first argument, made absolute without resolving symbolic links
// (a link named pump1 reads pump1.xml beside the link). A bare name is looked up on PATH as the
// shell did; when nothing fits, fallback (the application's own file path) is used.
QString executablePath(const QByteArray& argv0, const QString& fallback);

// Splits a path into directory and base name. The last four characters of the file name are
// dropped only when they are a dot and three characters (pump1.exe and pump1 both give pump1).
ConfigLocation splitExecutablePath(const QString& path);
