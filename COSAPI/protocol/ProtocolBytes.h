#ifndef COSAPI_PROTOCOL_PROTOCOLBYTES_H
#define COSAPI_PROTOCOL_PROTOCOLBYTES_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "COSAPI/COSAPI_Ret.h"

// Byte helpers shared by the command sets and the framings.
namespace protocol {

using Bytes = std::vector<unsigned char>;

// Hands built bytes to a caller: a null `out` asks for the size; a buffer
// shorter than the bytes is BUFFER_TOO_SMALL and leaves *len as it was.
COSAPI_RET copyOut(const Bytes& bytes, unsigned char* out, unsigned long* len);

// Data and length of a command both given or both absent.
inline bool isDataPair(const unsigned char* data, unsigned long length) {
    return (data == nullptr) == (length == 0);
}

// A length with no data behind it.
inline bool isMissingData(const unsigned char* data, unsigned long length) {
    return data == nullptr && length != 0;
}

void appendBytes(Bytes& bytes, const unsigned char* data, size_t length);

// Clears bytes that held a secret, in a way the compiler keeps.
void wipe(Bytes& bytes);

inline void appendBE16(Bytes& bytes, uint16_t value) {
    bytes.push_back(static_cast<unsigned char>(value >> 8));
    bytes.push_back(static_cast<unsigned char>(value & 0xFF));
}

inline uint16_t readBE16(const unsigned char* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

inline void appendBE32(Bytes& bytes, uint32_t value) {
    appendBE16(bytes, static_cast<uint16_t>(value >> 16));
    appendBE16(bytes, static_cast<uint16_t>(value & 0xFFFF));
}

inline uint32_t readBE32(const unsigned char* p) {
    return (static_cast<uint32_t>(readBE16(p)) << 16) | readBE16(p + 2);
}

}  // namespace protocol

#endif
