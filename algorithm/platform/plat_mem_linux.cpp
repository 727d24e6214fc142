/*
 * Passes the algorithm's memory calls on to the C library; the mem_ allocation functions go
 * through the sys_ ones, so blocks from mem_alloc start zeroed as well.
 */
#include "algorithm/platform/plat_mem_linux.h"

#include <cstdlib>
#include <cstring>

void* sys_alloc(size_t count, size_t size) {
    return std::calloc(count, size);
}

// Bytes gained by growing are not zeroed, and on failure the old block stays allocated.
void* sys_realloc(void* block, size_t size) {
    return std::realloc(block, size);
}

void sys_free(void* block) {
    std::free(block);
}

void* mem_alloc(unsigned size) {
    return sys_alloc(1, size);
}

void* mem_realloc(void* block, unsigned size) {
    return sys_realloc(block, size);
}

void mem_free(void* block) {
    sys_free(block);
}

void mem_move(void* to, const void* from, unsigned length) {
    unsigned char* out = static_cast<unsigned char*>(to);
    const unsigned char* in = static_cast<const unsigned char*>(from);
    // Going upwards, a target one byte above the source would repeat the first byte throughout.
    for (unsigned i = 0; i < length; ++i) {
        out[i] = in[i];
    }
}

void mem_set(void* block, int value, unsigned length) {
    std::memset(block, value, length);
}

int mem_compare(const void* a, const void* b, unsigned length) {
    return std::memcmp(a, b, length);
}
