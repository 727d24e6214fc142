#include "tests/support/FreedBlocks.h"

#include <malloc.h>

#include <algorithm>
#include <new>

namespace testsupport {

namespace {

thread_local FreedBlockWatch* t_watch = nullptr;

}  // namespace

FreedBlockWatch::FreedBlockWatch(std::vector<uint8_t> pattern, const void* ignored)
    : m_pattern(std::move(pattern)), m_ignored(ignored) {
    t_watch = this;
}

FreedBlockWatch::~FreedBlockWatch() {
    t_watch = nullptr;
}

void FreedBlockWatch::observe(const void* block, size_t size) {
    FreedBlockWatch* watch = t_watch;
    if (watch == nullptr || block == nullptr || block == watch->m_ignored) {
        return;
    }
    const auto* bytes = static_cast<const uint8_t*>(block);
    const std::vector<uint8_t>& pattern = watch->m_pattern;
    if (std::search(bytes, bytes + size, pattern.begin(), pattern.end()) != bytes + size) {
        ++watch->m_holding;
    }
}

}  // namespace testsupport

#if defined(__SANITIZE_ADDRESS__)
#define FREED_BLOCKS_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FREED_BLOCKS_UNDER_ASAN 1
#endif
#if __has_feature(thread_sanitizer)
#define FREED_BLOCKS_UNDER_CLANG_TSAN 1
#endif
#endif

// The unsized delete stays the runtime's (a sanitizer's included): these only look before
// handing the block on, as the runtime's sized delete, and its array delete of a block
// without a size, hand it on unlooked. Under AddressSanitizer the array delete stays the
// runtime's, which checks that the block came from an array new. Clang links
// ThreadSanitizer's runtime into the program, deletes and news in one piece, so there
// both stay the runtime's.
// GCC asks for the unsized ones beside them; clang has no such warning.
#if !defined(FREED_BLOCKS_UNDER_CLANG_TSAN)
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsized-deallocation"
#endif
void operator delete(void* block, std::size_t size) noexcept {
    testsupport::FreedBlockWatch::observe(block, size);
    ::operator delete(block);
}
#if !defined(FREED_BLOCKS_UNDER_ASAN)
void operator delete[](void* block) noexcept {
    testsupport::FreedBlockWatch::observe(block, malloc_usable_size(block));
    ::operator delete(block);
}
#endif
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif
