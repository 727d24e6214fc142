/*
 * Connects to the Vexo disks and reads their version, serial number and information sector.
 * Connecting runs in a strict order: initCommunicateMutex, fetch the disk's random number,
 * authenticate with a key made from it, then open the secure channel. The random number and the
 * authentication use no channel key, while the later queries run under the transport's.
 * m_connected links connecting with uninitdevice, which closes the channel only if it was opened.
 */
#include "COSAPI/disk/DevAPI_VexoDisk.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "COSAPI/protocol/DiskChannelKeys.h"

namespace {

constexpr unsigned char kRandomCdb[disk_cdb::kSize] = {0x3C, 0x06, 0x01, 0, 0, 0, 0,    0,
                                                       0x01, 0,    0,    0, 0, 0, 0x4F, 0};
constexpr unsigned char kAuthCdb[disk_cdb::kSize] = {0x3B, 0x07, 0x01, 0, 0, 0, 0,    0,
                                                     0x01, 0,    0,    0, 0, 0, 0x4F, 0};
constexpr unsigned char kDiskInfoCdb[disk_cdb::kSize] = {0x3C, 0x05, 0x01, 0, 0, 0, 0,    0,
                                                         0x01, 0,    0,    0, 0, 0, 0x4F, 0};
constexpr unsigned int kMask = devinfo::SERIAL_NUMBER | devinfo::COS_VERSION;
constexpr unsigned char kFormat = 0x55;
constexpr unsigned char kSerialCommand = 0x7E;
constexpr unsigned char kVersionCommand = 0x7F;
constexpr unsigned long kMaxSerial = 32;
constexpr size_t kRandomOffset = 2;
// The authentication sector: platform flag at 0, the value at 32, the vendor tag at 33.
constexpr size_t kAuthValueOffset = 32;
constexpr size_t kAuthTagOffset = 33;
constexpr size_t kAuthSize = 65;
// The information sector: two values, then texts of 8, 16 and 20 characters.
constexpr size_t kInfoSize = 48;

// Low byte first: the bytes 34 12 give 0x1234.
uint16_t readLE16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

COSAPI_RET DevAPI_VexoDisk::getSupportedDevInfo(unsigned int* mask) {
    return storeDiskMask(mask, kMask);
}

COSAPI_RET DevAPI_VexoDisk::getDeviceInfo(void* dev, const _cosDeviceContext* ctx,
                                          unsigned int flags, _COSAPI_DevInfo* info) {
    COSAPI_RET ret = m_link.checkArgument(info);
    if (ret != cosret::OK) {
        return ret;
    }
    // The version is read before the serial number, and a failure skips what is left. Fields
    // filled before the failure keep their new values, so `info` is complete only on OK.
    ret = checkSupportedDevInfo(flags);
    if (ret == cosret::OK && (flags & devinfo::COS_VERSION) != 0) {
        ret = readVersion(dev, ctx, *info);
    }
    if (ret == cosret::OK && (flags & devinfo::SERIAL_NUMBER) != 0) {
        ret = readSerialNumber(dev, ctx, *info);
    }
    return ret;
}

// The version follows "-v" in the version text: major digit, a separator, two digits.
COSAPI_RET DevAPI_VexoDisk::readVersion(void* dev, const _cosDeviceContext* ctx,
                                        _COSAPI_DevInfo& info) {
    CmdSet_Merrow reply;
    COSAPI_RET ret = m_link.query(dev, ctx, m_link.transportChannel(), kVersionCommand, reply);
    if (ret != cosret::OK) {
        return ret;
    }
    // The view is bounded by the reply's length, so the search needs no terminating zero.
    const std::string_view text(reinterpret_cast<const char*>(reply.m_inData.get()),
                                reply.m_inDataLen);
    const size_t p = text.find("-v");
    // p + 5 is the highest index read below, so it must lie inside the text.
    if (p == std::string_view::npos || p + 5 >= text.size()) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    // For "X-v1.23" p is 1, so the digits come from indexes 3, 5 and 6 and the result is 1, 0, 2,
    // 3. The separator at p + 3 is skipped without being checked, and the second byte is always 0.
    info.pbCOSVersion[0] = static_cast<uint8_t>(text[p + 2] - 0x30);
    info.pbCOSVersion[1] = 0;
    info.pbCOSVersion[2] = static_cast<uint8_t>(text[p + 4] - 0x30);
    info.pbCOSVersion[3] = static_cast<uint8_t>(text[p + 5] - 0x30);
    return cosret::OK;
}

COSAPI_RET DevAPI_VexoDisk::readSerialNumber(void* dev, const _cosDeviceContext* ctx,
                                             _COSAPI_DevInfo& info) {
    CmdSet_Merrow reply;
    const COSAPI_RET ret = m_link.query(dev, ctx, m_link.transportChannel(), kSerialCommand, reply);
    return ret != cosret::OK
               ? ret
               : copyDiskReply(reply, info.pbSerialNumber, sizeof(info.pbSerialNumber), kMaxSerial);
}

COSAPI_RET DevAPI_VexoDisk::formatDevice(void* dev, const _cosDeviceContext* ctx, unsigned char,
                                         const unsigned char*, unsigned long) {
    COSAPI_RET ret = m_link.check();
    if (ret != cosret::OK) {
        return ret;
    }
    // The reply's contents are not looked at; the query's result alone tells whether the format
    // was accepted.
    CmdSet_Merrow reply;
    return m_link.query(dev, ctx, m_link.transportChannel(), kFormat, reply);
}

// The authentication key is the disk's random number, last byte first.
COSAPI_RET DevAPI_VexoDisk::initdevice(void* dev, const _cosDeviceContext* ctx,
                                       const unsigned char* name, unsigned long nameLength) {
    // Checked directly because the transport is dereferenced on the next step, before any m_link
    // method could test it.
    if (m_link.m_transport == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    COSAPI_RET ret = m_link.m_transport->initCommunicateMutex(name, nameLength);
    if (ret != cosret::OK) {
        return ret;
    }
    unsigned char key[kRandomSize];
    // Goes in as the buffer's capacity and comes back as the number of bytes written.
    unsigned long length = sizeof(key);
    ret = genRandom(dev, ctx, key, &length);
    if (ret != cosret::OK) {
        return ret;
    }
    // Reversed in place, so the order matters: genRandom fills the buffer, this turns it into the
    // key, and only then may devAuth use it.
    CommUtil_ReverseData(key, sizeof(key));
    ret = devAuth(dev, ctx, key, sizeof(key));
    // Wiped before the result is tested, so the key leaves the stack on both outcomes.
    // OPENSSL_cleanse is used because a plain memset on a buffer that is not read again may be
    // optimised away.
    OPENSSL_cleanse(key, sizeof(key));
    // Any devAuth failure, a transport error included, reaches the caller as DEV_AUTH_FAIL.
    if (ret != cosret::OK) {
        return cosret::DEV_AUTH_FAIL;
    }
    return connectThirdParty(dev, ctx);
}

COSAPI_RET DevAPI_VexoDisk::uninitdevice(void* dev, const _cosDeviceContext* ctx) {
    // The disconnect's result is ignored and the flag cleared regardless, so a disk that no longer
    // answers cannot keep the base class from finishing. A second call skips the disconnect.
    if (m_connected) {
        disconnectThirdParty(dev, ctx);
        m_connected = false;
    }
    return DevAPI::uninitdevice(dev, ctx);
}

COSAPI_RET DevAPI_VexoDisk::genRandom(void* dev, const _cosDeviceContext* ctx,
                                      unsigned char* random, unsigned long* length) {
    COSAPI_RET ret = m_link.checkArgument(length);
    if (ret != cosret::OK) {
        return ret;
    }
    CmdSet_Merrow reply;
    // Read without a crypt parameter: the key for the authentication is derived from this very
    // reply.
    ret = m_link.readSector(dev, ctx, nullptr, kRandomCdb, 0, reply);
    if (ret != cosret::OK) {
        return ret;
    }
    // The random bytes start at offset 2, so the sector must hold two bytes more than kRandomSize.
    if (reply.m_inDataLen < kRandomOffset + kRandomSize) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    // A null `random` asks for the size only, though the disk is still read. A buffer that is too
    // small is refused with *length unchanged.
    if (random != nullptr && *length < kRandomSize) {
        return cosret::BUFFER_TOO_SMALL;
    }
    if (random != nullptr) {
        std::memcpy(random, reply.m_inData.get() + kRandomOffset, kRandomSize);
    }
    *length = kRandomSize;
    return cosret::OK;
}

COSAPI_RET DevAPI_VexoDisk::devAuth(void* dev, const _cosDeviceContext* ctx,
                                    const unsigned char* key, unsigned long keyLength) {
    COSAPI_RET ret = m_link.check();
    if (ret != cosret::OK) {
        return ret;
    }
    // A key shorter than kMaxAuthKey is accepted; a longer one would overrun the buffer allocated
    // below.
    if (key == nullptr || keyLength > kMaxAuthKey) {
        return cosret::ARGUMENTBAD;
    }
    const CmdCryptParam& own = m_link.m_transport->m_cryptParam;
    CmdCryptParam crypt;
    // The trailing parentheses zero the buffer, so bytes after a short key are 0. m_key owns the
    // array and frees it when `crypt` goes out of scope.
    crypt.m_key.reset(new unsigned char[kMaxAuthKey]());
    std::memcpy(crypt.m_key.get(), key, keyLength);
    crypt.m_keyLen = keyLength;
    // Only the mode comes from the transport; its key is left alone, so this temporary key applies
    // to the one sector written here.
    crypt.m_modeLow = own.m_modeLow;
    crypt.m_modeHigh = own.m_modeHigh;
    // Starts zeroed, so gaps between the fields are sent as 0. The flag has bytes 0 to 31 and the
    // tag bytes 33 to 64, so neither constant may be longer than 32 bytes.
    unsigned char sector[kAuthSize] = {};
    std::memcpy(sector, disk_family::kVexoPlatformFlag, disk_family::kVexoPlatformFlagLength);
    sector[kAuthValueOffset] = disk_family::kVexoAuthValue;
    std::memcpy(sector + kAuthTagOffset, disk_family::kVexoVendorTag,
                disk_family::kVexoVendorTagLength);
    return m_link.writeSector(dev, ctx, &crypt, kAuthCdb, sector, sizeof(sector));
}

COSAPI_RET DevAPI_VexoDisk::connectThirdParty(void* dev, const _cosDeviceContext* ctx) {
    // m_connected is handed to switchChannel in both directions; uninitdevice relies on it to know
    // whether there is a channel to close.
    return m_link.switchChannel(dev, ctx, m_link.transportChannel(), true, m_connected);
}

COSAPI_RET DevAPI_VexoDisk::disconnectThirdParty(void* dev, const _cosDeviceContext* ctx) {
    return m_link.switchChannel(dev, ctx, m_link.transportChannel(), false, m_connected);
}

COSAPI_RET DevAPI_VexoDisk::getDiskInfo(void* dev, const _cosDeviceContext* ctx,
                                        _Vexo_DiskInfo* diskInfo) {
    COSAPI_RET ret = m_link.checkArgument(diskInfo);
    if (ret != cosret::OK) {
        return ret;
    }
    CmdSet_Merrow reply;
    ret = m_link.readSector(dev, ctx, m_link.transportChannel(), kDiskInfoCdb, 0, reply);
    if (ret != cosret::OK) {
        return ret;
    }
    // 48 is the two 2-byte values plus 8, 16 and 20 characters; this one check covers every read
    // below.
    if (reply.m_inDataLen < kInfoSize) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    const unsigned char* sector = reply.m_inData.get();
    diskInfo->firstValue = readLE16(sector);
    diskInfo->secondValue = readLE16(sector + 2);
    // Copies `n` characters and adds the terminator itself, so `field` must have room for n + 1.
    const auto text = [&](char* field, size_t at, size_t n) {
        std::memcpy(field, sector + at, n);
        field[n] = '\0';
    };
    // Each offset is the previous one plus its text's width: 4 + 8 = 12, 12 + 16 = 28, and 28 + 20
    // ends at 48. The widths come from the struct's arrays, so resizing one of them changes how
    // much of the sector is read.
    text(diskInfo->shortText, 4, sizeof(diskInfo->shortText) - 1);
    text(diskInfo->middleText, 12, sizeof(diskInfo->middleText) - 1);
    text(diskInfo->longText, 28, sizeof(diskInfo->longText) - 1);
    return cosret::OK;
}
