/*
 * Folds a buffer into 16 bytes by XOR and can sum those bytes into one small number.
 */
#include "algorithm/platform/roro_hash.h"

#include <cstring>

#include "fpalgo_settings.h"

const unsigned char HASH_TBL[16] = {FPALGO_HASH_START_STATE};

void roro_hash(const void* data, int length, unsigned char out[16]) {
    std::memcpy(out, HASH_TBL, sizeof(HASH_TBL));
    if (data == nullptr) {
        return;
    }
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (int i = 0; i < length; ++i) {
        // Bytes 1 and 17 both land in out[1]; a length of 0 leaves the start state.
        out[i & 15] ^= bytes[i];
    }
}

int hash_value(const void* data, int length) {
    unsigned char hash[16];
    roro_hash(data, length, hash);
    int sum = 0;
    for (unsigned char byte : hash) {
        sum += byte;
    }
    return sum;
}
