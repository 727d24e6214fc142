#include "COSAPI/disk/DiskDevAPI.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "COSAPI/DeviceIo/CommUtility/CommUtil_Crypto.h"
#include "COSAPI/protocol/DiskChannelKeys.h"

namespace {

constexpr unsigned char kSerialCdb[disk_cdb::kSize] = {0x3C, 0x03};
constexpr unsigned char kVersionCdb[disk_cdb::kSize] = {0x3C, 0x05, 0x01};
constexpr unsigned char kChallengeCdb[disk_cdb::kSize] = {0x3C, 0x06, 0x01};
constexpr unsigned char kAuthCdb[disk_cdb::kSize] = {0x3B, 0x07, 0x01};
constexpr size_t kAuthKeyByte = 3;

constexpr unsigned char kVersionTextCommand = 0x7F;
constexpr unsigned char kDiskTextCommand = 0x7E;
constexpr unsigned long kMaxSerial = 31;
constexpr unsigned long kMaxVersionText = 127;
constexpr unsigned long kMaxDiskText = 32;
// The version sector: COS version, then 24 two-byte characters from byte 4.
constexpr size_t kVersionBytes = 4;
constexpr size_t kNameChars = 24;
constexpr size_t kNameField = 32;

}  // namespace

template <class Transport, class Param>
COSAPI_RET DiskDevAPI<Transport, Param>::getDeviceInfo(void* dev, const _cosDeviceContext* ctx,
                                                       unsigned int flags, _COSAPI_DevInfo* info) {
    COSAPI_RET ret = m_link.checkArgument(info);
    if (ret != cosret::OK) {
        return ret;
    }
    ret = checkSupportedDevInfo(flags);
    if (ret == cosret::OK && (flags & devinfo::SERIAL_NUMBER) != 0) {
        ret = readSerialNumber(dev, ctx, *info);
    }
    if (ret == cosret::OK && (flags & (devinfo::COS_VERSION | devinfo::DISK_VERSION)) != 0) {
        ret = readVersionSector(dev, ctx, flags, *info);
    }
    if (ret == cosret::OK && (flags & devinfo::FIRMWARE_VERSION) != 0) {
        ret = readVersionText(dev, ctx, *info);
    }
    if (ret == cosret::OK && (flags & devinfo::DISK_TEXT) != 0) {
        ret = readDiskText(dev, ctx, *info);
    }
    return ret;
}

// Byte 0 is the length; it must stay inside the bytes the disk sent.
template <class Transport, class Param>
COSAPI_RET DiskDevAPI<Transport, Param>::readSerialNumber(void* dev, const _cosDeviceContext* ctx,
                                                          _COSAPI_DevInfo& info) {
    CmdSet_Merrow reply;
    COSAPI_RET ret = m_link.readSector(dev, ctx, nullptr, kSerialCdb, 0, reply);
    if (ret != cosret::OK) {
        return ret;
    }
    std::memset(info.pbSerialNumber, 0, sizeof(info.pbSerialNumber));
    if (reply.m_inDataLen < 1) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    const unsigned long n = reply.m_inData[0];
    if (n > kMaxSerial) {
        return cosret::BUFFER_TOO_SMALL;
    }
    if (n + 1 > reply.m_inDataLen) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    std::memcpy(info.pbSerialNumber, reply.m_inData.get() + 1, n);
    return cosret::OK;
}

template <class Transport, class Param>
COSAPI_RET DiskDevAPI<Transport, Param>::readVersionSector(void* dev, const _cosDeviceContext* ctx,
                                                           unsigned int flags,
                                                           _COSAPI_DevInfo& info) {
    CmdSet_Merrow reply;
    COSAPI_RET ret = m_link.readSector(dev, ctx, nullptr, kVersionCdb, 0, reply);
    if (ret != cosret::OK) {
        return ret;
    }
    if (reply.m_inDataLen < kVersionBytes + 2 * kNameChars) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    const unsigned char* sector = reply.m_inData.get();
    if ((flags & devinfo::COS_VERSION) != 0) {
        std::memcpy(info.pbCOSVersion, sector, kVersionBytes);
    }
    if ((flags & devinfo::DISK_VERSION) != 0) {
        // The name field is the two 16-byte version fields together.
        unsigned char name[kNameField] = {};
        for (size_t i = 0; i < kNameChars; ++i) {
            name[i] = sector[kVersionBytes + 2 * i];
        }
        static_assert(sizeof(info.pbDiskVersionFirst) + sizeof(info.pbDiskVersionSecond) ==
                      kNameField);
        std::memcpy(info.pbDiskVersionFirst, name, sizeof(info.pbDiskVersionFirst));
        std::memcpy(info.pbDiskVersionSecond, name + sizeof(info.pbDiskVersionFirst),
                    sizeof(info.pbDiskVersionSecond));
    }
    return cosret::OK;
}

// The text ends at its first NUL, or with the data.
template <class Transport, class Param>
COSAPI_RET DiskDevAPI<Transport, Param>::readVersionText(void* dev, const _cosDeviceContext* ctx,
                                                         _COSAPI_DevInfo& info) {
    CmdSet_Merrow reply;
    COSAPI_RET ret = m_link.query(dev, ctx, channel(), kVersionTextCommand, reply);
    if (ret != cosret::OK) {
        return ret;
    }
    const unsigned char* text = reply.m_inData.get();
    const unsigned long n =
        static_cast<unsigned long>(std::find(text, text + reply.m_inDataLen, 0x00) - text);
    if (n > kMaxVersionText) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    std::memcpy(info.szFirmwareVersion, text, n);
    info.szFirmwareVersion[n] = '\0';
    return cosret::OK;
}

template <class Transport, class Param>
COSAPI_RET DiskDevAPI<Transport, Param>::readDiskText(void* dev, const _cosDeviceContext* ctx,
                                                      _COSAPI_DevInfo& info) {
    CmdSet_Merrow reply;
    const COSAPI_RET ret = m_link.query(dev, ctx, channel(), kDiskTextCommand, reply);
    return ret != cosret::OK
               ? ret
               : copyDiskReply(reply, info.pbDiskText, sizeof(info.pbDiskText), kMaxDiskText);
}

template <class Transport, class Param>
COSAPI_RET DiskDevAPI<Transport, Param>::getChallenge(void* dev, const _cosDeviceContext* ctx,
                                                      unsigned char* challenge,
                                                      unsigned long* length) {
    COSAPI_RET ret = m_link.check();
    if (ret != cosret::OK) {
        return ret;
    }
    if (challenge == nullptr || length == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    CmdSet_Merrow reply;
    ret = m_link.readSector(dev, ctx, nullptr, kChallengeCdb, 0, reply);
    if (ret != cosret::OK) {
        return ret;
    }
    // The challenge starts at byte 32 of the sector.
    if (reply.m_inDataLen < kChallengeSize || *length > reply.m_inDataLen - kChallengeSize) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    std::memcpy(challenge, reply.m_inData.get() + kChallengeSize, *length);
    return cosret::OK;
}

template <class Transport, class Param>
COSAPI_RET DiskDevAPI<Transport, Param>::generateAuthData(unsigned long keyIndex,
                                                          const unsigned char* challenge,
                                                          unsigned long challengeLength,
                                                          unsigned char* block,
                                                          unsigned long* blockLength) {
    if (challengeLength != kChallengeSize || challenge == nullptr || block == nullptr ||
        blockLength == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    if (*blockLength < kAuthBlockSize) {
        return cosret::BUFFER_TOO_SMALL;
    }
    unsigned char nonce[kChallengeSize];
    if (RAND_bytes(nonce, sizeof(nonce)) != 1) {
        return cosret::CRYPTO_FAIL;
    }
    if (keyIndex >= disk_family::kAuthKeyCount) {
        OPENSSL_cleanse(nonce, sizeof(nonce));
        return cosret::ARGUMENTBAD;
    }
    unsigned char mixed[kChallengeSize];
    for (size_t i = 0; i < kChallengeSize; ++i) {
        mixed[i] = nonce[i] ^ challenge[i];
    }
    size_t n = kChallengeSize;
    const CommUtilRetCode crypted =
        CommUtil_aes256_ecb(disk_family::kDiskAuthKeys[keyIndex], mixed, sizeof(mixed),
                            block + kChallengeSize, &n, 0, 1);
    OPENSSL_cleanse(mixed, sizeof(mixed));
    if (crypted != commutil::COMMUTIL_OK) {
        OPENSSL_cleanse(nonce, sizeof(nonce));
        return COSCommon_CommUtilRetConvert(crypted);
    }
    std::memcpy(block, nonce, sizeof(nonce));
    OPENSSL_cleanse(nonce, sizeof(nonce));
    *blockLength = kAuthBlockSize;
    return cosret::OK;
}

template <class Transport, class Param>
COSAPI_RET DiskDevAPI<Transport, Param>::innerExternalAuth(void* dev, const _cosDeviceContext* ctx,
                                                           unsigned long keyIndex,
                                                           const unsigned char* data,
                                                           unsigned long length) {
    COSAPI_RET ret = m_link.check();
    if (ret != cosret::OK) {
        return ret;
    }
    if (data == nullptr || length > kMaxAuthData) {
        return cosret::ARGUMENTBAD;
    }
    unsigned char cdb[disk_cdb::kSize];
    std::memcpy(cdb, kAuthCdb, sizeof(cdb));
    cdb[kAuthKeyByte] = static_cast<unsigned char>(keyIndex & 0xFF);
    return m_link.writeSector(dev, ctx, channel(), cdb, data, length);
}

template <class Transport, class Param>
COSAPI_RET DiskDevAPI<Transport, Param>::externalAuth(void* dev, const _cosDeviceContext* ctx,
                                                      ...) {
    va_list args;
    va_start(args, ctx);
    const unsigned long keyIndex = va_arg(args, unsigned long) & 0xFF;
    va_end(args);
    return authenticate(dev, ctx, keyIndex);
}

template <class Transport, class Param>
COSAPI_RET DiskDevAPI<Transport, Param>::authenticate(void* dev, const _cosDeviceContext* ctx,
                                                      unsigned long keyIndex) {
    unsigned char challenge[kChallengeSize];
    unsigned long length = sizeof(challenge);
    COSAPI_RET ret = getChallenge(dev, ctx, challenge, &length);
    if (ret != cosret::OK) {
        return ret;
    }
    unsigned char block[kAuthBlockSize];
    unsigned long blockLength = sizeof(block);
    ret = generateAuthData(keyIndex, challenge, sizeof(challenge), block, &blockLength);
    if (ret != cosret::OK) {
        return ret;
    }
    return innerExternalAuth(dev, ctx, keyIndex, block, blockLength);
}

template <class Transport, class Param>
COSAPI_RET DiskDevAPI<Transport, Param>::connectThirdParty(void* dev,
                                                           const _cosDeviceContext* ctx) {
    return m_link.switchChannel(dev, ctx, channel(), true, m_connected);
}

template <class Transport, class Param>
COSAPI_RET DiskDevAPI<Transport, Param>::disconnectThirdParty(void* dev,
                                                              const _cosDeviceContext* ctx) {
    return m_link.switchChannel(dev, ctx, channel(), false, m_connected);
}

template <class Transport, class Param>
COSAPI_RET DiskDevAPI<Transport, Param>::handshake(void*, const _cosDeviceContext*) {
    return m_link.check();
}

template <class Transport, class Param>
COSAPI_RET DiskDevAPI<Transport, Param>::uninitdevice(void* dev, const _cosDeviceContext* ctx) {
    if (m_connected) {
        disconnectThirdParty(dev, ctx);
        m_connected = false;
    }
    return DevAPI::uninitdevice(dev, ctx);
}

template class DiskDevAPI<BaseAPIEx_VexoTR, ProtocalParam_Vexo>;
template class DiskDevAPI<BaseAPIEx_SafeDisk, ProtocalParam_SafeDisk>;
