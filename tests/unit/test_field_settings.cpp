// The pieces under the connections in the field: address lists and the bound on log lines.
#include <gtest/gtest.h>

#include "config/address_list.h"
#include "platform/log_limit.h"
#include "support/event_loop.h"
#include "support/warning_capture.h"

namespace {

TEST(AddressList, AddressesAndNetworks)
{
    const AddressList list = parseAddressList(" 127.0.0.2,10.0.0.0/8  192.168.1.0/255.255.255.0 ::1 x 1.2.3.4/40");
    EXPECT_EQ(list.networks.size(), 4);
    EXPECT_EQ(list.rejected, QStringList({"x", "1.2.3.4/40"}));
    const struct {
        const char* address;
        bool in;
    } cases[] = {{"127.0.0.2", true},      {"127.0.0.3", false}, {"10.255.0.1", true},  {"11.0.0.1", false},
                 {"192.168.1.77", true},   {"192.168.2.1", false}, {"::1", true},      {"::2", false},
                 {"::ffff:127.0.0.2", true}, {"::ffff:127.0.0.1", false}};
    for (const auto& c : cases)
        EXPECT_EQ(list.contains(QHostAddress(QString::fromLatin1(c.address))), c.in) << c.address;
    EXPECT_TRUE(parseAddressList("  ").networks.isEmpty());
}

// A storm gives `burst` lines at once and then one summary per window with the count and the
// last line held back; a quiet window lets the next line out at once.
TEST(LogLimit, BurstThenOneSummaryPerWindow)
{
    ensureApplication();
    WarningCapture capture;
    constexpr int kWindowMs = 300;
    LogLimit limit(LogLimit::Warning, 2, kWindowMs);
    for (int i = 0; i < 50; ++i)
        limit.write(QStringLiteral("event %1").arg(i));
    EXPECT_EQ(capture.warnings(), QStringList({"event 0", "event 1"}));
    ASSERT_TRUE(waitUntil([&] { return capture.warnings().size() == 3; }, 5000));
    EXPECT_EQ(capture.warnings()[2], "48 more like this in the last 0.3 s, not logged one by one; the last: event 49");

    // Still storming: the next window's lines make one summary only.
    for (int i = 0; i < 10; ++i)
        limit.write(QStringLiteral("again %1").arg(i));
    EXPECT_EQ(capture.warnings().size(), 3);
    ASSERT_TRUE(waitUntil([&] { return capture.warnings().size() == 4; }, 5000));
    EXPECT_TRUE(capture.warnings()[3].startsWith("10 more like this")) << qPrintable(capture.warnings()[3]);

    waitUntil([] { return false; }, 2 * kWindowMs);
    limit.write(QStringLiteral("later"));
    EXPECT_EQ(capture.warnings().last(), "later");
}

}  // namespace
