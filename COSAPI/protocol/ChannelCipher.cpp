/*
 * Runs the channel and sector ciphers with the key record's material and hands back the result in
 * a vector sized to fit. On a cipher failure the output is emptied, so no partial result is left
 * to be used.
 */
#include "COSAPI/protocol/ChannelCipher.h"

#include "COSAPI/DeviceIo/CommUtility/CommUtil_Crypto.h"

namespace protocol {

namespace {

constexpr unsigned long kSm4Size = 16;
constexpr unsigned long kAes256KeySize = 32;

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

COSAPI_RET sectorCipher(const CmdCryptParam* crypt, const unsigned char* in, size_t length,
                        bool encrypt, Bytes& out) {
    // ECB needs no IV, so only the key is tested, and it must hold at least 32 bytes.
    if (crypt == nullptr || !crypt->m_key || crypt->m_keyLen < kAes256KeySize) {
        return cosret::ARGUMENTBAD;
    }
    // Never without storage, so an empty sector still has an address.
    out.assign(length + 1, 0);
    // The cipher is offered only length bytes; the extra one is cut off by the final resize.
    size_t outLength = length;
    CommUtilRetCode ret = CommUtil_aes256_ecb(crypt->m_key.get(), in, length, out.data(),
                                              &outLength, 0, encrypt ? 1 : 0);
    if (ret != commutil::COMMUTIL_OK) {
        out.clear();
        return COSCommon_CommUtilRetConvert(ret);
    }
    out.resize(outLength);
    return cosret::OK;
}

}  // namespace protocol
