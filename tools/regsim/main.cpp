// regsim: a simulated Modbus device for trying the drivers without hardware. It listens as a
// standard Modbus TCP server (for regbridge-lw) or connects to regbridge as a field gateway does.
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

#include "process/quit_signals.h"
#include "toolsupport/command_line.h"
#include "toolsupport/sim_values.h"
#include "options.h"
#include "simulator.h"

namespace {

// Written as the targets a user could type, so the defaults pass through the same parsePattern()
// loop as the options.
QList<PatternText> defaultPatterns()
{
    return {{sim::Pattern::Ramp, "hr:0"},  {sim::Pattern::Ramp, "ir:0"},   {sim::Pattern::Sine, "hr:1"},
            {sim::Pattern::Sine, "ir:1"},  {sim::Pattern::Toggle, "co:0"}, {sim::Pattern::Toggle, "di:0"}};
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SimOptions options;
    bool help = false;
    QString error;
    if (!parseOptions(app.arguments().mid(1), options, help, error))
        return usageError(error);
    if (help) {
        std::fputs(kRegsimUsage, stdout);
        return 0;
    }

    // The bank needs the parsed table size, and both the value file and the pattern addresses are
    // then read against it, so it has to come before them.
    sim::Bank bank(options.tableSize);
    if (!options.valuesFile.isEmpty() && !sim::loadValueFile(options.valuesFile, bank, error))
        return failWith(error);
    // A value file alone also switches the defaults off: its values then stay put until a write
    // request changes them.
    const QList<PatternText> texts =
        options.patterns.isEmpty() && options.valuesFile.isEmpty() ? defaultPatterns() : options.patterns;
    QList<sim::Pattern> patterns;
    for (const PatternText& t : texts) {
        sim::Pattern p;
        // The table for a target without a prefix: "--toggle 5" means coil 5, "--ramp 5" holding
        // register 5.
        const RegCode table = t.kind == sim::Pattern::Toggle ? RegCoils : RegHolding;
        if (!sim::parsePattern(t.target, t.kind, table, bank, p))
            return usageError(QStringLiteral("%1: not [hr|ir|co|di:]ADDR within the tables").arg(t.target));
        patterns << p;
    }

    Simulator simulator(options, bank, patterns);
    int status = 0;
    // quit() ends the event loop with 0, so the failure travels in status, which the last line
    // prefers over the loop's own result.
    QObject::connect(&simulator, &Simulator::unreachable, &app, [&] {
        status = kExitFailure;
        app.quit();
    });
    catchQuitSignals();
    handleQuitSignals(&app, [&app] { app.quit(); });
    if (options.seconds > 0)
        QTimer::singleShot(options.seconds * 1000, &app, &QCoreApplication::quit);
    if (!simulator.start())
        return kExitFailure;
    const int loop = app.exec();
    return status ? status : loop;
}
