#pragma once
// A bound on how often one kind of log line goes out, so that a storm of events cannot flood the
// log: at most `burst` lines per window; the lines held back are counted, and when the window
// ends one line says how many there were and gives the last of them. While the storm lasts that
// summary is all that goes out, once a window.
#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QtGlobal>

class LogLimit {
public:
    enum Channel { Debug, Warning };
    static constexpr int kWindowMs = 60 * 1000;

    LogLimit(Channel channel, int burst, int windowMs = kWindowMs);

    // Writes the line to the toolkit's warning or debug channel now, or counts it for the
    // window's summary.
    void write(const QString& line);

private:
    void endWindow();
    void out(const QString& line) const;

    Channel channel;
    int burst;
    int windowMs;
    QElapsedTimer window;
    int written = 0;
    int held = 0;
    QString lastHeld;
    QTimer summary;
};
