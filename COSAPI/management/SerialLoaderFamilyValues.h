#ifndef COSAPI_MANAGEMENT_SERIALLOADERFAMILYVALUES_H
#define COSAPI_MANAGEMENT_SERIALLOADERFAMILYVALUES_H

#include <cstdint>

// Values that the second-generation serial loaders and the host share. They are this
// project's own; emulated loaders take them from here, so both sides agree.
namespace serial_loader_family {

// The chunk key is this block deciphered (3DES-EDE3, ECB) under kChunkKeyWrap; its two
// halves K1 K2 make the 24-byte key K1 K2 K1.
inline constexpr uint8_t kChunkKeyBlock[16] = {0x3B, 0x91, 0x0E, 0xC4, 0x57, 0xA2, 0x6D, 0xF8,
                                               0x12, 0x8C, 0xE5, 0x49, 0xB0, 0x73, 0x2A, 0xDF};
inline constexpr uint8_t kChunkKeyWrap[24] = {
    0x9A, 0x42, 0x17, 0xE3, 0x6C, 0xB8, 0x05, 0x71, 0xD4, 0x2F, 0x88, 0x5B,
    0xC1, 0x3E, 0x96, 0x0D, 0x64, 0xAF, 0x20, 0xF7, 0x4B, 0x19, 0xCE, 0x83,
};

}  // namespace serial_loader_family

#endif
