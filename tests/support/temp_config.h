#pragma once
// A temporary directory holding a driver's configuration files, and private store sections.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>

class TempConfigDir {
public:
    TempConfigDir();
    QString path() const { return dir.path(); }
    QString filePath(const QString& name) const;
    void writeFile(const QString& name, const QByteArray& bytes) const;
    // Writes NAME.xml with one child element per setting, in the given order.
    void writeDeviceFile(const QString& baseName, const QList<QPair<QString, QString>>& settings) const;
    // Writes NAME_Reg.xml (UTF-8) with one <point .../> per entry of pointAttributes, each a list
    // of attribute="value" pairs already formatted.
    void writeRegisterMap(const QString& baseName, const QStringList& pointAttributes) const;

private:
    QTemporaryDir dir;
};

// A shared-memory section name of its own for each call, so that unit tests never meet the
// programs' "RAMRT" nor each other.
QString uniqueSectionName();
