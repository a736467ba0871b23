// Bad point values as both engines load and poll them: a point whose index, add or id cannot be
// used is left out with a warning naming its line, so nothing reaches variable 0 or a register it
// does not name; doubtful k, zero and max values are warned about and decode as they always did.
#include <gtest/gtest.h>

#include <cmath>

#include "support/engine_harness.h"
#include "support/lw_harness.h"
#include "support/scripted_device.h"
#include "support/temp_config.h"
#include "support/warning_capture.h"

namespace {

constexpr double kUntouched = 42;  // variable 0 holds this before the poll
constexpr int kFirstLine = 3;      // of the first point in the written map

struct PointCase {
    const char* attributes;
    int variable;      // read afterwards, when not -1
    double value;      // expected there; NaN: a NaN
    const char* warning;  // nullptr: none
};

const PointCase kCases[] = {
    {"add=\"0\" index=\"5\"", 5, 7, nullptr},
    {"add=\"1\" index=\"ten\"", -1, 0, "index \"ten\" is not a whole number from 0 to 11999: the point is left out"},
    {"add=\"2\" index=\"2147483648\"", -1, 0, "index \"2147483648\" is not a whole number"},
    {"add=\"70000\" index=\"0\"", -1, 0, "add \"70000\" is outside 0-65535: the point is left out"},
    {"add=\"3\" index=\"0\" id=\"300\"", -1, 0, "id \"300\" is outside 0-255: the point is left out"},
    {"add=\"4\" index=\"6\" k=\"nan\"", 6, NAN, "(variable 6): k \"nan\" is not a finite number, taken as nan"},
    {"add=\"5\" index=\"7\" zero=\"inf\"", 7, INFINITY, "(variable 7): zero \"inf\" is not a finite number"},
    {"add=\"6\" index=\"8\" max=\"abc\"", 8, 0, "(variable 8): max \"abc\" is not a number, taken as the limit 0"},
};

QStringList mapPoints()
{
    const QString common = QStringLiteral("rtype=\"%1\" reg=\"%2\" dtype=\"%3\" ")
                               .arg(readOnlyText(), regText(RegHolding), dataTypeText(TypeWord));
    QStringList points;
    for (const PointCase& c : kCases) {
        QString attributes = common + QString::fromUtf8(c.attributes);
        if (!attributes.contains("id="))
            attributes += " id=\"1\"";
        if (!attributes.contains("k="))
            attributes += " k=\"1\"";
        points << attributes;
    }
    return points;
}

// Every register of the answer holds 7.
QByteArray sevens(const QByteArray& request)
{
    const int quantity = quint8(request[10]) << 8 | quint8(request[11]);
    return QByteArray::fromHex("0007").repeated(quantity);
}

void expectWarnedAndStored(const QStringList& allWarnings, const std::function<double(int)>& value)
{
    const QStringList warnings = allWarnings.filter("Register map, line ");
    int expected = 0;
    for (int i = 0; i < int(std::size(kCases)); ++i) {
        const PointCase& c = kCases[i];
        SCOPED_TRACE(c.attributes);
        if (c.warning) {
            const QString line = QStringLiteral("Register map, line %1").arg(kFirstLine + i);
            const QStringList found = warnings.filter(line + ":") + warnings.filter(line + " (");
            ASSERT_EQ(found.size(), 1) << qPrintable(warnings.join('\n'));
            EXPECT_TRUE(found[0].contains(QString::fromUtf8(c.warning))) << qPrintable(found[0]);
            ++expected;
        }
        if (c.variable < 0)
            continue;
        if (std::isnan(c.value))
            EXPECT_TRUE(std::isnan(value(c.variable)));
        else
            EXPECT_EQ(value(c.variable), c.value);
    }
    EXPECT_EQ(warnings.size(), expected) << qPrintable(warnings.join('\n'));
    EXPECT_EQ(value(0), kUntouched);
}

TEST(EngineBadPoints, RegbridgePollsOnlyThePointsKept)
{
    WarningCapture capture;
    TempConfigDir dir;
    dir.writeDeviceFile("pump1", {{"frameLen", "255"}, {"iPort", "502"}, {"cycTime", "100"}});
    dir.writeRegisterMap("pump1", mapPoints());
    EngineHarness h;
    h.driver.loadConfiguration(dir.path(), "pump1");
    ASSERT_EQ(h.driver.requestCount, 1);
    h.store().setValue(0, 0, kUntouched);

    h.connectDevice();
    h.poll(0, 0);
    const QByteArray request = h.lastCopy(MonitorRecord::Sent);
    ASSERT_EQ(request.size(), 12);
    h.deliver(0, answerTo(request, sevens(request)));
    expectWarnedAndStored(capture.warnings(), [&h](int index) { return h.store().value(0, index); });
}

TEST(EngineBadPoints, RegbridgeLwPollsOnlyThePointsKept)
{
    WarningCapture capture;
    ScriptedDevice device;
    device.responder = [](const QByteArray& request) { return readAnswer(request, sevens(request)); };
    LwHarness lw;
    LwDeviceFile file;
    file.port = device.port();
    lw.loadMap(file, mapPoints());
    ASSERT_EQ(lw.driver().requestCount, 1);
    lw.setValue(0, kUntouched);
    ASSERT_TRUE(lw.waitConnected());
    ASSERT_TRUE(lw.tickUntil([&] { return lw.value(5) == 7; }, 20));
    expectWarnedAndStored(capture.warnings(), [&lw](int index) { return lw.value(index); });
}

}  // namespace
