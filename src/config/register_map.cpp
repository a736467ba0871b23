#include "config/register_map.h"

#include <QtGlobal>

#include "config/point_faults.h"
#include "config/xml_file.h"

namespace {

// Every attribute of one point element. A type text from the tables shares the table's copy.
RegisterPoint readPoint(const XmlElement& e)
{
    RegisterPoint p;
    p.add = decimalInteger(e.attribute("add"));
    const QStringView dtype = e.attribute("dtype");
    p.dtypeCode = dataTypeForText(dtype);
    p.dtype = p.dtypeCode != TypeUnknown ? dataTypeText(p.dtypeCode) : dtype.toString();
    p.id = decimalInteger(e.attribute("id"));
    const QStringView reg = e.attribute("reg");
    p.regCode = regCodeForText(reg);
    p.reg = p.regCode != RegUnknown ? regText(p.regCode) : reg.toString();
    p.zero = e.attribute("zero").toDouble();
    p.k = e.attribute("k").toDouble();
    p.min = e.attribute("min").toString();
    p.max = e.attribute("max").toString();
    p.index = decimalInteger(e.attribute("index"));
    p.offsetadd = decimalInteger(e.attribute("offsetadd"));
    return p;
}

// The access text decides the lists: read only, write only, or both (the write list first).
void addPoint(RegisterMap& map, const RegisterPoint& point, QStringView access)
{
    if (access == readOnlyText()) {
        map.readPoints << point;
    } else if (access == writeOnlyText()) {
        map.writePoints << point;
    } else {
        map.writePoints << point;
        map.readPoints << point;
    }
}

// One point element: left out when a value makes it unusable, warned about when one is doubtful.
void readElement(RegisterMap& map, const XmlElement& e)
{
    const PointFaults faults = findPointFaults(e);
    RegisterPoint point;
    if (faults.excluding.isEmpty()) {
        point = readPoint(e);
        addPoint(map, point, e.attribute("rtype"));
    }
    const QString warning = pointFaultWarning(e.lineNumber(), point.index, faults);
    if (!warning.isEmpty())
        map.pointWarnings << warning;
}

// A register map is its document element with one element per point, each with attributes only.
XmlLimits mapLimits()
{
    XmlLimits limits;
    limits.maxElements = kMaxPoints;
    limits.flat = true;
    limits.elementsName = "points";
    return limits;
}

void append(PointList& to, PointList& from)
{
    if (to.isEmpty())
        to.swap(from);
    else
        to << from;
}

}  // namespace

bool readRegisterMap(const QString& directory, const QString& baseName, bool logPath, RegisterMap& map)
{
    const QString path = directory + "/" + baseName + "_Reg.xml";
    if (logPath)
        qDebug("%s", qUtf8Printable(path));
    RegisterMap read;
    if (!readXmlFile(path, baseName, "The file is not a runconfig file",
                     [&read](XmlElement& e) { readElement(read, e); }, mapLimits()))
        return false;
    for (const QString& warning : std::as_const(read.pointWarnings))
        qWarning("%s", qUtf8Printable(warning));
    for (const RegisterPoint& point : read.readPoints)
        if (point.regCode == RegUnknown)
            qWarning("Register map: the point of variable %d has the register type \"%s\", which is "
                     "none of the four known types; it is not polled",
                     point.index, qUtf8Printable(point.reg));
    append(map.readPoints, read.readPoints);
    append(map.writePoints, read.writePoints);
    map.pointWarnings << read.pointWarnings;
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
