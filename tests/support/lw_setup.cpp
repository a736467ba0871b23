/*
 * Turns the test's structs into the two configuration files of a driver. LwPoint::attributes()
 * renders one point as a string of attribute pairs, and writeLwConfig() collects these for the
 * register map after writing the device settings. Optional values are left out entirely rather
 * than written empty, so a test can exercise a missing setting.
 */
#include "support/lw_setup.h"

namespace {

QString accessText(Access access)
{
    switch (access) {
    case Access::ReadOnly: return readOnlyText();
    case Access::WriteOnly: return writeOnlyText();
    default: return QStringLiteral("读写");
    }
}

}  // namespace

QString LwPoint::attributes() const
{
    // Seventeen significant digits let k and zero read back as exactly the same double: 0.1 is
    // written as 0.10000000000000001.
    QString text = QStringLiteral("rtype=\"%1\" dtype=\"%2\" id=\"%3\" add=\"%4\" reg=\"%5\" index=\"%6\" "
                                  "k=\"%7\" zero=\"%8\" offsetadd=\"%9\"")
                       .arg(accessText(access), dataTypeText(type))
                       .arg(id)
                       .arg(add)
                       .arg(regText(reg))
                       .arg(index)
                       .arg(k, 0, 'g', 17)
                       .arg(zero, 0, 'g', 17)
                       .arg(offsetadd);
    if (!max.isEmpty())
        text += QStringLiteral(" max=\"%1\"").arg(max);
    if (!min.isEmpty())
        text += QStringLiteral(" min=\"%1\"").arg(min);
    return text;
}

void writeLwConfig(const TempConfigDir& dir, const QString& baseName, const LwDeviceFile& file,
                   const QList<LwPoint>& points)
{
    // Numbers are written as given, without a range check, so a test can also configure a port
    // above 65535.
    QList<QPair<QString, QString>> settings = {{"frameLen", QString::number(file.frameLen)},
                                               {"cycTime", QString::number(file.cycTime)},
                                               {"ipAddress", file.ipAddress},
                                               {"iPort", QString::number(file.port)},
                                               {"ipAddress2", file.ipAddress2},
                                               {"rmtPort", QString::number(file.rmtPort)}};
    if (file.withStateVar)
        settings.append({"stateVar", QString::number(file.stateVar)});
    // Zero is a real setting and is written; only negative values, such as the default -1, leave
    // the element out.
    if (file.deadAfter >= 0)
        settings << qMakePair(QStringLiteral("deadAfter"), QString::number(file.deadAfter));
    dir.writeDeviceFile(baseName, settings);
    QStringList attributes;
    for (const LwPoint& point : points)
        attributes << point.attributes();
    dir.writeRegisterMap(baseName, attributes);
}
