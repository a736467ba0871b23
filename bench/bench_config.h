/*
 * Writes the pair of XML files that describe a device and its points, and builds section names for
 * a benchmark's own store. Both helpers are inline and keep no state.
 */
#pragma once
// Configuration files and private store sections for the benchmarks.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <unistd.h>

#include "modbus/type_texts.h"

namespace bench {

// NAME.xml and NAME_Reg.xml in dir: points Word points in holding registers at add 0, 1, 2, ...,
// one per variable.
inline void writeConfig(const QString& dir, const QString& name, int frameLen, int points, int cycTime = 1000,
                        int iPort = 0, int rmtPort = 0)
{
    QFile device(dir + "/" + name + ".xml");
    device.open(QIODevice::WriteOnly);
    // The name becomes the root element as well as the file name, so it must be a valid XML
    // element name.
    device.write(QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<%1><frameLen>%2</frameLen><cycTime>%3</cycTime>"
                         "<iPort>%4</iPort><rmtPort>%5</rmtPort><stateVar>11999</stateVar></%1>\n")
                     .arg(name).arg(frameLen).arg(cycTime).arg(iPort).arg(rmtPort)
                     .toUtf8());
    QFile map(dir + "/" + name + "_Reg.xml");
    map.open(QIODevice::WriteOnly);
    map.write(QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<%1>\n").arg(name).toUtf8());
    // Built once because these attributes are the same for every point; only add and index change
    // in the loop.
    const QByteArray attributes = QString("rtype=\"%1\" id=\"1\" reg=\"%2\" dtype=\"%3\" zero=\"0\" k=\"1\"")
                                      .arg(readOnlyText(), regText(RegHolding), dataTypeText(TypeWord))
                                      .toUtf8();
    for (int i = 0; i < points; ++i)
        map.write("  <point " + attributes + " add=\"" + QByteArray::number(i) + "\" index=\""
                  + QByteArray::number(i) + "\"/>\n");
    map.write(QString("</%1>\n").arg(name).toUtf8());
}

inline QString sectionName(const char* what)
{
    // The process id keeps runs at the same time apart: process 4321 with "decode" gets
    // rbbench_4321_decode. The same text gives the same name again within one process.
    return QString("rbbench_%1_%2").arg(getpid()).arg(what);
}

}  // namespace bench
