// A recorded monitor stream read back record by record, as a monitor client shows it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/device_config.h"
#include "support/records.h"
#include "toolsupport/monitor_describe.h"

namespace {

// Cuts the stream into whole records, as the client does, and describes each.
std::vector<std::string> describeStream(const QByteArray& stream, bool raw)
{
    std::vector<std::string> lines;
    // Stops at the last whole record: a partial one at the end is left out, and a stream shorter
    // than one record gives no lines.
    for (qsizetype at = 0; at + MonitorRecord::kSize <= stream.size(); at += MonitorRecord::kSize) {
        MonitorRecord record;
        std::memcpy(record.bytes.data(), stream.constData() + at, MonitorRecord::kSize);
        lines.push_back(describeRecord(record, raw).toStdString());
    }
    return lines;
}

TEST(MonitorDescribe, RecordedStreamOfAPollExchangeAndAWrite)
{
    // The transaction number is read low byte first, so the last frame's 01 00 is tx 1 and not
    // 256. Its function byte 0x83 is 0x80 plus function 3, which marks an exception, and the byte
    // after it is the exception code 2.
    const QByteArray stream = streamOf({
        greetingRecord(3, 2, 1000, kGreetingRegbridge),
        frameRecord(MonitorRecord::Sent, "000000000006010300640002"),
        frameRecord(MonitorRecord::Received, "00000000000701030400 0AFFFF"),
        frameRecord(MonitorRecord::Sent, "000000000006022600280001020064"),
        frameRecord(MonitorRecord::Received, "010000000003018302"),
    });
    const std::vector<std::string> expected = {
        "greeting: regbridge, rmtPort low byte 3, read requests 2 (low byte), poll interval 1000 ms",
        "->   12  00 00 00 00 00 06 01 03 00 64 00 02  tx 0 unit 1 read holding registers (3) address 100 quantity 2",
        "<-   13  00 00 00 00 00 07 01 03 04 00 0A FF FF  tx 0 unit 1 read holding registers (3) 4 bytes: 10 65535",
        "->   15  00 00 00 00 00 06 02 26 00 28 00 01 02 00 64  tx 0 unit 2 write registers (0x26) address 40 "
        "quantity 1 2 bytes: 100",
        "<-    9  01 00 00 00 00 03 01 83 02  tx 1 unit 1 read holding registers (3) exception 2 illegal data address",
    };
    EXPECT_EQ(describeStream(stream, false), expected);
    // The raw form keeps direction, length and bytes and drops the decoded part. In the greeting
    // the interval 1000 appears as 03 E8, high byte first.
    EXPECT_EQ(describeStream(stream, true),
              (std::vector<std::string>{"greeting 03 02 03 E8 00", "->   12  00 00 00 00 00 06 01 03 00 64 00 02",
                           "<-   13  00 00 00 00 00 07 01 03 04 00 0A FF FF",
                           "->   15  00 00 00 00 00 06 02 26 00 28 00 01 02 00 64",
                           "<-    9  01 00 00 00 00 03 01 83 02"}));
}

TEST(MonitorDescribe, GreetingNamesTheProgramAndTakesLowBytes)
{
    struct Case {
        MonitorRecord record;
        const char* text;
    };
    // The greeting has one byte each for port and request count and two for the interval: 258 is
    // 0x102 and shows as 2, 300 is 0x12C and shows as 44, and 0x12345 keeps 0x2345, which is 9029
    // ms. A program byte that is not known is printed as its number.
    const Case cases[] = {
        {greetingRecord(3, 2, 1000, kGreetingRegbridge),
         "greeting: regbridge, rmtPort low byte 3, read requests 2 (low byte), poll interval 1000 ms"},
        {greetingRecord(258, 300, 50, kGreetingRegbridgeLw),
         "greeting: regbridge-lw, rmtPort low byte 2, read requests 44 (low byte), poll interval 50 ms"},
        {greetingRecord(1, 0, 0x12345, 7),
         "greeting: unknown program (byte 4 = 7), rmtPort low byte 1, read requests 0 (low byte), poll interval "
         "9029 ms"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describeGreeting(c.record, false).toStdString(), c.text);
}

TEST(MonitorDescribe, RecordsThatAreNoFrameCopies)
{
    MonitorRecord unknown = frameRecord(MonitorRecord::Sent, "00");
    unknown.bytes[MonitorRecord::kKindOffset] = 9;
    EXPECT_EQ(describeRecord(unknown, false), QStringLiteral("?? record of kind 9"));

    MonitorRecord tooLong = frameRecord(MonitorRecord::Received, "00");
    // The length field is stored low byte first: the 1 from the single byte frame stays in the
    // first byte, and 0x10 in the second adds 4096. Such a length is reported instead of being
    // used to read the bytes.
    tooLong.bytes[MonitorRecord::kLengthOffset + 1] = 0x10;  // 4096 + 1
    EXPECT_EQ(describeRecord(tooLong, false), QStringLiteral("<- bad length field 4097"));

    // Length 0 is accepted as a length; the frame is only reported as too short to decode.
    const MonitorRecord empty = frameRecord(MonitorRecord::Sent, "");
    EXPECT_EQ(describeRecord(empty, false), QStringLiteral("->    0  short frame of 0 bytes"));
}

}  // namespace
