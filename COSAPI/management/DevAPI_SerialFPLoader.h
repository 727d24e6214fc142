#ifndef COSAPI_MANAGEMENT_DEVAPI_SERIALFPLOADER_H
#define COSAPI_MANAGEMENT_DEVAPI_SERIALFPLOADER_H

#include "COSAPI/management/SerialLoaderDevAPI.h"
#include "COSAPI/protocol/BaseAPIEx_SerialFPModule.h"

// The first-generation loader of the serial fingerprint modules. Its update image is a
// list of records (five header bytes, n in two bytes low first, n data bytes), each
// sent whole as one loader command. It takes no download (NOT_SUPPORTED): a caller is
// never told of a download that sent nothing.
class DevAPI_SerialFPLoader : public SerialLoaderDevAPI<BaseAPIEx_SerialFPModule> {
  public:
    explicit DevAPI_SerialFPLoader(BaseAPIEx_SerialFPModule* transport);

    // COS version only: the loader's version byte plus one in its first byte.
    COSAPI_RET getDeviceInfo(void* dev, const _cosDeviceContext* ctx, unsigned int flags,
                             _COSAPI_DevInfo* info) override;
    // A record cut short by the image's end fails the update before any record is sent.
    COSAPI_RET updateFPModuleCOS(void* dev, const _cosDeviceContext* ctx,
                                 const unsigned char* image, unsigned long length,
                                 COSAPI_ProgressCallback progress, void* user) override;
};

#endif
