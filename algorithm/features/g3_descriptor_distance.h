#ifndef ALGORITHM_FEATURES_G3_DESCRIPTOR_DISTANCE_H
#define ALGORITHM_FEATURES_G3_DESCRIPTOR_DISTANCE_H

#include <cstdint>
#include <cstring>

// Descriptor distance.
int diff_feature(uint64_t word);
// Differing bits over the first `words` 64-bit words, stopping once `bound` is
// reached (the result is then at least `bound`, not the distance); inline so
// that the matcher's inner loops can take the processor's population count.
inline int g3_descriptor_bits(const void* descriptor_a, const void* descriptor_b, int words,
                              int bound) {
    const unsigned char* a = static_cast<const unsigned char*>(descriptor_a);
    const unsigned char* b = static_cast<const unsigned char*>(descriptor_b);
    int distance = 0;
    for (int i = 0; i < words && distance < bound; ++i) {
        uint64_t wa = 0;
        uint64_t wb = 0;
        std::memcpy(&wa, a + 8 * i, sizeof(wa));
        std::memcpy(&wb, b + 8 * i, sizeof(wb));
        distance += __builtin_popcountll(wa ^ wb);
    }
    return distance;
}
// Differing bits over the first `words` 64-bit words, times 4 when quick.
int count_hamming_distance(const void* descriptor_a, const void* descriptor_b, int words,
                           int quick);
int get_match_round_num();

#endif
