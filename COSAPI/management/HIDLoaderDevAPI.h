#ifndef COSAPI_MANAGEMENT_HIDLOADERDEVAPI_H
#define COSAPI_MANAGEMENT_HIDLOADERDEVAPI_H

#include <memory>

#include "COSAPI/COSAPI_Records.h"
#include "COSAPI/DeviceContext.h"
#include "COSAPI/api/DevAPI.h"
#include "COSAPI/protocol/BaseAPIEx_HIDKey.h"
#include "COSAPI/protocol/CmdSet_UKeyEx_LittleEndian.h"
#include "COSAPI/protocol/RecvParser_SKF.h"

// The loaders of the HID keys and modules. They take a firmware update as a list of
// APDU records: CLA, INS, P1, P2, one unused byte, n (2 bytes, low first) and n data
// bytes. The loaders differ only in the report parameters of their commands.
class HIDLoaderDevAPI : public DevAPI {
  public:
    ~HIDLoaderDevAPI() override = default;

    // Writes 0.
    COSAPI_RET getSupportedDevInfo(unsigned int* mask) override;
    // Always NOT_SUPPORTED.
    COSAPI_RET getDeviceInfo(void* dev, const _cosDeviceContext* ctx, unsigned int flags,
                             _COSAPI_DevInfo* info) override;
    // Sets up the transport's inter-process lock for the device name.
    COSAPI_RET initdevice(void* dev, const _cosDeviceContext* ctx, const unsigned char* name,
                          unsigned long length) override;
    // Further arguments: image, length, progress, user value, update type (1 only).
    COSAPI_RET updateCOS(void* dev, const _cosDeviceContext* ctx, ...) override;
    // Further arguments: command, length, reply, reply length; sent as a byte stream.
    COSAPI_RET sendCommand(void* dev, const _cosDeviceContext* ctx, ...) override;

    // A record cut short by the image's end fails the update before any record is sent.
    COSAPI_RET updateFPModuleCOS(void* dev, const _cosDeviceContext* ctx,
                                 const unsigned char* image, unsigned long length,
                                 COSAPI_ProgressCallback progress, void* user);

  protected:
    explicit HIDLoaderDevAPI(BaseAPIEx_HIDKey* transport);
    // The report parameters of one command.
    virtual std::unique_ptr<ProtocalParam_HIDKey> commandParam() const = 0;

  private:
    COSAPI_RET sendRecord(void* dev, const _cosDeviceContext* ctx, const unsigned char* record);

    BaseAPIEx_HIDKey* m_transport;
    std::unique_ptr<RecvParser_SKF> m_parser;
};

#endif
