/*
 * Fills a lock-module package from the caller's values.
 */
#include "COSAPI/protocol/CmdSet_LockModule.h"

#include <cstring>

COSAPI_RET CmdSet_LockModule::compose_package(_PackageType type, const unsigned char* address,
                                              unsigned char code, const unsigned char* data,
                                              unsigned long length) {
    // Tested before any field changes, so a refused call leaves the earlier package whole.
    if (address == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    m_type = type;
    std::memcpy(m_address, address, sizeof(m_address));
    m_code = code;
    // appendBytes adds to the end, so old data must go first.
    m_data.clear();
    protocol::appendBytes(m_data, data, length);
    return cosret::OK;
}
