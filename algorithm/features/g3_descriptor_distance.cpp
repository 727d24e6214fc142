/*
 * Gives the descriptor distance without an early stop, by handing the shared bit count the largest
 * possible bound.
 */
#include <climits>

#include "algorithm/features/g3_descriptor_distance.h"

int diff_feature(uint64_t word) {
    return __builtin_popcountll(word);
}

int count_hamming_distance(const void* descriptor_a, const void* descriptor_b, int words,
                           int quick) {
    const int distance = g3_descriptor_bits(descriptor_a, descriptor_b, words, INT_MAX);
    // Three differing bits give 12 in quick mode.
    return quick != 0 ? distance * 4 : distance;
}

int get_match_round_num() {
    return 2;
}
