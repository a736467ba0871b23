// The host's control text: its value list, then every write frame either build makes of it for
// points of each register and data type.
//
// Input: byte 0 gives the point's data type (low nibble) and unit, bytes 1-2 its address; the
// rest is the text (the store holds at most 199 bytes of it).
#include "fuzz_support.h"
#include "modbus/lw_write_frames.h"
#include "modbus/value_list.h"
#include "modbus/write_frames.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::setUpOnce();
    fuzz::Input input(data, size);
    const std::uint8_t kind = input.byte();
    RegisterPoint point;
    point.dtypeCode = DataTypeCode((kind & 0x0F) % 12);
    point.dtype = dataTypeText(point.dtypeCode);
    point.id = kind >> 4;
    point.add = input.word() - (kind & 0x80 ? 0x10000 : 0);
    const QByteArray text = input.bytes(kMaxControlText);

    QByteArray refused;
    const ValueList values = parseValueList(text, &refused);
    if (!values.isEmpty() && !refused.isEmpty())
        __builtin_trap();  // a refused piece gives no values at all
    if (values.size() > kMaxControlValues)
        __builtin_trap();
    for (RegCode reg : {RegUnknown, RegCoils, RegDiscreteInputs, RegHolding, RegInput}) {
        point.regCode = reg;
        point.reg = regText(reg);
        buildControlWrite(point, values);
        lw::buildControlWrite(point, values);
    }
    return 0;
}
