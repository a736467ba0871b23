/*
 * Writes small XML configuration files into a temporary directory and makes up section names. Both
 * XML writers wrap their entries in a document element called baseName and pass the text to
 * writeFile(), which replaces an earlier file of that name. The directory is removed together with
 * its TempConfigDir.
 */
#include "support/temp_config.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <atomic>
#include <unistd.h>

TempConfigDir::TempConfigDir() = default;

QString TempConfigDir::filePath(const QString& name) const { return dir.filePath(name); }

void TempConfigDir::writeFile(const QString& name, const QByteArray& bytes) const
{
    QFile file(filePath(name));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

void TempConfigDir::writeDeviceFile(const QString& baseName, const QList<QPair<QString, QString>>& settings) const
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<%1>\n").arg(baseName);
    // Both texts go into one arg() call, so a value that contains %2 is not substituted again.
    for (const auto& s : settings)
        xml += QStringLiteral("  <%1>%2</%1>\n").arg(s.first, s.second);
    xml += QStringLiteral("</%1>\n").arg(baseName);
    writeFile(baseName + ".xml", xml.toUtf8());
}

void TempConfigDir::writeRegisterMap(const QString& baseName, const QStringList& pointAttributes) const
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<%1>\n").arg(baseName);
    for (const QString& attributes : pointAttributes)
        xml += QStringLiteral("  <point %1/>\n").arg(attributes);
    xml += QStringLiteral("</%1>\n").arg(baseName);
    writeFile(baseName + "_Reg.xml", xml.toUtf8());
}

QString uniqueSectionName()
{
    static std::atomic<int> counter{0};
    // The process id separates test programs running side by side, the counter the calls within
    // one: rbtest_4711_0, then rbtest_4711_1.
    return QStringLiteral("rbtest_%1_%2").arg(getpid()).arg(counter++);
}
