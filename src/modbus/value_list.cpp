#include "modbus/value_list.h"

ValueList parseValueList(const QByteArray& text)
{
    ValueList values;
    for (const QByteArray& piece : text.left(kMaxControlText).split(' ')) {
        if (piece.isEmpty())
            continue;
        if (values.size() == kMaxControlValues)
            break;
        values.append(quint16(piece.toInt(nullptr, 10)));  // 0 when it is not a number
    }
    return values;
}
