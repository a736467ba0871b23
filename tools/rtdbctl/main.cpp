// rtdbctl: the host runtime's side of the store section "RAMRT", for integrators: create and look
// at the section, read variables, watch those of a register map, post control requests and the
// exit command, read the ring of device messages.
#include <QCommandLineParser>
#include <QCoreApplication>

#include "toolsupport/command_line.h"
#include "commands.h"
#include "rtdb/rtdb_layout.h"

namespace {

// One row of the command table. The same row feeds the lookup by name, the argument check, the
// option check and the help text, so a new command needs only its row here and a function that
// takes a Request.
struct Command {
    const char* name;
    const char* arguments;
    // Both limits count the words after the command's name, which main has removed by then.
    int minArguments;
    int maxArguments;       // -1: any number
    // Names stand without dashes, as main compares them with an option's first name.
    QStringList options;    // options of its own, besides --section
    const char* summary;
    int (*run)(const Request&);
};

const QList<Command>& commands()
{
    // Built at the first call and kept until the program ends, so the pointer that findCommand
    // returns stays valid.
    static const QList<Command> list = {
        {"init", "", 0, 0, {}, "create the section as the driver does, or open it, and set its marker", runInit},
        {"show", "", 0, 0, {}, "print the marker, the mailbox (index, text, flag) and the message count", runShow},
        {"get", "INDEX...", 1, -1, {}, "print variables", runGet},
        {"watch", "--map FILE_Reg.xml", 0, 0, {"map", "interval", "count"},
         "redraw a table of every variable that the map binds", runWatch},
        {"write", "INDEX TEXT...", 2, -1, {"timeout"},
         "post a control request (index, text, flag 1) and wait until the driver clears the flag", runWrite},
        {"exit", "", 0, 0, {}, "post the exit command \"EXIT\"", runExit},
        {"messages", "", 0, 0, {}, "print the message ring, newest last", runMessages},
    };
    return list;
}

QString usageOf(const Command& c)
{
    // Trimming drops the space left behind when a command has no arguments: "init " becomes
    // "init".
    return (QLatin1String(c.name) + ' ' + QLatin1String(c.arguments)).trimmed();
}

QString description()
{
    QString text = QStringLiteral(
        "The host runtime's side of the store section shared with the drivers.\n"
        "Only init creates a section; the other commands need one that exists.\n\nCommands:\n");
    for (const Command& c : commands())
        text += QStringLiteral("  %1\n      %2\n").arg(usageOf(c), QLatin1String(c.summary));
    text += QStringLiteral("\nEverything after \"--\" is an argument, so a TEXT that starts with '-' goes there,\n"
                           "after the options: rtdbctl write --timeout 2 10 -- -5 7");
    return text;
}

// The match is exact and case-sensitive; null means that no command has this name.
const Command* findCommand(const QString& name)
{
    for (const Command& c : commands())
        if (name == QLatin1String(c.name))
            return &c;
    return nullptr;
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(description());
    const QCommandLineOption help({"h", "help"}, "Show this help.");
    const QCommandLineOption section("section", "Store section (default RAMRT).", "NAME",
                                     QString::fromLatin1(rtdb::kSectionName));
    const QCommandLineOption map("map", "watch: the register map NAME_Reg.xml.", "FILE");
    const QCommandLineOption interval("interval", "watch: milliseconds between refreshes (default 1000).", "MS", "1000");
    const QCommandLineOption count("count", "watch: stop after N refreshes (default: never).", "N", "0");
    const QCommandLineOption timeout("timeout", "write: seconds to wait for the driver (default 5).", "S", "5");
    parser.addOptions({help, section, map, interval, count, timeout});
    parser.addPositionalArgument("command", "One of the commands above, then its arguments.", "COMMAND [ARGUMENT...]");

    if (!parser.parse(app.arguments()))
        return usageError(parser.errorText());
    // Tested before the positional arguments, so --help works without a command.
    if (parser.isSet(help)) {
        printLine(parser.helpText().trimmed());
        return 0;
    }
    QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return usageError(QStringLiteral("no command given"));
    const Command* command = findCommand(positional.takeFirst());
    // takeFirst has already removed the name from the local list, so the message gets it from the
    // parser again.
    if (!command)
        return usageError(QStringLiteral("unknown command \"%1\"").arg(parser.positionalArguments().first()));
    const QString usage = QStringLiteral("usage: rtdbctl ") + usageOf(*command);
    // For get, with limits 1 and -1, no index is refused and any larger number passes; show, with
    // 0 and 0, refuses even one argument.
    if (positional.size() < command->minArguments
        || (command->maxArguments >= 0 && positional.size() > command->maxArguments))
        return usageError(usage);
    // An option that the command would ignore is refused: "show --count 3" ends with "--count does
    // not apply to show". isSet is false for a mere default, so defaults never trigger this.
    for (const QCommandLineOption& option : {map, interval, count, timeout}) {
        const QString name = option.names().first();
        if (parser.isSet(option) && !command->options.contains(name))
            return usageError(QStringLiteral("--%1 does not apply to %2").arg(name, QLatin1String(command->name)));
    }

    Request request;
    request.section = parser.value(section);
    request.arguments = positional;
    request.mapFile = parser.value(map);
    qint64 number = 0;
    // The numeric options are parsed for each command, since their defaults pass the same checks.
    // The upper bound of 3600000 also makes the cast to int below lossless.
    if (!readInteger(parser.value(interval), 1, 3600000, number))
        return usageError(QStringLiteral("bad --interval \"%1\": 1 to 3600000 ms").arg(parser.value(interval)));
    request.intervalMs = int(number);
    // The lower bound depends on whether the option was typed: the default 0 passes and means no
    // end, while an explicit "--count 0" is refused.
    if (!readInteger(parser.value(count), parser.isSet(count) ? 1 : 0, 1000000000, request.count))
        return usageError(QStringLiteral("bad --count \"%1\": 1 or more").arg(parser.value(count)));
    if (!readSeconds(parser.value(timeout), request.timeoutSeconds))
        return usageError(QStringLiteral("bad --timeout \"%1\": seconds above 0").arg(parser.value(timeout)));
    if (request.section.isEmpty() || request.section.contains('/'))
        return usageError(QStringLiteral("bad --section \"%1\"").arg(request.section));
    return command->run(request);
}
