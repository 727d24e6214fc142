#ifndef COSAPI_DEVICES_DEVAPI_CCORETF_H
#define COSAPI_DEVICES_DEVAPI_CCORETF_H

#include <memory>

#include "COSAPI/devices/InfoLessDevAPI.h"
#include "COSAPI/protocol/BaseAPIEx_CCore.h"
#include "COSAPI/protocol/RecvParser_SKF.h"

// The device interface of the CCore TF card: no information fields and a raw
// pass-through of the caller's bytes.
class DevAPI_CCoreTF : public InfoLessDevAPI<BaseAPIEx_CCore> {
  public:
    explicit DevAPI_CCoreTF(BaseAPIEx_CCore* transport);
    ~DevAPI_CCoreTF() override = default;

    // 0 for flag word 0, NOT_SUPPORTED for any flag; nothing is sent or written.
    COSAPI_RET getDeviceInfo(void* dev, const _cosDeviceContext* ctx, unsigned int flags,
                             _COSAPI_DevInfo* info) override;
    // Command, length, reply buffer, reply length (in and out).
    COSAPI_RET sendCommand(void* dev, const _cosDeviceContext* ctx, ...) override;

  protected:
    std::unique_ptr<RecvParser_SKF> m_parser;
};

#endif
