#include "algorithm/platform/KernelSysLib.h"

#include "algorithm/platform/plat_mem_linux.h"

void* KSAlloc(size_t size) {
    return sys_alloc(1, size);
}

// The system's zeroing allocator refuses a count and size whose product does not
// fit, so an oversized request is a plain allocation failure.
void* KSCAlloc(size_t count, size_t size) {
    return sys_alloc(count, size);
}

void KSFree(const void* block) {
    sys_free(const_cast<void*>(block));
}

void* KSReAlloc() {
    return nullptr;
}
