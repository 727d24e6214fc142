#ifndef COSAPI_MANAGEMENT_DEVAPI_USBROROBOOTLOADER_H
#define COSAPI_MANAGEMENT_DEVAPI_USBROROBOOTLOADER_H

#include "COSAPI/COSAPI_Records.h"
#include "COSAPI/DeviceContext.h"
#include "COSAPI/management/WBFLoaderDevAPI.h"
#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"

// The boot loader of the sensor chip, which a module presents once its firmware is
// erased: it takes a firmware image in raw frames without envelope and answers each
// with two bytes, both zero when the frame was taken.
class DevAPI_USBRoroBootLoader : public WBFLoaderDevAPI {
  public:
    static constexpr unsigned long kBlockSize = 4096;
    static constexpr unsigned long kDataHeaderSize = 10;
    static constexpr unsigned long kImageBase = 0x80000000ul;

    explicit DevAPI_USBRoroBootLoader(BaseAPIEx_WBFKey* transport) : WBFLoaderDevAPI(transport) {}
    ~DevAPI_USBRoroBootLoader() override = default;

    // The boot loader reports nothing: flags 0 succeed without a command.
    COSAPI_RET getDeviceInfo(void* dev, const _cosDeviceContext* ctx, unsigned int flags,
                             _COSAPI_DevInfo* info) override;
    // Further arguments: image, length, progress, user value.
    COSAPI_RET downloadCOS(void* dev, const _cosDeviceContext* ctx, ...) override;
    // Type 1 sends a module binary packet, type 2 a byte stream.
    COSAPI_RET sendCommandEx(void* dev, const _cosDeviceContext* ctx, unsigned int type,
                             ...) override;

    COSAPI_RET downloadFPModuleCOS(void* dev, const _cosDeviceContext* ctx,
                                   const unsigned char* image, unsigned long length,
                                   COSAPI_ProgressCallback progress, void* user);

  private:
    // Sends one raw frame; DEV_RUN_COMMAND_FAIL unless the reply starts with 00 00.
    COSAPI_RET exchange(void* dev, const _cosDeviceContext* ctx, const unsigned char* frame,
                        unsigned long length);
    // The data frame of the image bytes [offset, offset + count) into `frame`.
    COSAPI_RET sendData(void* dev, const _cosDeviceContext* ctx, const unsigned char* image,
                        unsigned long offset, unsigned long count, unsigned char* frame);
};

#endif
