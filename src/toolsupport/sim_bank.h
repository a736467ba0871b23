#pragma once
// The data of a simulated Modbus device: coils, discrete inputs, holding and input registers, four
// tables of one size addressed from 0, filled from value lines and moved over time by patterns.
#include <QList>
#include <QString>
#include <QVector>
#include <array>

#include "modbus/type_texts.h"

namespace sim {

constexpr int kDefaultTableSize = 10000;

// The tables are named by the register type codes: RegCoils, RegDiscreteInputs, RegHolding, RegInput.
class Bank {
public:
    explicit Bank(int size = kDefaultTableSize);
    int size() const { return tableSize; }
    // Whether `count` (at least 1) items from `address` on lie in the tables.
    bool holds(int address, int count) const;
    quint16 value(RegCode table, int address) const;            // 0 outside the tables
    void setValue(RegCode table, int address, quint16 value);   // bits store value != 0; ignored outside

private:
    QVector<quint16>* tableOf(RegCode table);
    int tableSize;
    std::array<QVector<quint16>, 4> tables;
};

// "co", "di", "hr", "ir"; RegUnknown for any other text.
RegCode tableForName(const QString& name);
QString tableName(RegCode table);

// One line of a value file: "hr ADDR VALUE [VALUE...]" (also "ir", "co", "di"), the values going to
// ADDR, ADDR + 1, ...; fields between spaces or tabs, numbers in decimal or with 0x, values from
// -32768 to 65535, negative register values as their low 16 bits. Empty lines and text after '#'
// are skipped. False, with the reason in error, for any other line, a value outside 16 bits or
// an address outside the bank.
bool applyValueLine(Bank& bank, const QString& line, QString& error);

// Values that change at every step of the simulation.
struct Pattern {
    enum Kind { Ramp, Sine, Toggle };
    Kind kind = Ramp;
    RegCode table = RegHolding;
    int address = 0;
};

// "TABLE:ADDR" or "ADDR" (in defaultTable) as a pattern of that kind; false when the text is not
// one or the address lies outside the bank.
bool parsePattern(const QString& text, Pattern::Kind kind, RegCode defaultTable, const Bank& bank, Pattern& pattern);

// Step `step` (0, 1, ...) of every pattern: a ramp adds 1 (65535 wraps to 0), a sine takes
// 1000 + 1000 sin(2 pi step / kSinePeriod) rounded, a toggle turns 0 to 1 and anything else to 0.
constexpr int kSinePeriod = 40;
void applyPatterns(Bank& bank, const QList<Pattern>& patterns, int step);

}  // namespace sim
