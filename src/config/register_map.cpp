#include "config/register_map.h"

#include <QDomElement>
#include <QtGlobal>

#include "config/xml_file.h"

namespace {

RegisterPoint readPoint(const QDomElement& e)
{
    RegisterPoint p;
    p.add = decimalInteger(e.attribute("add"));
    p.dtype = e.attribute("dtype");
    p.dtypeCode = dataTypeForText(p.dtype);
    p.id = decimalInteger(e.attribute("id"));
    p.reg = e.attribute("reg");
    p.regCode = regCodeForText(p.reg);
    p.zero = e.attribute("zero").toDouble();
    p.k = e.attribute("k").toDouble();
    p.min = e.attribute("min");
    p.max = e.attribute("max");
    p.index = decimalInteger(e.attribute("index"));
    p.offsetadd = decimalInteger(e.attribute("offsetadd"));
    return p;
}

}  // namespace

bool readRegisterMap(const QString& directory, const QString& baseName, bool logPath, RegisterMap& map)
{
    const QString path = directory + "/" + baseName + "_Reg.xml";
    if (logPath)
        qDebug("%s", qUtf8Printable(path));
    QDomDocument document;
    if (!readXmlFile(path, baseName, "The file is not a runconfig file", document))
        return false;
    for (QDomElement e = document.documentElement().firstChildElement(); !e.isNull();
         e = e.nextSiblingElement()) {
        const RegisterPoint point = readPoint(e);
        const QString access = e.attribute("rtype");
        if (access != writeOnlyText() && point.regCode == RegUnknown)
            qWarning("Register map: the point of variable %d has the register type \"%s\", which is "
                     "none of the four known types; it is not polled",
                     point.index, qUtf8Printable(point.reg));
        if (access == readOnlyText()) {
            map.readPoints << point;
        } else if (access == writeOnlyText()) {
            map.writePoints << point;
        } else {
            map.writePoints << point;
            map.readPoints << point;
        }
    }
    return true;
}

bool loadRegisterMap(const QString& directory, const QString& baseName, qint32 frameLen,
                     const BuildOptions& options, RegisterMap& map, Plan& plan)
{
    if (!readRegisterMap(directory, baseName, true, map))
        return false;
    buildPlan(map.readPoints, frameLen, options, plan);
    return true;
}
