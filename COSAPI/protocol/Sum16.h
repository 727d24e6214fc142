#ifndef COSAPI_PROTOCOL_SUM16_H
#define COSAPI_PROTOCOL_SUM16_H

#include <cstddef>
#include <cstdint>

namespace protocol {

// The lock-module packet checksum: the sum of the bytes modulo 65536.
uint16_t sum16(const unsigned char* data, size_t length);

}  // namespace protocol

#endif
