#include "service/FingerServiceState.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

BioDevs::BioDevs() {
    void* block =
        mmap(nullptr, sizeof(Tables), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // Without memory for its tables the service cannot start, just as when its own
    // object cannot be made.
    if (block == MAP_FAILED) {
        std::abort();
    }
    m_tables = static_cast<Tables*>(block);
    enumElements = m_tables->enumElements;
    devInfos = m_tables->devInfos;
    features = m_tables->features;
}

BioDevs::~BioDevs() {
    munmap(m_tables, sizeof(Tables));
}

void BioDevs::reset() {
    // Dropped pages of a private anonymous mapping read as zero from then on.
    if (madvise(m_tables, sizeof(Tables), MADV_DONTNEED) != 0) {
        std::memset(static_cast<void*>(m_tables), 0, sizeof(Tables));
    }
    devCount = 0;
    devIndex = 0;
    connected = false;
}
