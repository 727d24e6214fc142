#ifndef TESTS_SUPPORT_FREEDBLOCKS_H
#define TESTS_SUPPORT_FREEDBLOCKS_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testsupport {

// Looks into the blocks that this thread gives back while the watch lives for a byte
// pattern: what a call leaves behind in memory it frees. Every standard container frees
// through the sized delete, and byte arrays through the unsized array delete; a binary
// that links the watch replaces both to look (the array delete not under
// AddressSanitizer, whose own pairs each delete with its new, and neither under clang's
// ThreadSanitizer, whose runtime brings its own with its news).
class FreedBlockWatch {
  public:
    // `ignored`: a block whose freeing is the test's own, not the call's.
    explicit FreedBlockWatch(std::vector<uint8_t> pattern, const void* ignored = nullptr);
    ~FreedBlockWatch();
    FreedBlockWatch(const FreedBlockWatch&) = delete;
    FreedBlockWatch& operator=(const FreedBlockWatch&) = delete;

    // Blocks freed so far that held the pattern.
    size_t holding() const { return m_holding; }

    static void observe(const void* block, size_t size);

  private:
    std::vector<uint8_t> m_pattern;
    const void* m_ignored;
    size_t m_holding = 0;
};

}  // namespace testsupport

#endif
