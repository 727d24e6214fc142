/*
 * Frames APDUs and streams, optionally inside AES-256-CBC blocks that carry their own length.
 * Wrapping serializes the set, then encrypts it if a channel record is given and the set's kind
 * allows it. Unwrapping checks the kind, recovers the plain bytes and stores them by set type. The
 * public encrypt and decrypt methods define the block layout and double as size queries, which the
 * wrapping path uses to size its buffer.
 */
#include "COSAPI/protocol/CmdProtocal_HIDEWallet.h"

#include <algorithm>
#include <cstring>

#include "COSAPI/DeviceIo/CommUtility/CommUtil_Crypto.h"
#include "COSAPI/protocol/CmdCryptParam.h"
#include "COSAPI/protocol/FramingSupport.h"

namespace {

using protocol::Bytes;
using protocol::SetRoutines;

constexpr unsigned long kBlock = 16;
constexpr unsigned long kLengthLen = 2;
constexpr unsigned long kMaxData = 0xFFFF;

constexpr unsigned long kKeySize = 32;

// A channel record the framing can use: key and IV present, long enough for the
// cipher, which reads 32 key and 16 IV bytes whatever the record holds, and no longer
// than the transport's buffers, so that a key meant for a longer buffer is not cut
// unseen.
bool usableKey(const CmdCryptParam& crypt) {
    return crypt.m_key && crypt.m_iv && crypt.m_keyLen >= kKeySize && crypt.m_ivLen >= kBlock &&
           crypt.m_keyLen <= CmdProtocal_HIDEWallet::kKeyBufferSize &&
           crypt.m_ivLen <= CmdProtocal_HIDEWallet::kKeyBufferSize;
}

COSAPI_RET aes256(const unsigned char* key, const unsigned char* iv, const Bytes& in, Bytes& out,
                  bool encrypt) {
    out.assign(in.size(), 0);
    // Passed in as the room available and read back as the length the cipher reports.
    size_t length = out.size();
    const CommUtilRetCode ret =
        CommUtil_aes256_cbc(key, iv, in.data(), in.size(), out.data(), &length, 0, encrypt ? 1 : 0);
    if (ret != commutil::COMMUTIL_OK) {
        return COSCommon_CommUtilRetConvert(ret);
    }
    // Capped at the input's size, so a larger reported length cannot extend the result with bytes
    // the cipher did not write.
    out.resize(std::min(length, in.size()));
    return cosret::OK;
}

COSAPI_RET plainFrame(const CmdSet& command, bool& encryptable, Bytes& frame) {
    // The little-endian set travels in plain even when a channel record is given; unwrapCmd makes
    // the same exception, and the two must agree.
    encryptable = command.getKind() != CmdSetKind::UKeyEx_LittleEndian;
    return protocol::dispatchSet(
        command,
        SetRoutines{
            protocol::apduOrStreamRoutines(),
            [](const CmdSet_UKey& s, Bytes& bytes) { return protocol::serializeApdu(s, bytes); },
            [](const CmdSet_UKeyEx_LittleEndian& s, Bytes& bytes) {
                return protocol::serializeApdu(s, bytes);
            },
        },
        frame);
}

// The reply's bytes, deciphered when `crypt` is given.
COSAPI_RET plainReply(const CmdCryptParam* crypt, const unsigned char* in, unsigned long len,
                      Bytes& plain) {
    if (crypt == nullptr) {
        plain.assign(in, in + len);
        return cosret::OK;
    }
    if (!usableKey(*crypt)) {
        return cosret::ARGUMENTBAD;
    }
    // The plain data is shorter than its blocks by at least the two length bytes, so len bytes are
    // enough room.
    plain.assign(len, 0);
    unsigned long length = plain.size();
    COSAPI_RET ret = CmdProtocal_HIDEWallet::decryptData(crypt->m_key.get(), crypt->m_iv.get(), in,
                                                         len, plain.data(), &length);
    // On failure the buffer is emptied, so no partly filled result reaches the caller.
    plain.resize(ret == cosret::OK ? length : 0);
    return ret;
}

}  // namespace

COSAPI_RET CmdProtocal_HIDEWallet::encryptData(const unsigned char* key, const unsigned char* iv,
                                               const unsigned char* data, unsigned long length,
                                               unsigned char* out, unsigned long* outLength) {
    // The upper limit is what the two-byte length field in front of the data can express.
    if (outLength == nullptr || length == 0 || data == nullptr || length > kMaxData ||
        key == nullptr || iv == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    // Rounds data plus length field up to whole blocks: for 20 bytes, (20 + 2 + 15) / 16 * 16 =
    // 32. For 14 bytes the sum is exactly 16 and no filler is added.
    const unsigned long total = (length + kLengthLen + kBlock - 1) / kBlock * kBlock;
    // A null out is a size query and succeeds; a buffer that is too small fails. Both report the
    // size needed, and nothing is encrypted.
    if (out == nullptr || *outLength < total) {
        *outLength = total;
        return out == nullptr ? cosret::OK : cosret::BUFFER_TOO_SMALL;
    }
    Bytes plain;
    protocol::appendBE16(plain, static_cast<uint16_t>(length));
    protocol::appendBytes(plain, data, length);
    // Each filler byte holds the number of filler bytes, from 1 to 15. With 20 data bytes, 32 - 22
    // gives ten bytes of value 10.
    const unsigned char filler = static_cast<unsigned char>(total - plain.size());
    plain.resize(total, filler);
    Bytes cipher;
    COSAPI_RET ret = aes256(key, iv, plain, cipher, true);
    if (ret != cosret::OK) {
        return ret;
    }
    std::memcpy(out, cipher.data(), cipher.size());
    *outLength = cipher.size();
    return cosret::OK;
}

COSAPI_RET CmdProtocal_HIDEWallet::decryptData(const unsigned char* key, const unsigned char* iv,
                                               const unsigned char* data, unsigned long length,
                                               unsigned char* out, unsigned long* outLength) {
    if (length == 0 || outLength == nullptr || data == nullptr || key == nullptr || iv == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    // The room asked for is the full cipher length, since the real data length is known only after
    // deciphering.
    if (out == nullptr || *outLength < length) {
        *outLength = length;
        return out == nullptr ? cosret::OK : cosret::BUFFER_TOO_SMALL;
    }
    // Whole blocks only: the cipher runs without padding.
    if (length % kBlock != 0) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    Bytes plain;
    COSAPI_RET ret = aes256(key, iv, Bytes(data, data + length), plain, false);
    if (ret != cosret::OK) {
        return ret;
    }
    if (plain.size() < kLengthLen) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    const unsigned long stored = protocol::readBE16(plain.data());
    // The stored length comes from the deciphered bytes, so it must be checked before it is used
    // for the filler and the copy below.
    if (plain.size() < stored + kLengthLen) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    // Mirrors encryptData: 32 plain bytes with a stored length of 20 give 10, and bytes 22 to 31
    // must all hold it. If the data fills the blocks exactly, the loop does not run.
    const unsigned char filler = static_cast<unsigned char>(plain.size() - kLengthLen - stored);
    for (size_t i = stored + kLengthLen; i < plain.size(); ++i) {
        if (plain[i] != filler) {
            return cosret::RECEIVE_DATA_INVALID;
        }
    }
    // Reached only after length and filler have been checked, so out stays untouched on every
    // error.
    std::memcpy(out, plain.data() + kLengthLen, stored);
    *outLength = stored;
    return cosret::OK;
}

COSAPI_RET CmdProtocal_HIDEWallet::wrapCmd(const CmdCryptParam* crypt, ProtocalParam*,
                                           const CmdSet* command, unsigned char* out,
                                           unsigned long* len) {
    if (command == nullptr || len == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    bool encryptable = false;
    Bytes frame;
    COSAPI_RET ret = plainFrame(*command, encryptable, frame);
    // One branch serves three cases: a serialization error is returned as it is, while a frame
    // without a channel record or of the plain-only kind is copied out unencrypted.
    if (ret != cosret::OK || crypt == nullptr || !encryptable) {
        return ret != cosret::OK ? ret : protocol::copyOut(frame, out, len);
    }
    if (!usableKey(*crypt)) {
        return cosret::ARGUMENTBAD;
    }
    // The null buffer makes this first call a size query; the second call below encrypts into a
    // block of that size.
    unsigned long size = 0;
    ret = encryptData(crypt->m_key.get(), crypt->m_iv.get(), frame.data(), frame.size(), nullptr,
                      &size);
    if (ret != cosret::OK) {
        return ret;
    }
    Bytes block(size);
    ret = encryptData(crypt->m_key.get(), crypt->m_iv.get(), frame.data(), frame.size(),
                      block.data(), &size);
    // The caller's buffer and length are handled by copyOut alone, for the encrypted block just as
    // for the plain frame.
    return ret != cosret::OK ? ret : protocol::copyOut(block, out, len);
}

COSAPI_RET CmdProtocal_HIDEWallet::unwrapCmd(const CmdCryptParam* crypt, ProtocalParam*,
                                             const unsigned char* in, unsigned long len,
                                             CmdSet* reply) {
    if (reply == nullptr || in == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    const CmdSetKind kind = reply->getKind();
    const bool littleEndian = kind == CmdSetKind::UKeyEx_LittleEndian;
    // A set not framed here is refused before any deciphering.
    if (kind != CmdSetKind::UKey && kind != CmdSetKind::UKeyEx && kind != CmdSetKind::BinStream &&
        !littleEndian) {
        return cosret::CMDSET_NOT_SUPPORT;
    }
    Bytes plain;
    // Passing null for the little-endian set makes plainReply copy the bytes, even if the caller
    // supplied a channel record.
    COSAPI_RET ret = plainReply(littleEndian ? nullptr : crypt, in, len, plain);
    if (ret != cosret::OK) {
        return ret;
    }
    // Points into plain, which must stay alive and unchanged until the dispatch below has stored
    // the reply.
    const unsigned char* data = plain.data();
    const unsigned long size = plain.size();
    return protocol::dispatchSet(
        *reply, SetRoutines{
                    [&](CmdSet_UKey& s) { return protocol::storeWithStatusWord(data, size, s); },
                    [&](CmdSet_UKeyEx& s) { return protocol::storeWithStatusWord(data, size, s); },
                    [&](CmdSet_UKeyEx_LittleEndian& s) {
                        return protocol::storeWithStatusWord(data, size, s);
                    },
                    [&](CmdSet_BinStream& s) { return s.storeInData(data, size); },
                });
}
