#include "COSAPI/protocol/CmdSet.h"

#include <cstring>

CmdSet::~CmdSet() = default;

COSAPI_RET CmdSet::resetInData() {
    if (!m_inData) {
        m_inData.reset(new unsigned char[kInDataSize]);
    }
    m_inDataLen = kInDataSize;
    return cosret::OK;
}

COSAPI_RET CmdSet::storeInData(const unsigned char* data, unsigned long length) {
    if (!m_inData) {
        m_inDataLen = length;
        return cosret::OK;
    }
    if (length > m_inDataLen || length > kInDataSize) {
        return cosret::BUFFER_TOO_SMALL;
    }
    if (length != 0) {
        std::memcpy(m_inData.get(), data, length);
    }
    m_inDataLen = length;
    return cosret::OK;
}
