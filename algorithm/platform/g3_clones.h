#ifndef ALGORITHM_PLATFORM_G3_CLONES_H
#define ALGORITHM_PLATFORM_G3_CLONES_H

// Builds a function once more for each named instruction set beside "default"; the
// loader picks the version for the processor before main. A build whose runtime is not
// ready by then (ThreadSanitizer's; see cmake/Targets.cmake) asks for the default alone:
// the versions compute the same, only the instructions differ.
#ifdef FPALGO_SINGLE_VERSION
#define G3_TARGET_CLONES(...)
#else
#define G3_TARGET_CLONES(...) __attribute__((target_clones(__VA_ARGS__)))
#endif

#endif
