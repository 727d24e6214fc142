/*
 * Reads a disk's identity data, proves knowledge of a shared key to it, and sends its maintenance
 * commands, all through m_link. Bare sectors are addressed by a CDB and come back unparsed, so the
 * readers here check the received length before they use a byte. Framed commands go through query,
 * which also turns the disk's status into a return code. Authentication runs in a fixed order:
 * fetch a challenge, build the 64-byte block from it, write the block back. The object's own state
 * is m_connected, which follows the secure channel and decides whether uninitdevice has to close
 * it.
 */
#include "COSAPI/disk/DiskDevAPI.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "COSAPI/DeviceIo/CommUtility/CommUtil_Crypto.h"
#include "COSAPI/protocol/DiskChannelKeys.h"

namespace {

// In the CDBs below the bytes not listed are zero. Those starting with 0x3C are used for reads and
// those with 0x3B for writes, so a new command must also go to the matching m_link call.
constexpr unsigned char kSerialCdb[disk_cdb::kSize] = {0x3C, 0x03};
constexpr unsigned char kVersionCdb[disk_cdb::kSize] = {0x3C, 0x05, 0x01};
constexpr unsigned char kChallengeCdb[disk_cdb::kSize] = {0x3C, 0x06, 0x01};
constexpr unsigned char kAuthCdb[disk_cdb::kSize] = {0x3B, 0x07, 0x01};
// Position in kAuthCdb that innerExternalAuth overwrites with the key index; the template holds
// zero there.
constexpr size_t kAuthKeyByte = 3;

constexpr unsigned char kLoaderCdb[disk_cdb::kSize] = {0x3B, 0x01};
constexpr unsigned char kSerialWriteCdb[disk_cdb::kSize] = {0x3B, 0x04};
constexpr unsigned char kActivateCdb[disk_cdb::kSize] = {0x3B, 0x06};
// The ISO commands have only a three-byte head here, because disk_range::cdb fills in the start
// sector and the sector count for each call.
constexpr unsigned char kIsoWriteHead[3] = {0x3B, 0x05, 0x00};
constexpr unsigned char kIsoReadHead[3] = {0x3C, 0x02, 0x00};
// Spelled as single characters so that no terminating NUL is counted: sizeof gives 7, the number
// of bytes copied into the sector.
constexpr unsigned char kLoaderSwitch[] = {'B', 'O', 'O', 'T', 'R', 'O', 'M'};
constexpr unsigned char kFormatCommand = 0x55;
constexpr unsigned long kMaxActivateData = 511;
// The serial-number sector: length byte, serial number, trailer at 508.
constexpr unsigned long kMaxWrittenSerial = 507;
// The limits fit together: the length byte at 0 and 507 serial bytes end at byte 507, so the four
// trailer bytes at 508 to 511 never overlap the serial number.
constexpr size_t kSectorTrailerAt = 508;
constexpr unsigned char kSectorTrailer[4] = {0xF6, 0x28, 0x55, 0xAA};

constexpr unsigned char kVersionTextCommand = 0x7F;
constexpr unsigned char kDiskTextCommand = 0x7E;
constexpr unsigned long kMaxVersionText = 127;
constexpr unsigned long kMaxDiskText = 32;
// The version sector: COS version, then 24 two-byte characters from byte 4.
constexpr size_t kVersionBytes = 4;
// 24 characters of two bytes after the 4 version bytes mean that the sector must supply at least 4
// + 48 = 52 bytes.
constexpr size_t kNameChars = 24;
constexpr size_t kNameField = 32;

}  // namespace

// Runs one reader for each group of requested flags and stops at the first failure. Fields filled
// before that failure keep their new values, so a caller must not take an error to mean that info
// is untouched. Unsupported flags are refused before anything is sent.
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
    // Both versions come from the same sector, so asking for both costs one read.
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
    // The null record reads the sector plain, and a read length of 0 stands for one sector.
    COSAPI_RET ret = m_link.readSector(dev, ctx, nullptr, kSerialCdb, 0, reply);
    if (ret != cosret::OK) {
        return ret;
    }
    return copyDiskSerial(reply.m_inData.get(), reply.m_inDataLen, info.pbSerialNumber);
}

// Fills only the fields whose flag is set, but demands the full 52 bytes in either case, so a
// short sector is refused even when just the COS version is wanted.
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
        // Keeps the first byte of each two-byte character and drops the second: character 0 comes
        // from sector byte 4, character 23 from byte 50. The last 8 bytes of name stay zero.
        for (size_t i = 0; i < kNameChars; ++i) {
            name[i] = sector[kVersionBytes + 2 * i];
        }
        static_assert(sizeof(info.pbDiskVersionFirst) + sizeof(info.pbDiskVersionSecond) ==
                      kNameField);
        // The first field takes characters 0 to 15 and may have no terminating zero; the second
        // takes characters 16 to 23 and eight zeros. Readers must treat the two as one 32-byte
        // field.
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
    // The limit applies to the text, not to the whole reply: 200 received bytes with a NUL at
    // position 10 give n = 10 and pass. At most 127 characters plus the terminator are stored.
    if (n > kMaxVersionText) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    std::memcpy(info.szFirmwareVersion, text, n);
    info.szFirmwareVersion[n] = '\0';
    return cosret::OK;
}

// Unlike the version text, this reply is not cut at a NUL. copyDiskReply takes it whole, refuses
// more than 32 bytes and zero-fills the rest of the field.
template <class Transport, class Param>
COSAPI_RET DiskDevAPI<Transport, Param>::readDiskText(void* dev, const _cosDeviceContext* ctx,
                                                      _COSAPI_DevInfo& info) {
    CmdSet_Merrow reply;
    const COSAPI_RET ret = m_link.query(dev, ctx, channel(), kDiskTextCommand, reply);
    return ret != cosret::OK
               ? ret
               : copyDiskReply(reply, info.pbDiskText, sizeof(info.pbDiskText), kMaxDiskText);
}

// Here *length is a request, not a capacity to be updated: exactly that many bytes are copied on
// success, so the buffer must have room for them.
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
        // The size is tested first because the subtraction is unsigned and would wrap on a reply
        // shorter than 32 bytes. A 512-byte reply can serve requests of up to 480 bytes.
        return cosret::RECEIVE_DATA_INVALID;
    }
    std::memcpy(challenge, reply.m_inData.get() + kChallengeSize, *length);
    return cosret::OK;
}

// Bytes 0 to 31 of the block are the nonce, and bytes 32 to 63 are nonce XOR challenge enciphered
// with AES-256 in ECB mode. A holder of the same key can decipher the second half, XOR it with the
// first and get the challenge back. The fresh nonce makes the block differ even if a challenge
// repeats.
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
    // The index must be checked before it selects a row of kDiskAuthKeys. The nonce already exists
    // at this point, so this exit has to wipe it too.
    if (keyIndex >= disk_family::kAuthKeyCount) {
        OPENSSL_cleanse(nonce, sizeof(nonce));
        return cosret::ARGUMENTBAD;
    }
    unsigned char mixed[kChallengeSize];
    for (size_t i = 0; i < kChallengeSize; ++i) {
        mixed[i] = nonce[i] ^ challenge[i];
    }
    // Goes in as the room left in the second half of the block; the 32 input bytes are two whole
    // AES blocks.
    size_t n = kChallengeSize;
    const CommUtilRetCode crypted =
        CommUtil_aes256_ecb(disk_family::kDiskAuthKeys[keyIndex], mixed, sizeof(mixed),
                            block + kChallengeSize, &n, 0, 1);
    OPENSSL_cleanse(mixed, sizeof(mixed));
    if (crypted != commutil::COMMUTIL_OK) {
        OPENSSL_cleanse(nonce, sizeof(nonce));
        return COSCommon_CommUtilRetConvert(crypted);
    }
    // The nonce goes into the block only after the encryption has succeeded. On a failure
    // *blockLength keeps its value, and the second half of the block must not be used.
    std::memcpy(block, nonce, sizeof(nonce));
    OPENSSL_cleanse(nonce, sizeof(nonce));
    *blockLength = kAuthBlockSize;
    return cosret::OK;
}

// Sends the data as given, without looking at its structure. For the usual 64-byte block,
// writeSector fills bytes 64 to 511 with zeros.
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
    // The disk learns from this byte which key the block was made with, so it must be the index
    // that was given to generateAuthData.
    cdb[kAuthKeyByte] = static_cast<unsigned char>(keyIndex & 0xFF);
    return m_link.writeSector(dev, ctx, channel(), cdb, data, length);
}

template <class Transport, class Param>
COSAPI_RET DiskDevAPI<Transport, Param>::externalAuth(void* dev, const _cosDeviceContext* ctx,
                                                      ...) {
    va_list args;
    va_start(args, ctx);
    // The argument must really be passed as unsigned long; a plain int literal would make va_arg
    // undefined. After masking, 0x101 selects key 1, while 2 to 255 pass here and are left to the
    // check in generateAuthData.
    const unsigned long keyIndex = va_arg(args, unsigned long) & 0xFF;
    va_end(args);
    return authenticate(dev, ctx, keyIndex);
}

// Each run asks for a new challenge, and the block answers that challenge alone, so the three
// steps must not be reordered or a block reused. An index out of range is noticed only after the
// challenge has been read. The first failing step ends the run with its code.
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

// m_connected is passed by reference and becomes true only if the write succeeds; a failed attempt
// leaves it as it was.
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

// The channel must be closed first, while dev can still carry the command; the base class then
// finishes with the device.
template <class Transport, class Param>
COSAPI_RET DiskDevAPI<Transport, Param>::uninitdevice(void* dev, const _cosDeviceContext* ctx) {
    if (m_connected) {
        disconnectThirdParty(dev, ctx);
        // A failed disconnect leaves the flag set, so it is cleared here by hand. Otherwise a
        // later call would try to close a channel of a session that has ended.
        m_connected = false;
    }
    return DevAPI::uninitdevice(dev, ctx);
}

// Takes no further arguments and does nothing beyond the switch to the boot loader.
template <class Transport, class Param>
COSAPI_RET DiskDevAPI<Transport, Param>::clearCOS(void* dev, const _cosDeviceContext* ctx, ...) {
    return diskToLoader(dev, ctx);
}

template <class Transport, class Param>
COSAPI_RET DiskDevAPI<Transport, Param>::diskToLoader(void* dev, const _cosDeviceContext* ctx) {
    const COSAPI_RET ret = m_link.check();
    if (ret != cosret::OK) {
        return ret;
    }
    // The seven letters are the whole payload; writeSector pads them with zeros to a full sector.
    return m_link.writeSector(dev, ctx, channel(), kLoaderCdb, kLoaderSwitch,
                              sizeof(kLoaderSwitch));
}

template <class Transport, class Param>
COSAPI_RET DiskDevAPI<Transport, Param>::activate(void* dev, const _cosDeviceContext* ctx, ...) {
    va_list args;
    va_start(args, ctx);
    const auto* data = va_arg(args, const unsigned char*);
    const auto length = va_arg(args, unsigned long);
    va_end(args);
    // The exact types of data and length make the compiler prefer the fixed overload to the
    // variadic one. Changing a type above so that it no longer fits could turn this call into
    // endless recursion.
    return activate(dev, ctx, data, length);
}

// Null data is refused even with length 0, whereas a valid pointer with length 0 sends a sector of
// zeros.
template <class Transport, class Param>
COSAPI_RET DiskDevAPI<Transport, Param>::activate(void* dev, const _cosDeviceContext* ctx,
                                                  const unsigned char* data, unsigned long length) {
    const COSAPI_RET ret = m_link.checkArgument(data);
    if (ret != cosret::OK) {
        return ret;
    }
    if (length > kMaxActivateData) {
        return cosret::ARGUMENTBAD;
    }
    return m_link.writeSector(dev, ctx, channel(), kActivateCdb, data, length);
}

template <class Transport, class Param>
COSAPI_RET DiskDevAPI<Transport, Param>::writeISO(void* dev, const _cosDeviceContext* ctx, ...) {
    va_list args;
    va_start(args, ctx);
    const auto offset = va_arg(args, unsigned long);
    const auto* data = va_arg(args, const unsigned char*);
    const auto length = va_arg(args, unsigned long);
    va_end(args);
    // As in activate, the argument types select the fixed overload.
    return writeISO(dev, ctx, offset, data, length);
}

// Writes whole sectors, plain. With offset 1024 and length 700 the CDB names start sector 2 and
// count 2, and the last 324 bytes on the disk become zero, so a partial last sector loses its old
// contents.
template <class Transport, class Param>
COSAPI_RET DiskDevAPI<Transport, Param>::writeISO(void* dev, const _cosDeviceContext* ctx,
                                                  unsigned long offset, const unsigned char* data,
                                                  unsigned long length) {
    COSAPI_RET ret = m_link.checkArgument(data);
    if (ret != cosret::OK) {
        return ret;
    }
    if (length == 0 || offset % DiskExchange<Transport, Param>::kSectorSize != 0) {
        return cosret::ARGUMENTBAD;
    }
    unsigned char cdb[disk_cdb::kSize];
    // A start sector or count that does not fit in 32 bits is refused here; the limit on sectors
    // in one write is enforced later, in writeSectors.
    ret = disk_range::cdb(kIsoWriteHead, offset / DiskExchange<Transport, Param>::kSectorSize,
                          disk_range::sectorsFor(length), cdb);
    return ret != cosret::OK ? ret : m_link.writeSectors(dev, ctx, nullptr, cdb, data, length);
}

template <class Transport, class Param>
COSAPI_RET DiskDevAPI<Transport, Param>::readISO(void* dev, const _cosDeviceContext* ctx, ...) {
    va_list args;
    va_start(args, ctx);
    const auto offset = va_arg(args, unsigned long);
    auto* buffer = va_arg(args, unsigned char*);
    auto* length = va_arg(args, unsigned long*);
    va_end(args);
    return readISO(dev, ctx, offset, buffer, length);
}

// Fetches whole sectors and copies only the bytes asked for. With *length 600, two sectors are
// read and 600 bytes copied. The offset is rounded down, so offset 700 starts the copy at byte 512
// and not at 700.
template <class Transport, class Param>
COSAPI_RET DiskDevAPI<Transport, Param>::readISO(void* dev, const _cosDeviceContext* ctx,
                                                 unsigned long offset, unsigned char* buffer,
                                                 unsigned long* length) {
    COSAPI_RET ret = m_link.checkArgument(length);
    if (ret != cosret::OK) {
        return ret;
    }
    if (*length == 0) {
        return cosret::ARGUMENTBAD;
    }
    const unsigned long count = disk_range::sectorsFor(*length);
    // Bounding the count here also bounds the read length computed from it below.
    if (count > disk_range::kMaxReadSectors) {
        return cosret::BUFFER_TOO_SMALL;
    }
    unsigned char cdb[disk_cdb::kSize];
    ret = disk_range::cdb(kIsoReadHead, offset / DiskExchange<Transport, Param>::kSectorSize, count,
                          cdb);
    if (ret != cosret::OK) {
        return ret;
    }
    CmdSet_Merrow reply;
    ret = m_link.readSector(dev, ctx, nullptr, cdb,
                            count * DiskExchange<Transport, Param>::kSectorSize, reply);
    if (ret != cosret::OK) {
        return ret;
    }
    // A short answer is refused before the copy, so the buffer is either filled completely or left
    // alone.
    if (reply.m_inDataLen < *length) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    if (buffer != nullptr) {
        std::memcpy(buffer, reply.m_inData.get(), *length);
    }
    return cosret::OK;
}

// The reply carries nothing that is kept; query has already turned its status into the return
// code.
template <class Transport, class Param>
COSAPI_RET DiskDevAPI<Transport, Param>::formatDisk(void* dev, const _cosDeviceContext* ctx) {
    COSAPI_RET ret = m_link.check();
    if (ret != cosret::OK) {
        return ret;
    }
    CmdSet_Merrow reply;
    return m_link.query(dev, ctx, channel(), kFormatCommand, reply);
}

// Builds the sector in full before sending it. A 10-byte serial number gives 10 in byte 0, the
// serial in bytes 1 to 10, zeros up to byte 507 and then the trailer. This is the length-first
// layout that copyDiskSerial decodes.
template <class Transport, class Param>
COSAPI_RET DiskDevAPI<Transport, Param>::writeSerialSector(void* dev, const _cosDeviceContext* ctx,
                                                           const unsigned char* serial,
                                                           unsigned long length) {
    const COSAPI_RET ret = m_link.checkArgument(serial);
    if (ret != cosret::OK) {
        return ret;
    }
    unsigned char sector[DiskExchange<Transport, Param>::kSectorSize] = {};
    const unsigned long n = std::min(length, kMaxWrittenSerial);
    sector[0] = static_cast<unsigned char>(length & 0xFF);
    std::memcpy(sector + 1, serial, n);
    std::memcpy(sector + kSectorTrailerAt, kSectorTrailer, sizeof(kSectorTrailer));
    return m_link.writeSector(dev, ctx, nullptr, kSerialWriteCdb, sector, sizeof(sector));
}

// The header declares these instantiations extern, so the member code exists only for the pairs
// listed here. A new transport needs a line in both places.
template class DiskDevAPI<BaseAPIEx_VexoTR, ProtocalParam_Vexo>;
template class DiskDevAPI<BaseAPIEx_SafeDisk, ProtocalParam_SafeDisk>;
