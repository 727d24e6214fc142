#include "COSAPI/protocol/CmdSet.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

// A reply may hold a generated private key or a decrypted secret.
CmdSet::~CmdSet() {
    if (m_inData) {
        OPENSSL_cleanse(m_inData.get(), std::min(m_inDataLen, kInDataSize));
    }
}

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
