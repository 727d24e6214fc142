#ifndef COSAPI_FPMODULE_FPAPI_CORBYMODULE_H
#define COSAPI_FPMODULE_FPAPI_CORBYMODULE_H

#include "COSAPI/fpmodule/MOCLinkFPModule.h"
#include "COSAPI/protocol/BaseAPIEx_CorbyModule.h"

// Fingerprint operations of the match-on-chip module behind a mass-storage interface.
// Its transport never resends, so a state request the module reports damaged is sent
// again here; it has no calibration and always matches against lists.
class FPAPI_CorbyModule : public MOCLinkFPModule {
  public:
    explicit FPAPI_CorbyModule(BaseAPIEx_CorbyModule* transport);

    COSAPI_RET calibrateFP(void* dev, const _cosDeviceContext* ctx) override;

    // Sends of one state request while the module reports it damaged.
    static constexpr unsigned kMaxStateSends = 11;
    // Reply room of each image block exchange.
    static constexpr unsigned long kBlockReplyLength = 3500;

  protected:
    // The pending slot follows every well-formed enrolment request, accepted or not.
    void enrollRequested(uint64_t slot) override { m_pendingSlot = slot; }
    BaseAPIEx* baseAPI() const override { return m_transport; }
    COSAPI_RET exchange(void* dev, const _cosDeviceContext* ctx, MOCStep step,
                        unsigned char command, const protocol::Bytes& data,
                        protocol::Bytes* reply) override;
    bool listMatchAllowed() const override { return true; }
    COSAPI_RET readState(void* dev, const _cosDeviceContext* ctx, MOCStep step,
                         protocol::Bytes* reply) override;

    BaseAPIEx_CorbyModule* m_transport;
};

#endif
