#ifndef ALGORITHM_PLATFORM_PLAT_MEM_LINUX_H
#define ALGORITHM_PLATFORM_PLAT_MEM_LINUX_H

#include <cstddef>

// The system allocator under the algorithm's wrappers.
void* sys_alloc(size_t count, size_t size);
void* sys_realloc(void* block, size_t size);
void sys_free(void* block);

// Memory helpers with 32-bit sizes. mem_move copies forward and needs areas that
// do not overlap.
void* mem_alloc(unsigned size);
void* mem_realloc(void* block, unsigned size);
void mem_free(void* block);
void mem_move(void* to, const void* from, unsigned length);
void mem_set(void* block, int value, unsigned length);
int mem_compare(const void* a, const void* b, unsigned length);

#endif
