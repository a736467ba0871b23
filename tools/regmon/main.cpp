// regmon: the client of a driver's monitor channel (port rmtPort + 5002). Prints the greeting
// decoded and one line per record: time of arrival, direction, length, bytes, and the frame read
// as Modbus.
#include <QCommandLineParser>
#include <QCoreApplication>

#include "toolsupport/command_line.h"
#include "monitor_client.h"

namespace {

// "[HOST:]PORT"; a host in brackets may hold colons itself ("[::1]:5005").
bool readTarget(const QString& text, MonitorOptions& options)
{
    // The last colon separates host and port, so "[::1]:5005" gives "[::1]" and 5005. Without a
    // colon the index is -1: the host stays the one in options, and mid(colon + 1) is the whole
    // text, read as the port.
    const qsizetype colon = text.lastIndexOf(':');
    QString host = colon >= 0 ? text.left(colon) : options.host;
    if (host.startsWith('[') && host.endsWith(']'))
        host = host.mid(1, host.size() - 2);
    qint64 port = 0;
    // An empty host, as in ":5005", is refused and does not fall back to the default.
    if (host.isEmpty() || !readInteger(text.mid(colon + 1), 1, 65535, port))
        return false;
    // Written only after both parts have passed, so a refused target leaves options unchanged.
    options.host = host;
    options.port = quint16(port);
    return true;
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Watches a driver's Modbus traffic on its monitor port (rmtPort + 5002), host 127.0.0.1\n"
        "unless given. Lines: time of arrival, -> sent to a device or <- received, length, bytes,\n"
        "the frame read as Modbus. Reconnects when the driver restarts."));
    const QCommandLineOption help({"h", "help"}, "Show this help.");
    const QCommandLineOption raw("raw", "Bytes only, without the Modbus reading.");
    const QCommandLineOption count("count", "Stop after N records (greetings not counted).", "N");
    const QCommandLineOption seconds("seconds", "Stop after S seconds.", "S");
    parser.addOptions({help, raw, count, seconds});
    parser.addPositionalArgument("target", "The monitor port, with the driver's host if not 127.0.0.1.", "[HOST:]PORT");

    // parse() only reports an error, where process() would print it and exit by itself; message
    // and exit status thus stay with usageError().
    if (!parser.parse(app.arguments()))
        return usageError(parser.errorText());
    // Handled before the target is required, so that --help works alone.
    if (parser.isSet(help)) {
        printLine(parser.helpText().trimmed());
        return 0;
    }
    MonitorOptions options;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1)
        return usageError(QStringLiteral("usage: regmon [options] [HOST:]PORT"));
    if (!readTarget(positional.first(), options))
        return usageError(QStringLiteral("bad target \"%1\": [HOST:]PORT, port 1 to 65535").arg(positional.first()));
    options.raw = parser.isSet(raw);
    // Without the option the field keeps 0, which means no end; the lower limit of 1 refuses a
    // typed 0.
    if (parser.isSet(count) && !readInteger(parser.value(count), 1, 1000000000, options.count))
        return usageError(QStringLiteral("bad --count \"%1\": 1 or more").arg(parser.value(count)));
    if (parser.isSet(seconds) && !readSeconds(parser.value(seconds), options.seconds))
        return usageError(QStringLiteral("bad --seconds \"%1\": seconds above 0").arg(parser.value(seconds)));
    // The monitor client keeps a reference to options, which lives here until the call returns. It
    // uses blocking socket waits, so no event loop is started.
    return runMonitor(options);
}
