/*
 * Measures how far two binary descriptors differ by XORing them 64 bits at a time and counting the
 * set bits.
 */
#include <cstring>

#include "algorithm/match/g3_match_geometry.h"

namespace {

// Descriptors sit at any byte offset in their points.
uint64_t wordAt(const void* descriptor, int index) {
    uint64_t word = 0;
    std::memcpy(&word, static_cast<const unsigned char*>(descriptor) + 8 * index, sizeof(word));
    return word;
}

}  // namespace

int diff_feature(uint64_t word) {
    return __builtin_popcountll(word);
}

int count_hamming_distance(const void* descriptor_a, const void* descriptor_b, int words,
                           int quick) {
    int distance = 0;
    for (int i = 0; i < words; ++i) {
        distance += diff_feature(wordAt(descriptor_a, i) ^ wordAt(descriptor_b, i));
    }
    // Quick distances are scaled by four: 10 differing bits count as 40, so they need thresholds
    // on that scale.
    return quick != 0 ? distance * 4 : distance;
}

int get_match_round_num() {
    return 2;
}
