// regsim: a simulated Modbus device for trying the drivers without hardware. It listens as a
// standard Modbus TCP server (for regbridge-lw) or connects to regbridge as a field gateway does.
#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <cstdio>

#include "process/quit_signals.h"
#include "options.h"
#include "simulator.h"

namespace {

int fail(const QString& message)
{
    std::fprintf(stderr, "regsim: %s\n", qUtf8Printable(message));
    return 1;
}

bool loadValues(const QString& path, sim::Bank& bank, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    int number = 0;
    while (!file.atEnd()) {
        ++number;
        QString reason;
        if (!sim::applyValueLine(bank, QString::fromUtf8(file.readLine()).trimmed(), reason)) {
            error = QStringLiteral("%1:%2: %3").arg(path).arg(number).arg(reason);
            return false;
        }
    }
    return true;
}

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
        return fail(error);
    if (help) {
        std::fputs(kRegsimUsage, stdout);
        return 0;
    }

    sim::Bank bank(options.tableSize);
    if (!options.valuesFile.isEmpty() && !loadValues(options.valuesFile, bank, error))
        return fail(error);
    const QList<PatternText> texts =
        options.patterns.isEmpty() && options.valuesFile.isEmpty() ? defaultPatterns() : options.patterns;
    QList<sim::Pattern> patterns;
    for (const PatternText& t : texts) {
        sim::Pattern p;
        const RegCode table = t.kind == sim::Pattern::Toggle ? RegCoils : RegHolding;
        if (!sim::parsePattern(t.target, t.kind, table, bank, p))
            return fail(QStringLiteral("%1: not [hr|ir|co|di:]ADDR within the tables (see --help)").arg(t.target));
        patterns << p;
    }

    Simulator simulator(options, bank, patterns);
    int status = 0;
    QObject::connect(&simulator, &Simulator::unreachable, &app, [&] {
        status = 1;
        app.quit();
    });
    catchQuitSignals();
    handleQuitSignals(&app, [&app] { app.quit(); });
    if (options.seconds > 0)
        QTimer::singleShot(options.seconds * 1000, &app, &QCoreApplication::quit);
    if (!simulator.start())
        return 1;
    const int loop = app.exec();
    return status ? status : loop;
}
