#include "process/exe_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString executablePath(const QByteArray& argv0, const QString& fallback)
{
    const QString given = QFile::decodeName(argv0);
    if (given.contains(QLatin1Char('/')))
        return QDir::cleanPath(QDir::current().absoluteFilePath(given));
    if (!given.isEmpty()) {
        const QStringList dirs = QString::fromLocal8Bit(qgetenv("PATH")).split(QLatin1Char(':'));
        for (const QString& dir : dirs) {
            const QFileInfo candidate(QDir(dir.isEmpty() ? QStringLiteral(".") : dir), given);
            if (candidate.isFile() && candidate.isExecutable())
                return QDir::cleanPath(candidate.absoluteFilePath());
        }
    }
    return fallback;
}

ConfigLocation splitExecutablePath(const QString& path)
{
    QString normalised = path;
    normalised.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const int slash = normalised.lastIndexOf(QLatin1Char('/'));
    ConfigLocation location;
    location.directory = slash < 0 ? QStringLiteral(".") : normalised.left(slash);
    QString name = normalised.mid(slash + 1);
    const int n = name.size();
    if (n > 4 && name.at(n - 4) == QLatin1Char('.'))
        name.chop(4);
    location.baseName = name;
    return location;
}
