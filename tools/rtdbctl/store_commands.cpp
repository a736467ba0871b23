// The commands that create the section, read it and post control requests.
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QStringDecoder>
#include <QThread>

#include "modbus/value_list.h"
#include "toolsupport/command_line.h"
#include "commands.h"
#include "store_access.h"

namespace {

constexpr int kPollMs = 10;   // how often write looks at the flag
// One byte of the text field stays free; runWrite refuses a longer text instead of cutting it.
constexpr int kMaxText = int(rtdb::kTextFieldSize) - 1;

// As the host runtime posts: index, text, then the flag 1.
void post(RtdbView& view, int index, const QString& text)
{
    view.setControlRequest(0, index, text);
    // The flag goes last because it announces the request: set earlier, it could let a reader pick
    // up the previous index or text.
    view.setControlFlag(0, 1);
}

QString quoted(const QByteArray& text) { return '"' + QString::fromLatin1(text) + '"'; }

// A device's message: UTF-8 when it is valid UTF-8, else GB2312 as the field's devices write.
QString messageText(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    // hasError means something only after the conversion above has run. Plain ASCII passes as
    // UTF-8 and never reaches the second decoder.
    if (!utf8.hasError())
        return text;
    QStringDecoder gb2312("GB2312");
    return gb2312(bytes);
}

}  // namespace

int runInit(const Request& request)
{
    RtdbView probe(request.section);
    // Has to come before the second view attaches: that one creates a missing section, after which
    // the two cases could no longer be told apart.
    const bool existed = probe.attachExisting();
    RtdbView view(request.section);
    if (!view.attachWithoutNotice(1))
        return failWith(view.errorText());
    printLine(existed ? QStringLiteral("section %1 exists; marker set").arg(request.section)
                      : QStringLiteral("section %1 created (%2 bytes); marker set")
                            .arg(request.section).arg(rtdb::kStationSize));
    return 0;
}

int runShow(const Request& request)
{
    RtdbView view(request.section);
    if (!openExisting(view))
        return kExitFailure;
    // Read once, so that the number and the "(pending)" behind it agree even if the driver clears
    // the flag in between.
    const int flag = view.controlFlag(0);
    printLine(QStringLiteral("section   %1").arg(request.section));
    printLine(QStringLiteral("marker    %1").arg(view.marker()));
    printLine(QStringLiteral("mailbox   index %1, text %2, flag %3%4")
                  .arg(view.controlIndex(0))
                  .arg(quoted(view.controlText(0)))
                  .arg(flag)
                  .arg(flag == 1 ? QStringLiteral(" (pending)") : QString()));
    printLine(QStringLiteral("messages  count %1").arg(view.messageCount()));
    return 0;
}

int runGet(const Request& request)
{
    QList<int> indexes;
    // Every index is checked before the section is opened, so one bad index means that no value is
    // printed. Order and duplicates stay as typed.
    for (const QString& argument : request.arguments) {
        int index = 0;
        if (!readVariableIndex(argument, index))
            return usageError(QStringLiteral("bad variable index \"%1\": 0 to %2").arg(argument).arg(rtdb::kVariableCount - 1));
        indexes << index;
    }
    RtdbView view(request.section);
    if (!openExisting(view))
        return kExitFailure;
    printLine(QStringLiteral("index  value"));
    for (int index : indexes)
        printLine(QStringLiteral("%1  %2").arg(index, 5).arg(valueText(view.value(0, index))));
    return 0;
}

int runMessages(const Request& request)
{
    RtdbView view(request.section);
    if (!openExisting(view))
        return kExitFailure;
    const int count = view.messageCount();
    // A usable count is the number of the slot written last, plus one. With any other count the
    // slots are listed plainly from 0 upwards.
    const bool inRing = count >= 1 && count <= rtdb::kMessageSlots;
    // Oldest first: the slot after the one written last, round the ring to that one.
    QList<int> order;
    // With 10 slots and a count of 3, k = 1 gives slot 3, k = 7 gives 9, k = 8 wraps to 0 and k =
    // 10 ends at slot 2, the newest.
    for (int k = 1; k <= rtdb::kMessageSlots; ++k)
        order << (inRing ? (count - 1 + k) % rtdb::kMessageSlots : k - 1);
    printLine(inRing ? QStringLiteral("message count %1 (slot %2 written last)").arg(count).arg(count - 1)
                     : QStringLiteral("message count %1 (no slot written last)").arg(count));
    bool any = false;
    for (int slot : order) {
        const QByteArray text = view.message(slot);
        if (text.isEmpty())
            continue;
        any = true;
        printLine(QStringLiteral("slot %1  ").arg(slot) + messageText(text));
    }
    if (!any)
        printLine(QStringLiteral("no messages"));
    return 0;
}

int runWrite(const Request& request)
{
    int index = 0;
    // first() is valid because the command table demands at least two arguments for write.
    if (!readVariableIndex(request.arguments.first(), index))
        return usageError(QStringLiteral("bad variable index \"%1\": 0 to %2")
                              .arg(request.arguments.first()).arg(rtdb::kVariableCount - 1));
    // The remaining words become one text with single spaces between them: "write 10 -- -5 7"
    // posts "-5 7".
    const QString text = request.arguments.mid(1).join(' ');
    // toLatin1 replaces what it cannot represent, so such a text differs after the round trip.
    // Past this check one character is one byte, which lets size() be compared with the field's
    // limit.
    if (QString::fromLatin1(text.toLatin1()) != text)
        return usageError(QStringLiteral("the text must be Latin-1"));
    if (text.size() > kMaxText)
        return usageError(QStringLiteral("the text has %1 characters, at most %2 fit").arg(text.size()).arg(kMaxText));
    QByteArray refused;
    // Parsed only to find a piece that would be refused; the values are dropped, and the request
    // is posted even after the warning.
    parseValueList(text.toLatin1(), &refused);
    if (!refused.isEmpty() && text != QLatin1String("EXIT"))
        printWarning(QStringLiteral("warning: \"%1\" is not an integer from %2 to %3: the driver takes the request "
                                    "without writing anything")
                         .arg(QString::fromLatin1(refused)).arg(kMinControlValue).arg(kMaxControlValue));
    RtdbView view(request.section);
    if (!openExisting(view))
        return kExitFailure;

    QElapsedTimer clock;
    clock.start();
    post(view, index, text);
    // Seconds become whole milliseconds: 0.5 gives 500, while anything below 0.001 gives 0 and the
    // loop ends without a sleep.
    const QDeadlineTimer deadline(qint64(request.timeoutSeconds * 1000));
    while (view.controlFlag(0) == 1 && !deadline.hasExpired())
        QThread::msleep(kPollMs);
    // The flag is read again after the loop, so a request taken during the last sleep still counts
    // as success. On a time-out the flag stays 1 and the driver may still take the request later.
    if (view.controlFlag(0) == 1)
        return failWith(QStringLiteral("time-out: the request for variable %1 was not taken within %2 s "
                                       "(flag still 1, left pending)")
                            .arg(index).arg(request.timeoutSeconds));
    printLine(QStringLiteral("variable %1: \"%2\" taken by the driver after %3 s")
                  .arg(index).arg(text).arg(clock.elapsed() / 1000.0, 0, 'f', 2));
    return 0;
}

int runExit(const Request& request)
{
    RtdbView view(request.section);
    if (!openExisting(view))
        return kExitFailure;
    // Index -1 lies outside the range that write accepts, so it names no variable. Unlike write,
    // this does not wait for the flag: status 0 means posted, not taken.
    post(view, -1, QStringLiteral("EXIT"));
    printLine(QStringLiteral("EXIT posted to section %1").arg(request.section));
    return 0;
}
