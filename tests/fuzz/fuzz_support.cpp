/*
 * Prepares a process for fuzzing and supplies its material. setUpOnce keeps its results in
 * statics, so repeated calls return the same section name, while samplePoints builds the same list
 * of points at each call. An Input hands out the fuzz bytes front to back through one shared
 * position, and reads past the end come back short instead of failing.
 */
#include "fuzz_support.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdlib>
#include <unistd.h>

#include "platform/shared_section.h"

namespace fuzz {

namespace {

QString sectionName;

void dropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

void removeSection() { SharedSection::remove(sectionName); }

RegisterPoint point(RegCode reg, DataTypeCode type, int add, int index)
{
    RegisterPoint p;
    p.regCode = reg;
    p.reg = regText(reg);
    p.dtypeCode = type;
    p.dtype = dataTypeText(type);
    p.id = 1 + add % 3;
    p.add = add;
    p.index = index;
    // Multiples of 4 get 20, 24, 28 or 32, the others 0 to 8: index 4 gives 24, index 13 gives 4.
    p.offsetadd = index % 4 == 0 ? 20 + index % 16 : index % 9;
    p.k = 0.5;
    p.zero = 1;
    if (index % 5 == 0)
        p.max = QStringLiteral("1000");
    if (index % 7 == 0)
        p.min = QStringLiteral("-5");
    return p;
}

}  // namespace

QString setUpOnce()
{
    // Without TZ the C library looks at /etc/localtime at every local time a text report takes.
    static const bool zoneSet = setenv("TZ", "UTC", 0) == 0;
    (void)zoneSet;
    // QCoreApplication goes on referring to argc and argv, so both must outlive this call.
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* application = new QCoreApplication(argc, argv);
    (void)application;
    qInstallMessageHandler(dropMessage);
    // The name stays set after the first call, so the removal is registered once; the process id
    // keeps parallel runs apart.
    if (sectionName.isEmpty()) {
        sectionName = QStringLiteral("rbfuzz_%1").arg(getpid());
        std::atexit(removeSection);
    }
    return sectionName;
}

PointList samplePoints()
{
    PointList points;
    int index = 0;
    // Close together: requests with several slots, wide values among them.
    for (int add = 0; add < 24; ++add) {
        points << point(RegHolding, DataTypeCode(1 + add % 11), add, index++);
        points << point(add % 2 ? RegCoils : RegDiscreteInputs, TypeBit, add, index++);
    }
    // Far apart: one request each, so the plan has more than 256 requests.
    for (int i = 0; i < 270; ++i)
        points << point(i % 2 ? RegInput : RegHolding, DataTypeCode(1 + i % 11), 1000 + 40 * i, index++);
    return points;
}

QByteArray Input::bytes(std::size_t count)
{
    const std::uint8_t* from = view(count);
    return QByteArray(reinterpret_cast<const char*>(from), qsizetype(count));
}

const std::uint8_t* Input::view(std::size_t& count)
{
    // With size 10, at 7 and count 5, count becomes 3 and at 10; the next call then yields count
    // 0.
    const std::uint8_t* from = data + std::min(at, size);
    count = std::min(count, size - std::min(at, size));
    at += count;
    return from;
}

}  // namespace fuzz
