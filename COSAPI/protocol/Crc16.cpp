/*
 * Computes two reflected CRC-16 variants, both starting from zero, so empty input gives 0. The
 * Kermit one uses tables built at compile time, the Arc one works bit by bit.
 */
#include "COSAPI/protocol/Crc16.h"

#include <array>

namespace protocol {

namespace {

// kTables[k][i] is the CRC register after byte i followed by k zero bytes, so that
// eight bytes are folded in one step.
using Tables = std::array<std::array<uint16_t, 256>, 8>;

constexpr Tables makeTables() {
    Tables tables{};
    for (unsigned int i = 0; i < 256; ++i) {
        uint16_t crc = static_cast<uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit) {
            // 0x8408 is the polynomial 0x1021 with its bits reversed, as the register shifts
            // right. Byte 1 ends as 0x1189 after eight rounds.
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : crc >> 1;
        }
        tables[0][i] = crc;
    }
    for (size_t k = 1; k < tables.size(); ++k) {
        for (unsigned int i = 0; i < 256; ++i) {
            const uint16_t previous = tables[k - 1][i];
            // Runs the previous table's value through one more zero byte.
            tables[k][i] = static_cast<uint16_t>((previous >> 8) ^ tables[0][previous & 0xFF]);
        }
    }
    return tables;
}

constexpr Tables kTables = makeTables();

}  // namespace

uint16_t crc16Kermit(const unsigned char* data, size_t length) {
    uint32_t crc = 0;
    for (; length >= 8; data += 8, length -= 8) {
        // The 16-bit register overlaps just the first two bytes, low byte first.
        crc ^= static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8;
        // Each byte uses the table numbered by how many bytes follow it in the block: data[0] has
        // seven, data[7] none.
        crc = kTables[7][crc & 0xFF] ^ kTables[6][crc >> 8] ^ kTables[5][data[2]] ^
              kTables[4][data[3]] ^ kTables[3][data[4]] ^ kTables[2][data[5]] ^
              kTables[1][data[6]] ^ kTables[0][data[7]];
    }
    // Takes the remaining 0 to 7 bytes; nine bytes make one block and one step here.
    for (; length > 0; ++data, --length) {
        crc = (crc >> 8) ^ kTables[0][(crc ^ *data) & 0xFF];
    }
    return static_cast<uint16_t>(crc);
}

uint16_t crc16Arc(const unsigned char* data, size_t length) {
    uint16_t crc = 0;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            // 0xA001 is 0x8005 bit-reversed, so results differ from the Kermit variant.
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
        }
    }
    return crc;
}

}  // namespace protocol
