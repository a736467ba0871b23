#pragma once
// What the fuzz targets share: the application object, a store section made once for the whole
// run (never one per input), quiet Qt messages, the example register map's points, and a reader
// that takes the input apart piece by piece.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "config/register_map.h"

namespace fuzz {

// A QCoreApplication, Qt's messages dropped (every bad input warns), and a private store
// section that is removed when the run ends. Returns the section's name.
QString setUpOnce();

// Points of the kinds a field map has, for plans of more than 256 requests: coils, discrete
// inputs and registers of every data type, some close together (shared requests), many apart.
PointList samplePoints();

// Takes the input from the front; past its end every read gives 0 or nothing.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}
    bool atEnd() const { return at >= size; }
    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    std::uint16_t word() { return std::uint16_t(byte() << 8 | byte()); }
    // Up to `count` bytes, fewer at the end of the input.
    QByteArray bytes(std::size_t count);
    // The same without a copy: where they start; `count` becomes how many there are.
    const std::uint8_t* view(std::size_t& count);
    QByteArray rest() { return bytes(size); }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
};

}  // namespace fuzz
