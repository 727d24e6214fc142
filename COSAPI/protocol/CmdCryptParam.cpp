/*
 * Overwrites key material through OPENSSL_cleanse, which the compiler does not optimise away as it
 * may a memset before a free.
 */
#include "COSAPI/protocol/CmdCryptParam.h"

#include <openssl/crypto.h>

namespace {

void wipe(CmdCryptParam::Buffer& buffer, unsigned long& length) {
    if (buffer) {
        OPENSSL_cleanse(buffer.get(), length);
    }
    // Zeroed last, because the length tells how many bytes to overwrite.
    length = 0;
}

}  // namespace

CmdCryptParam::~CmdCryptParam() {
    wipe(m_key, m_keyLen);
    wipe(m_third, m_thirdLen);
    wipe(m_fourth, m_fourthLen);
}

void CmdCryptParam::wipeKey() {
    wipe(m_key, m_keyLen);
}
