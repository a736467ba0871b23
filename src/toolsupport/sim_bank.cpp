/*
 * Keeps the four tables of a simulated device and changes them from value lines and from patterns.
 * Both ways end in Bank::setValue, which drops addresses outside the tables and reduces bits to 0
 * or 1. applyValueLine and parsePattern check addresses against the bank beforehand, so that a
 * mistake is reported and not silently ignored.
 */
#include "toolsupport/sim_bank.h"

#include <QRegularExpression>
#include <QStringList>
#include <cmath>

namespace sim {

namespace {

// The position in this list plus 1 is the register type code; Bank uses the same shift to find its
// tables.
const char* const kTableNames[] = {"co", "di", "hr", "ir"};  // in register type code order

// Decimal, or hexadecimal after 0x (a leading 0 is not octal).
bool readNumber(const QString& text, qint64& value)
{
    static const QRegularExpression number(QStringLiteral("^(-?[0-9]+|0[xX][0-9a-fA-F]+)$"));
    if (!number.match(text).hasMatch())
        return false;
    // Digits beyond the range of 64 bits match the pattern but fail in the conversion, so ok
    // decides the result.
    bool ok = false;
    value = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? text.mid(2).toLongLong(&ok, 16)
                                                                       : text.toLongLong(&ok, 10);
    return ok;
}

constexpr qint64 kMinValue = -32768;   // a 16-bit value, negative ones as their low 16 bits
constexpr qint64 kMaxValue = 65535;

}  // namespace

// A size below 1 is raised to 1, so address 0 exists in every bank.
Bank::Bank(int size) : tableSize(qMax(size, 1))
{
    for (QVector<quint16>& table : tables)
        table.fill(0, tableSize);
}

bool Bank::holds(int address, int count) const
{
    // The sum is formed in 64 bits, so an address near the top of int cannot overflow. With size
    // 10000, address 9999 fits for a count of 1 but not for 2.
    return address >= 0 && count >= 1 && qint64(address) + count <= tableSize;
}

QVector<quint16>* Bank::tableOf(RegCode table)
{
    return table >= RegCoils && table <= RegInput ? &tables[table - 1] : nullptr;
}

quint16 Bank::value(RegCode table, int address) const
{
    if (table < RegCoils || table > RegInput || !holds(address, 1))
        return 0;
    return tables[table - 1][address];
}

void Bank::setValue(RegCode table, int address, quint16 value)
{
    QVector<quint16>* t = tableOf(table);
    if (t && holds(address, 1))
        (*t)[address] = isBitType(table) ? quint16(value != 0) : value;
}

RegCode tableForName(const QString& name)
{
    for (int i = 0; i < 4; ++i)
        if (name == QLatin1String(kTableNames[i]))
            return RegCode(i + 1);
    return RegUnknown;
}

QString tableName(RegCode table)
{
    return table >= RegCoils && table <= RegInput ? QString::fromLatin1(kTableNames[table - 1]) : QString();
}

bool applyValueLine(Bank& bank, const QString& line, QString& error)
{
    static const QRegularExpression blanks(QStringLiteral("[ \t]+"));
    const QStringList fields = line.section(QLatin1Char('#'), 0, 0).split(blanks, Qt::SkipEmptyParts);
    if (fields.isEmpty())
        return true;
    const RegCode table = tableForName(fields[0]);
    qint64 address = 0;
    if (table == RegUnknown || fields.size() < 3 || !readNumber(fields[1], address)) {
        error = QStringLiteral("expected \"hr|ir|co|di ADDR VALUE...\"");
        return false;
    }
    const int count = int(fields.size() - 2);
    // The address is compared with the size before it is narrowed to int; otherwise 4294967296
    // would turn into 0 and pass.
    if (address < 0 || address >= bank.size() || !bank.holds(int(address), count)) {
        error = QStringLiteral("address %1 (%2 values) lies outside 0-%3").arg(address).arg(count).arg(bank.size() - 1);
        return false;
    }
    // Values are stored as they are read, so when a later one is rejected the earlier ones of the
    // line are already in the bank.
    for (int i = 0; i < count; ++i) {
        qint64 value = 0;
        if (!readNumber(fields[2 + i], value)) {
            error = QStringLiteral("\"%1\" is not a number").arg(fields[2 + i]);
            return false;
        }
        if (value < kMinValue || value > kMaxValue) {
            error = QStringLiteral("value %1 is outside 16 bits (%2 to %3)").arg(fields[2 + i]).arg(kMinValue).arg(kMaxValue);
            return false;
        }
        // The conversion keeps the low 16 bits: -1 is stored as 65535 in a register, and as 1 in a
        // coil.
        bank.setValue(table, int(address) + i, quint16(value));
    }
    return true;
}

bool parsePattern(const QString& text, Pattern::Kind kind, RegCode defaultTable, const Bank& bank, Pattern& pattern)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() > 2)
        return false;
    // "hr:100" names its own table and "100" takes defaultTable. An unrecognised name gives
    // RegUnknown and fails below, before the pattern is touched.
    const RegCode table = parts.size() == 2 ? tableForName(parts[0]) : defaultTable;
    bool ok = false;
    const int address = parts.last().toInt(&ok, 0);
    if (table == RegUnknown || !ok || !bank.holds(address, 1))
        return false;
    pattern = {kind, table, address};
    return true;
}

void applyPatterns(Bank& bank, const QList<Pattern>& patterns, int step)
{
    constexpr double kPi = 3.14159265358979323846;
    // Patterns run in list order, so a second one on the same address starts from the result of
    // the first.
    for (const Pattern& p : patterns) {
        const quint16 now = bank.value(p.table, p.address);
        switch (p.kind) {
        case Pattern::Ramp:
            // On a coil a ramp reaches 1 and stays there, because 1 + 1 = 2 is again stored as 1.
            bank.setValue(p.table, p.address, quint16(now + 1));
            break;
        case Pattern::Sine:
            // This depends on the step alone and not on the stored value: step 0 gives 1000, step
            // 10 the peak 2000, step 30 gives 0.
            bank.setValue(p.table, p.address, quint16(std::lround(1000 + 1000 * std::sin(2 * kPi * step / kSinePeriod))));
            break;
        case Pattern::Toggle:
            bank.setValue(p.table, p.address, now == 0 ? 1 : 0);
            break;
        }
    }
}

}  // namespace sim
