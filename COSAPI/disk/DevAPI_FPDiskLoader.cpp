/*
 * Talks to the disk's boot loader through disk_loader::read and disk_loader::write, each call
 * carrying a command byte and a small parameter block. A connection counts only once the handshake
 * has matched the loader's identity. Firmware goes through a check of all files, an erase in the
 * update case, block writes, and last the command that leaves the loader for the user firmware.
 * Each step runs only if the one before it succeeded, so a failed transfer never reaches that last
 * command.
 */
#include "COSAPI/disk/DevAPI_FPDiskLoader.h"

#include <cstring>

#include "COSAPI/DeviceObjectsCheck.h"
#include "COSAPI/disk/DiskExchange.h"
#include "COSAPI/disk/DiskLoaderLink.h"
#include "COSAPI/fpmodule/LocalStorage.h"
#include "COSAPI/protocol/DiskChannelKeys.h"
#include "COSAPI/protocol/ProtocolBytes.h"

namespace {

constexpr unsigned char kIdentify = 0xC0;
constexpr unsigned char kLeave = 0xC1;
constexpr unsigned char kErase = 0xC3;
constexpr unsigned char kReadFlash = 0xC4;
constexpr unsigned char kWriteFlash = 0xC5;

constexpr unsigned char kIdentifyParams[] = {0x04, 0x00, 'W', 'Q', 'Z', 0x00};
constexpr unsigned char kStartUserFirmware[] = {0x00, 0x00, 0x00, 0x00};
// The same 8-byte layout that eraseFlashData builds, with address 0 and byte 6 set to 2;
// eraseFlashData leaves that byte 0 when it erases by address.
constexpr unsigned char kClearUserFirmware[] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00};
// 32 bytes at 0x00079000: a length byte, then the serial number.
constexpr unsigned char kSerialParams[] = {0x20, 0x00, 0x00, 0x90, 0x07, 0x00};

// The update erases the page at 0x7F000 first, then the user firmware's pages.
constexpr unsigned long kFirstErase = 0x7F000;
// Start of the last page erased, not one past it: eraseForUpdate compares with <=, so the page at
// 0x20000 goes too.
constexpr unsigned long kUserFirmwareEnd = 0x20000;
constexpr unsigned long kPage = 0x1000;

// One past the highest 32-bit address. It needs the long long type because unsigned long has only
// 32 bits on some platforms, Windows among them.
constexpr unsigned long long kAddressSpace = 0x100000000ULL;

// Writes the low `n` bytes of `value`, lowest first: 0x8000 in two bytes becomes 00 80. Higher
// bytes are dropped silently, so `n` must be large enough for the value.
void putLe(unsigned char* out, unsigned long value, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        out[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

// `length` bytes from `address` stay inside the 32-bit flash addresses.
bool fits(unsigned long address, unsigned long length) {
    // The room left is computed by subtraction because address + length could wrap in a 32-bit
    // unsigned long. For address 0xFFFFF000 a length of 0x1000 passes and 0x1001 is refused. The
    // first test must come first, as it keeps the subtraction from going below zero.
    return address < kAddressSpace && length <= kAddressSpace - address;
}

// Every file of a sequence is checked before the first is sent.
bool acceptable(const FPDiskFirmwareFile* files, unsigned long count) {
    for (unsigned long i = 0; i < count; ++i) {
        // A length of 0 passes here as long as the image pointer is set and the address is in
        // range.
        if (files[i].image == nullptr || !fits(files[i].address, files[i].length)) {
            return false;
        }
    }
    return true;
}

}  // namespace

COSAPI_RET DevAPI_FPDiskLoader::check() const {
    return cosret::checkObjects(m_transport, true);
}

COSAPI_RET DevAPI_FPDiskLoader::getSupportedDevInfo(unsigned int* mask) {
    return storeDiskMask(mask, devinfo::SERIAL_NUMBER);
}

COSAPI_RET DevAPI_FPDiskLoader::getDeviceInfo(void* dev, const _cosDeviceContext* ctx,
                                              unsigned int flags, _COSAPI_DevInfo* info) {
    COSAPI_RET ret = check();
    if (ret != cosret::OK) {
        return ret;
    }
    if (info == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    ret = checkSupportedDevInfo(flags);
    // When the flags are accepted but do not ask for the serial number, this returns OK with
    // `info` untouched and sends nothing.
    if (ret != cosret::OK || (flags & devinfo::SERIAL_NUMBER) == 0) {
        return ret;
    }
    CmdSet_WQZ reply;
    ret = disk_loader::read(*m_transport, dev, ctx, kReadFlash, kSerialParams,
                            sizeof(kSerialParams), kSerialSize, reply);
    if (ret != cosret::OK) {
        return ret;
    }
    return copyDiskSerial(reply.m_inData.get(), reply.m_inDataLen, info->pbSerialNumber);
}

COSAPI_RET DevAPI_FPDiskLoader::initdevice(void* dev, const _cosDeviceContext* ctx,
                                           const unsigned char* name, unsigned long nameLength) {
    COSAPI_RET ret = check();
    if (ret == cosret::OK) {
        ret = m_transport->initCommunicateMutex(name, nameLength);
    }
    // The handshake comes after initCommunicateMutex, and its result decides the connection: a
    // transport that works but reaches something other than the loader still fails.
    return ret != cosret::OK ? ret : handshake(dev, ctx);
}

COSAPI_RET DevAPI_FPDiskLoader::handshake(void* dev, const _cosDeviceContext* ctx) {
    COSAPI_RET ret = check();
    if (ret != cosret::OK) {
        return ret;
    }
    CmdSet_WQZ reply;
    ret = disk_loader::read(*m_transport, dev, ctx, kIdentify, kIdentifyParams,
                            sizeof(kIdentifyParams), disk_family::kLoaderIdentityLength, reply);
    if (ret != cosret::OK) {
        return ret;
    }
    // The length is compared first, so memcmp never reads past a short reply. A wrong identity
    // becomes DEV_AUTH_FAIL, while a failed exchange has already returned its own code above.
    const bool identified =
        reply.m_inDataLen == disk_family::kLoaderIdentityLength &&
        std::memcmp(reply.m_inData.get(), disk_family::kLoaderIdentity, reply.m_inDataLen) == 0;
    return identified ? cosret::OK : cosret::DEV_AUTH_FAIL;
}

COSAPI_RET DevAPI_FPDiskLoader::clearCOS(void* dev, const _cosDeviceContext* ctx, ...) {
    return clearUserCOS(dev, ctx);
}

// A call that passes an array of exactly three FPDiskFirmwareFile picks the typed overload below,
// since an ellipsis is the weakest match in overload resolution. Other argument lists land here,
// where a transport error takes precedence over ARGUMENTBAD.
COSAPI_RET DevAPI_FPDiskLoader::downloadCOS(void*, const _cosDeviceContext*, ...) {
    const COSAPI_RET ret = check();
    return ret != cosret::OK ? ret : cosret::ARGUMENTBAD;
}

COSAPI_RET DevAPI_FPDiskLoader::updateCOS(void*, const _cosDeviceContext*, ...) {
    const COSAPI_RET ret = check();
    return ret != cosret::OK ? ret : cosret::ARGUMENTBAD;
}

COSAPI_RET DevAPI_FPDiskLoader::downloadCOS(void* dev, const _cosDeviceContext* ctx,
                                            const FPDiskFirmwareFile (&files)[kDownloadFiles]) {
    COSAPI_RET ret = check();
    if (ret != cosret::OK) {
        return ret;
    }
    if (!acceptable(files, kDownloadFiles)) {
        return cosret::ARGUMENTBAD;
    }
    ret = writeFiles(dev, ctx, files, kDownloadFiles);
    // The switch is sent only after all three files are written; on a failed write the loader gets
    // no leave command.
    return ret != cosret::OK ? ret : switchToUserCOS(dev, ctx);
}

COSAPI_RET DevAPI_FPDiskLoader::updateCOS(void* dev, const _cosDeviceContext* ctx,
                                          const FPDiskFirmwareFile& first,
                                          const FPDiskFirmwareFile& second, COSAPI_ProgressCallback,
                                          void*, int selector) {
    COSAPI_RET ret = check();
    if (ret != cosret::OK) {
        return ret;
    }
    // Copies the two descriptors so that both can be checked and written as one array. The image
    // bytes are not copied and must stay valid until the call returns.
    const FPDiskFirmwareFile files[] = {first, second};
    if (selector != kUpdateSelector || !acceptable(files, 2)) {
        return cosret::ARGUMENTBAD;
    }
    // Erasing starts only after the selector and both files are accepted, so a refused call leaves
    // the flash as it was. A failure from here on can leave pages erased or partly written.
    ret = eraseForUpdate(dev, ctx);
    if (ret == cosret::OK) {
        ret = writeFiles(dev, ctx, files, 2);
    }
    return ret != cosret::OK ? ret : switchToUserCOS(dev, ctx);
}

COSAPI_RET DevAPI_FPDiskLoader::writeFiles(void* dev, const _cosDeviceContext* ctx,
                                           const FPDiskFirmwareFile* files, unsigned long count) {
    COSAPI_RET ret = cosret::OK;
    // Stops at the first file that fails; files before it stay written, and nothing is rolled
    // back.
    for (unsigned long i = 0; i < count && ret == cosret::OK; ++i) {
        ret = downloadCOSFile(dev, ctx, files[i].image, files[i].length, files[i].address);
    }
    return ret;
}

COSAPI_RET DevAPI_FPDiskLoader::eraseForUpdate(void* dev, const _cosDeviceContext* ctx) {
    // One erase at 0x7F000, then 33 more from 0 to 0x20000 in steps of 0x1000, which makes 34
    // commands when all succeed. The result is tested before each step, so the first failure ends
    // the sequence.
    COSAPI_RET ret = eraseFlashData(dev, ctx, kFirstErase);
    for (unsigned long address = 0; address <= kUserFirmwareEnd && ret == cosret::OK;
         address += kPage) {
        ret = eraseFlashData(dev, ctx, address);
    }
    return ret;
}

COSAPI_RET DevAPI_FPDiskLoader::downloadCOSFile(void* dev, const _cosDeviceContext* ctx,
                                                const unsigned char* image, unsigned long length,
                                                unsigned long address) {
    COSAPI_RET ret = check();
    if (ret != cosret::OK) {
        return ret;
    }
    // This check is repeated for files that come through writeFiles because the method is public
    // and can also be called directly.
    if (protocol::isMissingData(image, length) || !fits(address, length)) {
        return cosret::ARGUMENTBAD;
    }
    // Only the last block may be shorter. A length of 0x12000 is sent as 0x8000, 0x8000 and 0x2000
    // bytes, at offsets 0, 0x8000 and 0x10000 from `address`.
    for (unsigned long offset = 0; offset < length && ret == cosret::OK; offset += kBlockSize) {
        const unsigned long block = length - offset < kBlockSize ? length - offset : kBlockSize;
        // Two bytes of block length, then four of flash address, both lowest byte first. A full
        // block of 0x8000 fits the two bytes; a kBlockSize above 0xFFFF would be cut off. The fits
        // check above keeps address + offset within the four bytes.
        unsigned char params[6];
        putLe(params, block, 2);
        putLe(params + 2, address + offset, 4);
        ret = disk_loader::write(*m_transport, dev, ctx, kWriteFlash, params, sizeof(params),
                                 image + offset, block);
    }
    return ret;
}

COSAPI_RET DevAPI_FPDiskLoader::updateCOSFile(void* dev, const _cosDeviceContext* ctx,
                                              const unsigned char* image, unsigned long length,
                                              unsigned long address, COSAPI_ProgressCallback,
                                              void*) {
    return downloadCOSFile(dev, ctx, image, length, address);
}

COSAPI_RET DevAPI_FPDiskLoader::switchToUserCOS(void* dev, const _cosDeviceContext* ctx) {
    const COSAPI_RET ret = check();
    return ret != cosret::OK ? ret
                             : disk_loader::write(*m_transport, dev, ctx, kLeave,
                                                  kStartUserFirmware, sizeof(kStartUserFirmware));
}

COSAPI_RET DevAPI_FPDiskLoader::clearUserCOS(void* dev, const _cosDeviceContext* ctx) {
    const COSAPI_RET ret = check();
    return ret != cosret::OK ? ret
                             : disk_loader::write(*m_transport, dev, ctx, kErase,
                                                  kClearUserFirmware, sizeof(kClearUserFirmware));
}

COSAPI_RET DevAPI_FPDiskLoader::eraseFlashData(void* dev, const _cosDeviceContext* ctx,
                                               unsigned long address) {
    const COSAPI_RET ret = check();
    if (ret != cosret::OK) {
        return ret;
    }
    // Tests the start address alone; it is not required to lie on a page boundary.
    if (!fits(address, 1)) {
        return cosret::ARGUMENTBAD;
    }
    // The address takes bytes 2 to 5 and the other four stay zero. Address 0x7F000 gives 00 00 00
    // F0 07 00 00 00.
    unsigned char params[8] = {};
    putLe(params + 2, address, 4);
    return disk_loader::write(*m_transport, dev, ctx, kErase, params, sizeof(params));
}

COSAPI_RET DevAPI_FPDiskLoader::readFileData(FILE* file, unsigned char* buffer,
                                             unsigned long* length) {
    return LocalStorage::readFileData(file, buffer, length);
}
