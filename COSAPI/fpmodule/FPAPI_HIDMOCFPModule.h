#ifndef COSAPI_FPMODULE_FPAPI_HIDMOCFPMODULE_H
#define COSAPI_FPMODULE_FPAPI_HIDMOCFPMODULE_H

#include "COSAPI/fpmodule/MOCLinkFPModule.h"
#include "COSAPI/protocol/BaseAPIEx_HIDKey.h"

// Fingerprint operations of a match-on-chip module reached as a HID device. The
// commands travel with the caller's context; the match state and the abort carry a
// transfer limit of their own for a context that sets none.
class FPAPI_HIDMOCFPModule : public MOCLinkFPModule {
  public:
    explicit FPAPI_HIDMOCFPModule(BaseAPIEx_HIDKey* transport);

  protected:
    BaseAPIEx* baseAPI() const override { return m_transport; }
    COSAPI_RET exchange(void* dev, const _cosDeviceContext* ctx, MOCStep step,
                        unsigned char command, const protocol::Bytes& data,
                        protocol::Bytes* reply) override;
    bool listMatchAllowed() const override;

    BaseAPIEx_HIDKey* m_transport;
};

#endif
