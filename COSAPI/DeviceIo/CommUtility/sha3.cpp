/*
 * Computes Keccak hashes of 256, 384 or 512 bits over input that arrives in pieces of any size. An
 * init call clears the state and sets the capacity, updates gather bytes into 64-bit words that
 * are XORed into the rate lanes, and the permutation runs whenever those lanes are full.
 * Finalizing pads, permutes once more and turns the state itself into the output bytes, so the
 * state needs a new init call before it takes another message.
 */
#include "COSAPI/DeviceIo/CommUtility/sha3.h"

#include <cstring>

namespace {

constexpr unsigned kRounds = 24;
constexpr unsigned kLanes = 25;

constexpr uint64_t keccakf_rndc[kRounds] = {
    0x0000000000000001ULL, 0x0000000000008082ULL, 0x800000000000808aULL, 0x8000000080008000ULL,
    0x000000000000808bULL, 0x0000000080000001ULL, 0x8000000080008081ULL, 0x8000000000008009ULL,
    0x000000000000008aULL, 0x0000000000000088ULL, 0x0000000080008009ULL, 0x000000008000000aULL,
    0x000000008000808bULL, 0x800000000000008bULL, 0x8000000000008089ULL, 0x8000000000008003ULL,
    0x8000000000008002ULL, 0x8000000000000080ULL, 0x000000000000800aULL, 0x800000008000000aULL,
    0x8000000080008081ULL, 0x8000000000008080ULL, 0x0000000080000001ULL, 0x8000000080008008ULL,
};
// Rotation of each lane along the pi walk, and the walk itself.
constexpr unsigned keccakf_rotc[kRounds] = {1,  3,  6,  10, 15, 21, 28, 36, 45, 55, 2,  14,
                                            27, 41, 56, 8,  25, 43, 62, 18, 39, 61, 20, 44};
constexpr unsigned keccakf_piln[kRounds] = {10, 7,  11, 17, 18, 3, 5,  16, 8,  21, 24, 4,
                                            15, 23, 19, 13, 12, 2, 20, 14, 22, 9,  6,  1};

// Needs bits in 1..63, since a count of 0 would shift right by 64, which is undefined; the
// rotation table holds 1 to 62 and theta uses 1.
constexpr uint64_t RotateLeft(uint64_t value, unsigned bits) {
    return (value << bits) | (value >> (64 - bits));
}

uint64_t LoadLittleEndian(const uint8_t* bytes) {
    uint64_t word = 0;
    for (unsigned i = 0; i < 8; ++i) {
        word |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    }
    return word;
}

void Init(KeccakState* state, unsigned outputBits) {
    std::memset(state, 0, sizeof(*state));
    // Capacity is twice the digest size: 256 bits give 8 lanes and leave a rate of 17 (136 bytes),
    // 384 give 12 and leave 13, 512 give 16 and leave 9.
    state->capacityLanes = 2 * outputBits / 64;
}

unsigned RateLanes(const KeccakState* state) {
    return kLanes - state->capacityLanes;
}

void AbsorbWord(KeccakState* state, uint64_t word) {
    state->lanes[state->nextLane] ^= word;
    // Permuting as soon as the last rate lane is filled keeps nextLane below the rate, so the
    // finalizer finds a lane for its padding even after a message of whole blocks.
    if (++state->nextLane == RateLanes(state)) {
        keccakf(state->lanes);
        state->nextLane = 0;
    }
}

void AbsorbByte(KeccakState* state, uint8_t byte) {
    state->partialWord |= static_cast<uint64_t>(byte) << (8 * state->partialBytes);
    if (++state->partialBytes == 8) {
        AbsorbWord(state, state->partialWord);
        state->partialWord = 0;
        state->partialBytes = 0;
    }
}

}  // namespace

extern "C" void keccakf(uint64_t lanes[25]) {
    uint64_t column[5];
    for (unsigned round = 0; round < kRounds; ++round) {
        // Theta.
        for (unsigned x = 0; x < 5; ++x) {
            column[x] = lanes[x] ^ lanes[x + 5] ^ lanes[x + 10] ^ lanes[x + 15] ^ lanes[x + 20];
        }
        for (unsigned x = 0; x < 5; ++x) {
            const uint64_t t = column[(x + 4) % 5] ^ RotateLeft(column[(x + 1) % 5], 1);
            for (unsigned y = 0; y < kLanes; y += 5) {
                lanes[y + x] ^= t;
            }
        }
        // Rho and pi.
        uint64_t carried = lanes[1];
        // Follows one cycle through the 24 lanes other than lane 0, so a single saved lane is
        // enough: lane 1 goes to lane 10 rotated by 1, the old lane 10 to lane 7 rotated by 3, and
        // lane 1 is written last.
        for (unsigned i = 0; i < kRounds; ++i) {
            const unsigned target = keccakf_piln[i];
            const uint64_t next = lanes[target];
            lanes[target] = RotateLeft(carried, keccakf_rotc[i]);
            carried = next;
        }
        // Chi.
        for (unsigned y = 0; y < kLanes; y += 5) {
            // The row is copied first because each output needs two neighbours' old values, which
            // the in-place update overwrites.
            for (unsigned x = 0; x < 5; ++x) {
                column[x] = lanes[y + x];
            }
            for (unsigned x = 0; x < 5; ++x) {
                lanes[y + x] ^= (~column[(x + 1) % 5]) & column[(x + 2) % 5];
            }
        }
        // Iota.
        lanes[0] ^= keccakf_rndc[round];
    }
}

extern "C" void sha3_Init256(KeccakState* state) {
    Init(state, 256);
}

extern "C" void sha3_Init384(KeccakState* state) {
    Init(state, 384);
}

extern "C" void sha3_Init512(KeccakState* state) {
    Init(state, 512);
}

extern "C" void sha3_Update(KeccakState* state, const void* data, size_t length) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // Complete a partial word first, then absorb whole words, then keep the tail.
    for (; length > 0 && state->partialBytes != 0; --length) {
        AbsorbByte(state, *bytes++);
    }
    // Bytes remain here only if partialBytes is 0, so whole words may bypass partialWord. With 3
    // bytes held and 20 new ones, 5 complete the word, 8 go in here and 7 are kept.
    for (; length >= 8; length -= 8, bytes += 8) {
        AbsorbWord(state, LoadLittleEndian(bytes));
    }
    for (; length > 0; --length) {
        AbsorbByte(state, *bytes++);
    }
}

extern "C" const uint8_t* sha3_Finalize(KeccakState* state) {
    // The bytes of partialWord above partialBytes are zero, so the padding byte lands right behind
    // the message: with 3 bytes held it is shifted by 24 bits.
    state->lanes[state->nextLane] ^=
        state->partialWord ^ (static_cast<uint64_t>(0x01) << (8 * state->partialBytes));
    // This may be the lane just padded; with 7 bytes held both marks then share its top byte as
    // 0x81.
    state->lanes[RateLanes(state) - 1] ^= 0x8000000000000000ULL;
    keccakf(state->lanes);
    // Hand the lanes out as little-endian bytes, in place.
    for (uint64_t& lane : state->lanes) {
        uint8_t bytes[8];
        for (unsigned i = 0; i < 8; ++i) {
            bytes[i] = static_cast<uint8_t>(lane >> (8 * i));
        }
        std::memcpy(&lane, bytes, sizeof(bytes));
    }
    // The result lies inside the caller's state, so it lasts only until that state is changed or
    // released.
    return reinterpret_cast<const uint8_t*>(state->lanes);
}
