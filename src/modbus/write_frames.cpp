/*
 * Builds the write frames in layers: writeFrame lays down the header and address, the single and
 * multiple builders add their values, and buildControlWrite chooses between them by register type.
 */
#include "modbus/write_frames.h"

#include "modbus/frame_layout.h"

// Size and length are separate because the length field need not follow the frame's size:
// regbridge's holding-register writes state 6 even when three values make the frame 13 + 6 = 19
// bytes long.
QByteArray writeFrame(int size, int length, const RegisterPoint& point, quint8 function)
{
    QByteArray frame(size, '\0');
    auto* bytes = reinterpret_cast<quint8*>(frame.data());
    mbap::putHeader(bytes, 0, length, point.id, function);
    mbap::putWord(bytes + mbap::kAddress, point.add);
    return frame;
}

QByteArray singleWriteFrame(const RegisterPoint& point, quint8 function, quint16 value)
{
    QByteArray frame = writeFrame(mbap::kFixedFrameSize, mbap::kHeaderOnlyLength, point, function);
    // A single write has its value where other frames carry the quantity.
    mbap::putWord(reinterpret_cast<quint8*>(frame.data()) + mbap::kQuantity, value);
    return frame;
}

QByteArray registersWriteFrame(const RegisterPoint& point, quint8 function, int length, const ValueList& values)
{
    const int n = values.size();
    QByteArray frame = writeFrame(mbap::kWriteData + 2 * n, length, point, function);
    auto* bytes = reinterpret_cast<quint8*>(frame.data());
    mbap::putWord(bytes + mbap::kQuantity, n);
    // A list of kMaxControlValues values gives 200, which still fits the byte.
    bytes[mbap::kByteCount] = quint8(2 * n);
    for (int i = 0; i < n; ++i)
        mbap::putWord(bytes + mbap::kWriteData + 2 * i, values[i]);
    return frame;
}

QByteArray buildControlWrite(const RegisterPoint& point, const ValueList& values)
{
    // Must come before the single write below, which reads values[0].
    if (values.isEmpty())
        return {};
    if (point.regCode == RegHolding)
        return registersWriteFrame(point, kWriteRegistersFunction, mbap::kHeaderOnlyLength, values);
    return singleWriteFrame(point, kWriteSingleFunction, values[0]);
}
