#ifndef COSAPI_DEVICES_DEVAPI_CCOREBLOCKDISK_H
#define COSAPI_DEVICES_DEVAPI_CCOREBLOCKDISK_H

#include "COSAPI/devices/InfoLessDevAPI.h"
#include "COSAPI/protocol/BaseAPIEx_CCoreCryptStore.h"

// The device interface of the CCore block disk: no information fields, no commands.
class DevAPI_CCoreBlockDisk : public InfoLessDevAPI<BaseAPIEx_CCoreCryptStore> {
  public:
    explicit DevAPI_CCoreBlockDisk(BaseAPIEx_CCoreCryptStore* transport)
        : InfoLessDevAPI(transport) {}
    ~DevAPI_CCoreBlockDisk() override = default;

    // 0 for flag word 0, NOT_SUPPORTED for any flag; nothing is sent or written.
    COSAPI_RET getDeviceInfo(void* dev, const _cosDeviceContext* ctx, unsigned int flags,
                             _COSAPI_DevInfo* info) override;
};

#endif
