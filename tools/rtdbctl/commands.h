#pragma once
// rtdbctl's commands, each on the store section that the request names.
#include <QString>
#include <QStringList>

struct Request {
    QString section;
    QStringList arguments;   // after the command's name
    QString mapFile;         // watch
    int intervalMs = 1000;   // watch
    qint64 count = 0;        // watch: refreshes before it stops, 0 = no end
    double timeoutSeconds = 5;  // write
};

// Each returns the program's exit status and has printed what went wrong.
int runInit(const Request& request);
int runShow(const Request& request);
int runGet(const Request& request);
int runWatch(const Request& request);
int runWrite(const Request& request);
int runExit(const Request& request);
int runMessages(const Request& request);
