#ifndef COSAPI_DISK_DEVAPI_FPDISKLOADER_H
#define COSAPI_DISK_DEVAPI_FPDISKLOADER_H

#include <cstdio>

#include "COSAPI/COSAPI_Records.h"
#include "COSAPI/DeviceContext.h"
#include "COSAPI/api/DevAPI.h"
#include "COSAPI/protocol/BaseAPIEx_SimpleDisk.h"

// One firmware file for the loader: its bytes and the flash address they go to.
struct FPDiskFirmwareFile {
    const unsigned char* image;
    unsigned long length;
    unsigned long address;
};

// The fingerprint disk's boot loader: it proves its identity at connection, hands out
// the serial number, erases flash pages and takes firmware files in 32 KiB blocks.
// Commands travel plain; every operation checks only for its transport. Flash
// addresses are 32-bit: a file or page reaching past that is ARGUMENTBAD.
class DevAPI_FPDiskLoader : public DevAPI {
  public:
    static constexpr unsigned long kBlockSize = 0x8000;
    static constexpr unsigned long kSerialSize = 32;
    static constexpr unsigned long kDownloadFiles = 3;
    static constexpr int kUpdateSelector = 2;

    explicit DevAPI_FPDiskLoader(BaseAPIEx_SimpleDisk* transport) : m_transport(transport) {}

    COSAPI_RET getSupportedDevInfo(unsigned int* mask) override;
    // The serial number only.
    COSAPI_RET getDeviceInfo(void* dev, const _cosDeviceContext* ctx, unsigned int flags,
                             _COSAPI_DevInfo* info) override;
    // Connection: the loader must identify itself.
    COSAPI_RET initdevice(void* dev, const _cosDeviceContext* ctx, const unsigned char* name,
                          unsigned long nameLength) override;
    // Reads no further arguments: erases the user firmware.
    COSAPI_RET clearCOS(void* dev, const _cosDeviceContext* ctx, ...) override;
    // The public calls pass one image, its length, a callback and a user value (and a
    // selector to updateCOS), not the files these forms need: both refuse with
    // ARGUMENTBAD and read none of them.
    COSAPI_RET downloadCOS(void* dev, const _cosDeviceContext* ctx, ...) override;
    COSAPI_RET updateCOS(void* dev, const _cosDeviceContext* ctx, ...) override;

    // Three files, then the switch to the user firmware. A null image is refused
    // before anything is sent.
    COSAPI_RET downloadCOS(void* dev, const _cosDeviceContext* ctx,
                           const FPDiskFirmwareFile (&files)[kDownloadFiles]);
    // The erase plan, two files, then the switch to the user firmware. A null image or
    // a selector other than 2 is refused before anything is sent. The callback is not
    // called.
    COSAPI_RET updateCOS(void* dev, const _cosDeviceContext* ctx, const FPDiskFirmwareFile& first,
                         const FPDiskFirmwareFile& second, COSAPI_ProgressCallback progress,
                         void* user, int selector);

    COSAPI_RET handshake(void* dev, const _cosDeviceContext* ctx);
    // Writes `length` bytes at `address` block by block; an empty image sends nothing.
    COSAPI_RET downloadCOSFile(void* dev, const _cosDeviceContext* ctx, const unsigned char* image,
                               unsigned long length, unsigned long address);
    // As downloadCOSFile; the callback is not called.
    COSAPI_RET updateCOSFile(void* dev, const _cosDeviceContext* ctx, const unsigned char* image,
                             unsigned long length, unsigned long address,
                             COSAPI_ProgressCallback progress, void* user);
    COSAPI_RET switchToUserCOS(void* dev, const _cosDeviceContext* ctx);
    COSAPI_RET clearUserCOS(void* dev, const _cosDeviceContext* ctx);
    COSAPI_RET eraseFlashData(void* dev, const _cosDeviceContext* ctx, unsigned long address);
    // The whole of `file`; a null `buffer` asks the size only.
    static COSAPI_RET readFileData(FILE* file, unsigned char* buffer, unsigned long* length);

  private:
    COSAPI_RET check() const;
    COSAPI_RET writeFiles(void* dev, const _cosDeviceContext* ctx, const FPDiskFirmwareFile* files,
                          unsigned long count);
    COSAPI_RET eraseForUpdate(void* dev, const _cosDeviceContext* ctx);

    BaseAPIEx_SimpleDisk* m_transport;
};

#endif
