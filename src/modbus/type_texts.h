#pragma once
// Register-type, data-type and access texts of the register map, and their codes. The map's
// texts are compared exactly with these, after the file's own encoding has been decoded.
#include <QString>

enum RegCode : quint8 {
    RegUnknown = 0,
    RegCoils = 1,           // "DO线圈", read function 1
    RegDiscreteInputs = 2,  // "DI离散输入寄存器", read function 2
    RegHolding = 3,         // "AO保持寄存器", read function 3
    RegInput = 4,           // "AI输入寄存器", read function 4
};

enum DataTypeCode : quint8 {
    TypeUnknown = 0,
    TypeBit = 1,        // "Bit1位开关量"
    TypeByte = 2,       // "Byte8位无符号数"
    TypeShort = 3,      // "Short16位有符号数"
    TypeWord = 4,       // "Word16位无符号数"
    TypeFloat = 5,      // "Float单精度浮点数"
    TypeDword = 6,      // "Dword32位无符号数"
    TypeLong = 7,       // "Long32位有符号数"
    TypeFloatLow = 8,   // "Float单精度浮点数_1"  (regbridge-lw only: low-order word first)
    TypeDwordLow = 9,   // "Dword32位无符号数_1"
    TypeLongLow = 10,   // "Long32位有符号数_1"
    TypeDouble = 11,    // "Double双精度浮点数"
};

RegCode regCodeForText(QStringView text);        // RegUnknown for any other text
DataTypeCode dataTypeForText(QStringView text);  // TypeUnknown for any other text
QString regText(RegCode code);                      // empty for RegUnknown
QString dataTypeText(DataTypeCode code);            // empty for TypeUnknown

inline bool isBitType(RegCode code) { return code == RegCoils || code == RegDiscreteInputs; }
inline bool isRegisterType(RegCode code) { return code == RegHolding || code == RegInput; }

QString readOnlyText();   // "只读"
QString writeOnlyText();  // "只写"
