/*
 * Turns regsim's arguments into a SimOptions and holds the help text. parseOptions() walks the
 * list once, lets parseEndpoint() and parseCount() convert and check the values, and stops at the
 * first argument it cannot use with a one-line reason in error. It checks form and range only:
 * value files are not opened and pattern targets are kept as text, because they can be judged only
 * against the tables, which the caller creates later.
 */
#include "options.h"

// A const array at namespace scope is local to its source file by default. The extern declaration
// in options.h, included above, is what lets main.cpp link to it.
const char kRegsimUsage[] =
    "usage: regsim (--listen [ADDR:]PORT | --connect [HOST:]PORT) [options]\n"
    "\n"
    "A Modbus device with coils, discrete inputs, holding and input registers (10000 of each)\n"
    "whose values change over time. Every request is answered, whatever its unit identifier,\n"
    "and logged on one line; writes (functions 5, 6, 15, 16, 22 and regbridge's 0x26) change\n"
    "the tables.\n"
    "\n"
    "  --listen [ADDR:]PORT   be a Modbus TCP server, as regbridge-lw expects (ADDR 127.0.0.1)\n"
    "  --connect [HOST:]PORT  connect to a listening regbridge as a field gateway does (HOST\n"
    "                         127.0.0.1); a dropped connection is opened again after 0.5 s,\n"
    "                         doubling up to 8 s; a first attempt that fails ends regsim\n"
    "  --echo-header          answers carry the length field 6, as the devices of regbridge do\n"
    "                         (without it the length field counts the bytes that follow)\n"
    "  --values FILE          start values, lines \"hr|ir|co|di ADDR VALUE...\" ('#' comments)\n"
    "  --ramp [T:]ADDR        a value that counts up by one each step (T: hr, ir, co, di; hr)\n"
    "  --sine [T:]ADDR        a value following 1000 + 1000 sin, 40 steps a period (hr)\n"
    "  --toggle [T:]ADDR      a value flipping between 0 and 1 each step (co)\n"
    "  --step MS              time between steps (500)\n"
    "  --size N               items per table (10000)\n"
    "  --report-every S       send a text report (function 0x30) every S seconds\n"
    "  --report-text TEXT     its text (\"00:00:00  regsim report\"; the driver keeps what\n"
    "                         follows the first two spaces)\n"
    "  --seconds S            stop after S seconds\n"
    "  --help                 this text\n"
    "\n"
    "Without --values, --ramp, --sine and --toggle the values follow a default pattern: ramps\n"
    "at hr:0 and ir:0, sines at hr:1 and ir:1, toggles at co:0 and di:0.\n"
    "A value file holds text lines of at most 4096 bytes, values from -32768 to 65535 (negative\n"
    "register values as their low 16 bits); any other line is refused with its number.\n"
    "Exit status 0 when stopped (--seconds, SIGINT, SIGTERM), 1 on an unreadable or refused value\n"
    "file, a port that cannot be listened on or a peer that cannot be reached, 2 on bad arguments.\n";

namespace {

bool parseEndpoint(const QString& text, QString& host, quint16& port)
{
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0)
        host = text.left(colon);
    bool ok = false;
    const uint value = text.mid(colon + 1).toUInt(&ok, 10);
    port = quint16(value);
    // The range is tested on the wide value, not on port: 70000 would be cut to 4464 and look
    // valid. After false, host and port may already be overwritten and must not be used.
    return ok && value >= 1 && value <= 65535 && !host.isEmpty();
}

// Text that is no number or does not fit an int fails through ok. value is written even then, so
// it counts only when the result is true.
bool parseCount(const QString& text, int minimum, int& value)
{
    bool ok = false;
    value = text.toInt(&ok, 10);
    return ok && value >= minimum;
}

}  // namespace

// Fields are set while the arguments are read, so after false options may be half filled.
bool parseOptions(const QStringList& arguments, SimOptions& options, bool& help, QString& error)
{
    // Each name here needs its own branch in the chain below. The final else stands for --seconds,
    // so a name added only to this list would set the running time.
    static const QStringList valueOptions = {"--listen", "--connect", "--values", "--ramp", "--sine", "--toggle",
                                             "--step", "--size", "--report-every", "--report-text", "--seconds"};
    help = false;
    bool modeGiven = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // Returns at once without asking for a mode, so the caller must look at help before it
        // uses options. A mistake further left has already been reported by then.
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            help = true;
            return true;
        }
        if (a == QLatin1String("--echo-header")) {
            options.echoHeader = true;
            continue;
        }
        if (!valueOptions.contains(a)) {
            error = QStringLiteral("unknown argument %1").arg(a);
            return false;
        }
        // Checked once for every option in the list, which lets the step to the next argument
        // below stay within bounds.
        if (i + 1 >= arguments.size()) {
            error = QStringLiteral("%1 needs a value").arg(a);
            return false;
        }
        // The next argument is the value whatever it looks like: "--values --listen" names a file
        // "--listen".
        const QString value = arguments[++i];
        bool ok = true;
        if (a == QLatin1String("--listen") || a == QLatin1String("--connect")) {
            // Refuses the same option given twice as well as a mix of both. Other single values
            // may be repeated and the last one wins, while patterns add up.
            if (modeGiven) {
                error = QStringLiteral("give one --listen or --connect");
                return false;
            }
            modeGiven = true;
            options.listen = a == QLatin1String("--listen");
            ok = parseEndpoint(value, options.host, options.port);
        } else if (a == QLatin1String("--values")) {
            options.valuesFile = value;
        } else if (a == QLatin1String("--ramp")) {
            options.patterns << PatternText{sim::Pattern::Ramp, value};
        } else if (a == QLatin1String("--sine")) {
            options.patterns << PatternText{sim::Pattern::Sine, value};
        } else if (a == QLatin1String("--toggle")) {
            options.patterns << PatternText{sim::Pattern::Toggle, value};
        } else if (a == QLatin1String("--step")) {
            // Steps shorter than 10 ms are refused: "--step 5" ends with "--step 5: not usable".
            ok = parseCount(value, 10, options.stepMs);
        } else if (a == QLatin1String("--size")) {
            // Modbus addresses have 16 bits, 0 to 65535, so a table can use at most 65536 items.
            ok = parseCount(value, 1, options.tableSize) && options.tableSize <= 65536;
        } else if (a == QLatin1String("--report-every")) {
            ok = parseCount(value, 1, options.reportEvery);
        } else if (a == QLatin1String("--report-text")) {
            options.reportText = value;
        } else {
            ok = parseCount(value, 1, options.seconds);
        }
        if (!ok) {
            // Both texts go into one arg() call, so a "%1" typed inside the value is not taken for
            // a placeholder.
            error = QStringLiteral("%1 %2: not usable").arg(a, value);
            return false;
        }
    }
    // Can be decided only after the loop, since the mode may stand anywhere among the arguments.
    if (!modeGiven) {
        error = QStringLiteral("give --listen PORT or --connect HOST:PORT");
        return false;
    }
    return true;
}
