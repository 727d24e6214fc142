#ifndef COSAPI_FPMODULE_MOCLINKFPMODULE_H
#define COSAPI_FPMODULE_MOCLINKFPMODULE_H

#include <cstddef>

#include "COSAPI/fpmodule/MOCSlotFPModule.h"
#include "COSAPI/protocol/BaseAPIEx.h"
#include "COSAPI/protocol/ProtocolBytes.h"
#include "COSAPI/protocol/RecvParser_SModule.h"

// What the families with an exchange of their own keep below the slot operations:
// whether their transport is there, and the ready marker.
class MOCLinkBase : public FPAPI {
  public:
    ~MOCLinkBase() override;
    MOCLinkBase(const MOCLinkBase&) = delete;
    MOCLinkBase& operator=(const MOCLinkBase&) = delete;

  protected:
    MOCLinkBase();

    // The family's transport; null when it was made without one.
    virtual BaseAPIEx* baseAPI() const = 0;
    // BASEAPI_INVALID without a transport, RECVPARSER_INVALID without the ready marker.
    COSAPI_RET guard() const;

    RecvParser_SModule* m_readyMarker;
};

// Fingerprint operations of the match-on-chip modules on a serial line, behind HID
// reports or behind a mass-storage interface: the module commands of the USB family,
// with a slot table of 256 slots and, where the family has it, the image upload in
// blocks. A family supplies the exchange itself.
class MOCLinkFPModule : public MOCSlotFPModule<MOCLinkBase> {
  public:
    COSAPI_RET abortFP(void* dev, const _cosDeviceContext* ctx) override;
    COSAPI_RET calibrateFP(void* dev, const _cosDeviceContext* ctx) override;
    COSAPI_RET getSensorImage(void* dev, const _cosDeviceContext* ctx, unsigned char type,
                              unsigned char* buffer, unsigned long* length) override;

    // A module that keeps answering "waiting" to the readiness poll of the block
    // upload is given up after this many polls (about half a minute on a serial line).
    static constexpr unsigned kMaxReadinessPolls = 3000;
    static constexpr size_t kMaxBlockSize = 3400;

  protected:
    // `blockImages`: image type 3 is read in blocks.
    explicit MOCLinkFPModule(bool blockImages);

    // The table holds 256 slots; what follows them is not read.
    void trimSlotTable(protocol::Bytes& table) const override;
    void doubtReply() override;

  private:
    COSAPI_RET uploadBlocks(void* dev, const _cosDeviceContext* ctx, protocol::Bytes& image);
    COSAPI_RET awaitBlocks(void* dev, const _cosDeviceContext* ctx, protocol::Bytes& ready);

    bool m_blockImages;
};

#endif
