/*
 * Keeps a private copy of a ready-made command and hands it out unchanged.
 */
#include "COSAPI/protocol/CmdSet_UKeyBin.h"

COSAPI_RET CmdSet_UKeyBin::compose(const unsigned char* data, unsigned long length) {
    if (protocol::isMissingData(data, length)) {
        return cosret::ARGUMENTBAD;
    }
    // Without the clear, a second compose would extend the first command.
    m_data.clear();
    protocol::appendBytes(m_data, data, length);
    return cosret::OK;
}

COSAPI_RET CmdSet_UKeyBin::serialize(unsigned char* out, unsigned long* len) const {
    return protocol::copyOut(m_data, out, len);
}
