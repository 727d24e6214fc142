#ifndef COSAPI_PROTOCOL_CRC16_H
#define COSAPI_PROTOCOL_CRC16_H

#include <cstddef>
#include <cstdint>

namespace protocol {

// CRC-16/KERMIT: polynomial 0x1021 processed reflected (0x8408), initial value 0,
// no final XOR. Every framing that protects frames with a CRC uses this one and
// writes it high byte first.
uint16_t crc16Kermit(const unsigned char* data, size_t length);

// CRC-16/ARC: polynomial 0x8005 processed reflected (0xA001), initial value 0, no final
// XOR, one bit at a time. No frame of the modules carries it.
uint16_t crc16Arc(const unsigned char* data, size_t length);

}  // namespace protocol

#endif
