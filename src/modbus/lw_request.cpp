/*
 * Gives the number of 16-bit registers a data type occupies, an unknown type counting as Float and
 * so taking two.
 */
#include "modbus/lw_request.h"

namespace lw {

DataTypeCode effectiveType(DataTypeCode code)
{
    return code == TypeUnknown ? TypeFloat : code;
}

int registersOf(DataTypeCode code)
{
    switch (effectiveType(code)) {
    case TypeBit:
    case TypeByte:
    case TypeShort:
    case TypeWord:
        return 1;
    case TypeDouble:
        return 4;
    default:
        return 2;
    }
}

}  // namespace lw
