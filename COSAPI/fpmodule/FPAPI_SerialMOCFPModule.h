#ifndef COSAPI_FPMODULE_FPAPI_SERIALMOCFPMODULE_H
#define COSAPI_FPMODULE_FPAPI_SERIALMOCFPMODULE_H

#include <memory>

#include "COSAPI/fpmodule/MOCLinkFPModule.h"
#include "COSAPI/fpmodule/ModuleLink.h"
#include "COSAPI/protocol/BaseAPIEx_SerialFPModule.h"

// Fingerprint operations of a match-on-chip module on a serial line. Every command
// goes through the transport's resending exchange; a module whose feature record says
// it reports its state unasked is only listened to for it.
class FPAPI_SerialMOCFPModule : public MOCLinkFPModule {
  public:
    explicit FPAPI_SerialMOCFPModule(BaseAPIEx_SerialFPModule* transport);

    static constexpr uint64_t kReportWait = 4000;  // milliseconds

  protected:
    BaseAPIEx* baseAPI() const override { return m_transport; }
    COSAPI_RET exchange(void* dev, const _cosDeviceContext* ctx, MOCStep step,
                        unsigned char command, const protocol::Bytes& data,
                        protocol::Bytes* reply) override;
    bool listMatchAllowed() const override;
    COSAPI_RET readState(void* dev, const _cosDeviceContext* ctx, MOCStep step,
                         protocol::Bytes* reply) override;

    BaseAPIEx_SerialFPModule* m_transport;
    // The plain exchange and its halves, without the module resends.
    std::unique_ptr<ModuleLink> m_link;
};

#endif
