#pragma once
// The values of a control text: register contents or coil states to write.
#include <QByteArray>
#include <QVector>

constexpr int kMaxControlText = 199;    // the store's text field without its zero byte
constexpr int kMaxControlValues = 100;

using ValueList = QVector<quint16>;

// The text (up to kMaxControlText characters) cut at every space, empty pieces dropped; each piece
// read as a base-10 integer (0 when it is not one) and reduced to its low 16 bits. At most
// kMaxControlValues values.
ValueList parseValueList(const QByteArray& text);
