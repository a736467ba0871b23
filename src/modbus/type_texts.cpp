/*
 * Translates between the register map's texts and their codes. The tables hold the texts as GB2312
 * bytes, which are decoded into string lists on first use and kept from then on. A code is a
 * text's list position plus one, and that single rule serves the lookups in both directions,
 * leaving 0 for unknown.
 */
#include "modbus/type_texts.h"

#include <QStringDecoder>
#include <QStringList>

namespace {

// The texts in the GB2312 code page, decoded once with the "GB2312" codec. Each list is in code
// order, starting at code 1.
const char* const kRegisterTypeBytes[] = {
    "DO\xCF\xDF\xC8\xA6",                                              // DO线圈
    "DI\xC0\xEB\xC9\xA2\xCA\xE4\xC8\xEB\xBC\xC4\xB4\xE6\xC6\xF7",      // DI离散输入寄存器
    "AO\xB1\xA3\xB3\xD6\xBC\xC4\xB4\xE6\xC6\xF7",                      // AO保持寄存器
    "AI\xCA\xE4\xC8\xEB\xBC\xC4\xB4\xE6\xC6\xF7",                      // AI输入寄存器
};

// The order must match DataTypeCode: an entry inserted or moved here shifts the code of every
// later one. In the last bytes of the _1 texts the underscore ends the hex escape, as it is not a
// hex digit.
const char* const kDataTypeBytes[] = {
    "Bit1\xCE\xBB\xBF\xAA\xB9\xD8\xC1\xBF",                            // Bit1位开关量
    "Byte8\xCE\xBB\xCE\xDE\xB7\xFB\xBA\xC5\xCA\xFD",                   // Byte8位无符号数
    "Short16\xCE\xBB\xD3\xD0\xB7\xFB\xBA\xC5\xCA\xFD",                 // Short16位有符号数
    "Word16\xCE\xBB\xCE\xDE\xB7\xFB\xBA\xC5\xCA\xFD",                  // Word16位无符号数
    "Float\xB5\xA5\xBE\xAB\xB6\xC8\xB8\xA1\xB5\xE3\xCA\xFD",           // Float单精度浮点数
    "Dword32\xCE\xBB\xCE\xDE\xB7\xFB\xBA\xC5\xCA\xFD",                 // Dword32位无符号数
    "Long32\xCE\xBB\xD3\xD0\xB7\xFB\xBA\xC5\xCA\xFD",                  // Long32位有符号数
    "Float\xB5\xA5\xBE\xAB\xB6\xC8\xB8\xA1\xB5\xE3\xCA\xFD_1",         // Float单精度浮点数_1
    "Dword32\xCE\xBB\xCE\xDE\xB7\xFB\xBA\xC5\xCA\xFD_1",               // Dword32位无符号数_1
    "Long32\xCE\xBB\xD3\xD0\xB7\xFB\xBA\xC5\xCA\xFD_1",                // Long32位有符号数_1
    "Double\xCB\xAB\xBE\xAB\xB6\xC8\xB8\xA1\xB5\xE3\xCA\xFD",          // Double双精度浮点数
};

const char kReadOnlyBytes[] = "\xD6\xBB\xB6\xC1";   // 只读
const char kWriteOnlyBytes[] = "\xD6\xBB\xD0\xB4";  // 只写

QString decode(const char* bytes)
{
    QStringDecoder decoder("GB2312");
    return decoder(QByteArrayView(bytes));
}

// N is deduced from the array, so a longer table needs no count changed.
template <std::size_t N>
QStringList decodeAll(const char* const (&bytes)[N])
{
    QStringList texts;
    for (const char* b : bytes)
        texts << decode(b);
    return texts;
}

// The static list is built once, on the first call, and lives until the program ends, so the
// returned reference stays valid.
const QStringList& registerTypeTexts()
{
    static const QStringList texts = decodeAll(kRegisterTypeBytes);
    return texts;
}

const QStringList& dataTypeTexts()
{
    static const QStringList texts = decodeAll(kDataTypeBytes);
    return texts;
}

}  // namespace

// indexOf gives -1 for a text not in the list, which becomes 0, RegUnknown. The third text has
// index 2 and becomes 3, RegHolding.
RegCode regCodeForText(QStringView text)
{
    return RegCode(registerTypeTexts().indexOf(text) + 1);
}

// The whole text must match, which keeps the plain Float text (index 4, code 5) apart from its _1
// form (index 7, code 8).
DataTypeCode dataTypeForText(QStringView text)
{
    return DataTypeCode(dataTypeTexts().indexOf(text) + 1);
}

QString regText(RegCode code)
{
    // Code 0 asks for index -1; value() answers an index outside the list with an empty string,
    // where at() would not allow it.
    return registerTypeTexts().value(code - 1);
}

QString dataTypeText(DataTypeCode code)
{
    return dataTypeTexts().value(code - 1);
}

QString readOnlyText()
{
    static const QString text = decode(kReadOnlyBytes);
    return text;
}

QString writeOnlyText()
{
    static const QString text = decode(kWriteOnlyBytes);
    return text;
}
