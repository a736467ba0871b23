// watch: a table of every variable that a register map binds, redrawn from the store.
#include <QDateTime>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

#include "toolsupport/command_line.h"
#include "commands.h"
#include "config/register_map.h"
#include "store_access.h"

namespace {

const QString kMapSuffix = QStringLiteral("_Reg.xml");
constexpr const char* kHomeAndClear = "\x1b[H\x1b[2J";

struct Row {
    RegisterPoint point;
    QString access;  // "R", "W" or "RW"
};

// Compares just the fields that the table prints, so a read and a write point that would look the
// same share one row.
bool samePoint(const RegisterPoint& a, const RegisterPoint& b)
{
    return a.index == b.index && a.id == b.id && a.add == b.add && a.reg == b.reg && a.dtype == b.dtype;
}

// The read points, and each write point that is not one of them too, in index order.
QList<Row> rowsOf(const RegisterMap& map)
{
    QList<Row> rows;
    for (const RegisterPoint& p : map.readPoints)
        rows << Row{p, QStringLiteral("R")};
    for (const RegisterPoint& p : map.writePoints) {
        // Only a row still marked "R" matches. A second identical write point therefore gets a "W"
        // row of its own, because the first has already turned the read row into "RW".
        const auto both = std::find_if(rows.begin(), rows.end(), [&](const Row& r) {
            return r.access == QLatin1String("R") && samePoint(r.point, p);
        });
        if (both != rows.end())
            both->access = QStringLiteral("RW");
        else
            rows << Row{p, QStringLiteral("W")};
    }
    // Stable, so rows with the same index keep the order in which they were added: read points
    // before write-only ones.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.point.index < b.point.index; });
    return rows;
}

// Terminal cells of a text: the CJK characters of the type texts take two.
int cellWidth(const QString& text)
{
    int width = 0;
    for (const QChar c : text)
        width += (c.unicode() >= 0x2E80 && c.unicode() <= 0xD7A3) || (c.unicode() >= 0xF900 && c.unicode() <= 0xFFE6) ? 2 : 1;
    return width;
}

// Formats all cells first, then measures, then pads, since a column's width is known only after
// its last row. Widths are worked out anew at each refresh and may change with the values.
QStringList tableLines(const QList<Row>& rows, const RtdbView& view)
{
    QList<QStringList> cells = {{"index", "access", "unit", "register type", "address", "data type", "value"}};
    for (const Row& r : rows) {
        const RegisterPoint& p = r.point;
        // A map may bind an index outside the store's table; its row shows "-" and the store is
        // not read for it.
        const bool inTable = p.index >= 0 && p.index < rtdb::kVariableCount;
        cells << QStringList{QString::number(p.index), r.access, QString::number(p.id), p.reg, QString::number(p.add),
                             p.dtype, inTable ? valueText(view.value(0, p.index)) : QStringLiteral("-")};
    }
    QList<int> widths(cells.first().size(), 0);
    for (const QStringList& line : cells)
        for (int c = 0; c < line.size(); ++c)
            widths[c] = qMax(widths[c], cellWidth(line[c]));
    QStringList lines;
    for (const QStringList& line : cells) {
        QString text;
        // Each cell but the last is filled to its column's width plus two spaces: in a column 5
        // wide, "12" gets 3 + 2 = 5 spaces.
        for (int c = 0; c < line.size(); ++c)
            text += c + 1 < line.size() ? line[c] + QString(widths[c] - cellWidth(line[c]) + 2, ' ') : line[c];
        lines << text;
    }
    return lines;
}

// A Qt message handler is a plain function without a context argument, so the list reaches it
// through this pointer, which is set only while readMap runs the reader.
QStringList* collectedWarnings = nullptr;

void collectWarning(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg && collectedWarnings)
        collectedWarnings->append(message);
}

// Reads the map with the drivers' reader; what it warns about is reported on one line each.
bool readMap(const QString& path, RegisterMap& map)
{
    const QFileInfo file(path);
    QStringList warnings;
    collectedWarnings = &warnings;
    const QtMessageHandler previous = qInstallMessageHandler(collectWarning);
    // The reader takes directory and name apart: "maps/Pump_Reg.xml" becomes the absolute path of
    // maps and "Pump". chopped needs a file name at least as long as the suffix, which runWatch
    // has checked.
    const bool ok = readRegisterMap(file.absolutePath(), file.fileName().chopped(kMapSuffix.size()), false, map);
    // Restored before the local list goes out of use and before anything is reported, on success
    // and failure alike.
    qInstallMessageHandler(previous);
    collectedWarnings = nullptr;
    if (!ok) {
        failWith(QStringLiteral("cannot read %1: %2").arg(path, warnings.join(QStringLiteral("; "))));
        return false;
    }
    for (const QString& w : warnings)
        printWarning(QStringLiteral("%1: %2").arg(path, w));
    return true;
}

}  // namespace

int runWatch(const Request& request)
{
    if (request.mapFile.isEmpty())
        return usageError(QStringLiteral("watch needs --map FILE_Reg.xml"));
    // The second test catches a file called just "_Reg.xml", whose NAME would be empty.
    if (!request.mapFile.endsWith(kMapSuffix) || QFileInfo(request.mapFile).fileName() == kMapSuffix)
        return usageError(QStringLiteral("the map's file name must be NAME_Reg.xml: %1").arg(request.mapFile));
    if (!QFileInfo(request.mapFile).isFile())
        return failWith(QStringLiteral("no file %1").arg(request.mapFile));
    RegisterMap map;
    if (!readMap(request.mapFile, map))
        return kExitFailure;
    RtdbView view(request.section);
    if (!openExisting(view))
        return kExitFailure;

    // The map is read once; later changes to the file do not show, only the values are fetched at
    // each refresh.
    const QList<Row> rows = rowsOf(map);
    // A terminal is cleared and redrawn in place; a pipe or file gets the tables one after another
    // with an empty line between them.
    const bool terminal = isatty(fileno(stdout));
    for (qint64 n = 0; request.count == 0 || n < request.count; ++n) {
        // The pause precedes every table but the first, so a count of 3 sleeps twice and the
        // command ends right after the last table.
        if (n > 0) {
            QThread::msleep(ulong(request.intervalMs));
            if (!terminal)
                printLine(QString());
        }
        if (terminal)
            std::fputs(kHomeAndClear, stdout);
        printLine(QStringLiteral("%1  %2  %3 points  %4")
                      .arg(request.section, QFileInfo(request.mapFile).fileName())
                      .arg(rows.size())
                      .arg(QTime::currentTime().toString(QStringLiteral("hh:mm:ss"))));
        for (const QString& line : tableLines(rows, view))
            printLine(line);
    }
    return 0;
}
