#ifndef COSAPI_DEVICEIO_COMMUTILITY_SHA3_H
#define COSAPI_DEVICEIO_COMMUTILITY_SHA3_H

#include <cstddef>
#include <cstdint>

// Streaming Keccak state. The hash is original Keccak (padding byte 0x01),
// as used by Ethereum, not FIPS 202 SHA-3 (padding byte 0x06).
struct KeccakState {
    uint64_t partialWord;    // input bytes not yet absorbed, first byte lowest
    uint64_t lanes[25];      // the Keccak-f[1600] state
    unsigned partialBytes;   // bytes held in partialWord (0..7)
    unsigned nextLane;       // lane that the next whole word is XORed into
    unsigned capacityLanes;  // capacity in 64-bit lanes
};

extern "C" {
void sha3_Init256(KeccakState* state);
void sha3_Init384(KeccakState* state);
void sha3_Init512(KeccakState* state);
void sha3_Update(KeccakState* state, const void* data, size_t length);
// Pads and permutes; the first 32 (48, 64) bytes behind the pointer are the hash.
const uint8_t* sha3_Finalize(KeccakState* state);
void keccakf(uint64_t lanes[25]);
}

#endif
