#include "service/FingerServiceState.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

#include "COSAPI/protocol/BaseAPIEx.h"
#include "COSAPI/protocol/ReplyStep.h"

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

uint64_t exchangeLimit(ModuleExchange kind) {
    switch (kind) {
        case ModuleExchange::Delete:
            // A module that takes 2.5 s over a delete still works.
            return 5000;
        case ModuleExchange::Start:
        case ModuleExchange::SlotTable:
            break;
    }
    // As long as a state poll waits: a start only arms the module, and the table is 32 bytes.
    return 2000;
}

uint64_t slotDeleteRoom() {
    const uint64_t read = exchangeLimit(ModuleExchange::SlotTable);
    return exchangeLimit(ModuleExchange::Delete) + protocol::ReplyStep::kCheckWait + 2 * read;
}

_cosDeviceContext FingerServiceState::optionsFor(ModuleExchange kind) const {
    return BaseAPIEx::timedContext(&m_options, exchangeLimit(kind));
}
