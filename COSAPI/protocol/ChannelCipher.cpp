#include "COSAPI/protocol/ChannelCipher.h"

#include "COSAPI/DeviceIo/CommUtility/CommUtil_Crypto.h"

namespace protocol {

namespace {

constexpr unsigned long kSm4Size = 16;

}  // namespace

COSAPI_RET channelCipher(const CmdCryptParam* crypt, const unsigned char* in, size_t length,
                         bool encrypt, Bytes& out) {
    if (crypt == nullptr || !crypt->m_key || !crypt->m_iv) {
        return cosret::ARGUMENTBAD;
    }
    // Padding adds at most one block when encrypting.
    out.resize(length + kSm4Size);
    size_t outLength = out.size();
    CommUtilRetCode ret = CommUtil_sm4_cbc(crypt->m_key.get(), crypt->m_iv.get(), in, length,
                                           out.data(), &outLength, 1, encrypt ? 1 : 0);
    if (ret != commutil::COMMUTIL_OK) {
        out.clear();
        return COSCommon_CommUtilRetConvert(ret);
    }
    out.resize(outLength);
    return cosret::OK;
}

}  // namespace protocol
