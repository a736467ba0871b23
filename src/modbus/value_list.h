#pragma once
// The values of a control text: register contents or coil states to write.
#include <QByteArray>
#include <QVector>

constexpr int kMaxControlText = 199;    // the store's text field without its zero byte
constexpr int kMaxControlValues = 100;
// A piece of a control text is a base-10 integer in this range; a negative one is sent as its
// 16-bit two's complement.
constexpr int kMinControlValue = -32768;
constexpr int kMaxControlValue = 65535;

using ValueList = QVector<quint16>;

// The text (up to kMaxControlText characters) cut at every space, empty pieces dropped; each piece
// a base-10 integer (an optional sign, then digits) from kMinControlValue to kMaxControlValue,
// taken as its low 16 bits. At most kMaxControlValues values. A text with any other piece gives no
// values at all; the first such piece goes to refusedPiece when it is given (it is left empty
// when every piece is an integer in range).
ValueList parseValueList(const QByteArray& text, QByteArray* refusedPiece = nullptr);
