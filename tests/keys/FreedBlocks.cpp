#include "tests/keys/FreedBlocks.h"

#include <algorithm>
#include <new>

namespace keytest {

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

}  // namespace keytest

// The unsized delete stays the runtime's (a sanitizer's included): this one only looks
// before handing the block on, as the default sized delete hands it on unlooked.
// GCC asks for the unsized one beside it; clang has no such warning.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsized-deallocation"
#endif
void operator delete(void* block, std::size_t size) noexcept {
    keytest::FreedBlockWatch::observe(block, size);
    ::operator delete(block);
}
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
