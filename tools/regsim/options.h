#pragma once
// regsim's command line.
#include <QList>
#include <QString>
#include <QStringList>

#include "toolsupport/sim_bank.h"

struct PatternText {
    sim::Pattern::Kind kind;
    QString target;  // [TABLE:]ADDR
};

struct SimOptions {
    bool listen = false;  // else connect
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 0;
    bool echoHeader = false;
    QString valuesFile;
    QList<PatternText> patterns;
    int stepMs = 500;
    int tableSize = sim::kDefaultTableSize;
    int reportEvery = 0;  // seconds; 0: no reports
    QString reportText = QStringLiteral("00:00:00  regsim report");
    int seconds = 0;      // 0: run until stopped
};

extern const char kRegsimUsage[];

// False with a one-line reason when the arguments are not usable; help is set for --help.
bool parseOptions(const QStringList& arguments, SimOptions& options, bool& help, QString& error);
