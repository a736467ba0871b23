#include "process/log_lines.h"

#include <QStringList>
#include <cstdio>
#include <sys/stat.h>

namespace {

LogForm installedForm = LogForm::Stamped;

struct Level {
    QtMsgType type;
    int syslog;
    const char* name;
};

const Level kLevels[] = {
    {QtDebugMsg, 7, "debug"},       {QtInfoMsg, 6, "info"},   {QtWarningMsg, 4, "warning"},
    {QtCriticalMsg, 3, "critical"}, {QtFatalMsg, 2, "fatal"},
};

const Level& levelOf(QtMsgType type)
{
    for (const Level& level : kLevels)
        if (level.type == type)
            return level;
    return kLevels[2];
}

void writeLines(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    const QByteArray lines = formatLogLines(installedForm, type, text, QDateTime::currentDateTime());
    std::fwrite(lines.constData(), 1, std::size_t(lines.size()), stderr);
    std::fflush(stderr);
}

}  // namespace

LogForm logFormOfStandardError()
{
    const QByteArray stream = qgetenv("JOURNAL_STREAM");
    const QList<QByteArray> parts = stream.split(':');
    struct stat info;
    if (parts.size() != 2 || ::fstat(2, &info) != 0)
        return LogForm::Stamped;
    bool deviceOk = false;
    bool inodeOk = false;
    const qulonglong device = parts[0].toULongLong(&deviceOk);
    const qulonglong inode = parts[1].toULongLong(&inodeOk);
    return deviceOk && inodeOk && device == qulonglong(info.st_dev) && inode == qulonglong(info.st_ino)
               ? LogForm::Journal
               : LogForm::Stamped;
}

QByteArray formatLogLines(LogForm form, QtMsgType type, const QString& text, const QDateTime& when)
{
    const Level& level = levelOf(type);
    const QByteArray prefix =
        form == LogForm::Journal
            ? "<" + QByteArray::number(level.syslog) + ">"
            : when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz ")).toLatin1() + level.name + ": ";
    QString body = text;
    if (body.endsWith(QLatin1Char('\n')))
        body.chop(1);
    QByteArray out;
    for (const QString& line : body.split(QLatin1Char('\n')))
        out += prefix + line.toUtf8() + '\n';
    return out;
}

void installLogLines()
{
    installedForm = logFormOfStandardError();
    qInstallMessageHandler(writeLines);
}
