#ifndef ALGORITHM_PLATFORM_KERNELSYSLIB_H
#define ALGORITHM_PLATFORM_KERNELSYSLIB_H

#include <cstddef>

// Every allocation of the fingerprint algorithm goes through these wrappers, so
// that the algorithm can be carried to another platform by this file alone.
// Blocks come back zero-filled; a null result means memory is out and must be
// reported by the caller, never dereferenced.
void* KSAlloc(size_t size);
void* KSCAlloc(size_t count, size_t size);
void KSFree(const void* block);
void* KSReAlloc();

#endif
