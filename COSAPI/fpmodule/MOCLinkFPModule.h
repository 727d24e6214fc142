#ifndef COSAPI_FPMODULE_MOCLINKFPMODULE_H
#define COSAPI_FPMODULE_MOCLINKFPMODULE_H

#include <cstdint>

#include "COSAPI/api/FPAPI.h"
#include "COSAPI/protocol/ProtocolBytes.h"
#include "COSAPI/protocol/RecvParser_SModule.h"

struct _AutoModuleSysParam;

// Which exchange of an operation a command belongs to: each family gives each its own
// context and transfer settings.
enum class MOCStep {
    Start,         // 0x31, 0x32, 0x33
    EnrollState,   // 0xF1 of an enrolment
    VerifyState,   // 0xF1 of a match
    Abort,         // 0xF2
    Calibrate,     // 0x40
    SlotTable,     // 0x1F
    Delete,        // 0x0C, 0x0D
    Image,         // 0x43 to 0x45
    BlockPrepare,  // 0x46
    BlockStep,     // 0x47
    SysParam,      // 0xA1
};

// Fingerprint operations of the match-on-chip modules on a serial line, behind HID
// reports or behind a mass-storage interface: the module commands of the USB family,
// with a slot table of 256 slots and, where the family has it, the image upload in
// blocks. A family supplies the exchange itself.
class MOCLinkFPModule : public FPAPI {
  public:
    ~MOCLinkFPModule() override;
    MOCLinkFPModule(const MOCLinkFPModule&) = delete;
    MOCLinkFPModule& operator=(const MOCLinkFPModule&) = delete;

    COSAPI_RET enrollFP(void* dev, const _cosDeviceContext* ctx,
                        const _COSAPI_EnrollFPMessage* message) override;
    COSAPI_RET getEnrollFPState(void* dev, const _cosDeviceContext* ctx,
                                const _COSAPI_GetFPStatusParam* param,
                                _COSAPI_FPRecord* record) override;
    using FPAPI::verifyFP;
    COSAPI_RET verifyFP(void* dev, const _cosDeviceContext* ctx,
                        const _COSAPI_VerifyFPMessage* message) override;
    COSAPI_RET getVerifyFPState(void* dev, const _cosDeviceContext* ctx,
                                const _COSAPI_GetFPStatusParam* param,
                                _COSAPI_VerifyFPResult* result, unsigned long* count) override;
    COSAPI_RET abortFP(void* dev, const _cosDeviceContext* ctx) override;
    COSAPI_RET calibrateFP(void* dev, const _cosDeviceContext* ctx) override;
    COSAPI_RET getFPList(void* dev, const _cosDeviceContext* ctx, _COSAPI_FPRecord* records,
                         unsigned long* count) override;
    COSAPI_RET deleteFP(void* dev, const _cosDeviceContext* ctx, const _COSAPI_FPRecord* records,
                        unsigned long count) override;
    COSAPI_RET getSensorImage(void* dev, const _cosDeviceContext* ctx, unsigned char type,
                              unsigned char* buffer, unsigned long* length) override;

    COSAPI_RET readSysPara(void* dev, const _cosDeviceContext* ctx, _AutoModuleSysParam* out);
    COSAPI_RET deleteCharacter(void* dev, const _cosDeviceContext* ctx, unsigned long first,
                               unsigned long number);
    COSAPI_RET deleteAllCharacters(void* dev, const _cosDeviceContext* ctx);
    COSAPI_RET readIndexTable(void* dev, const _cosDeviceContext* ctx, _COSAPI_FPRecord* records,
                              unsigned long* count);

    // A module that keeps answering "waiting" to the readiness poll of the block
    // upload is given up after this many polls (about half a minute on a serial line).
    static constexpr unsigned kMaxReadinessPolls = 3000;
    static constexpr size_t kMaxBlockSize = 3400;

  protected:
    // `blockImages`: image type 3 is read in blocks.
    explicit MOCLinkFPModule(bool blockImages);

    // True while the family has its transport.
    virtual bool hasTransport() const = 0;
    // One command exchange of `step`; the module's status mapped. `reply`, when given,
    // gets the reply's data bytes.
    virtual COSAPI_RET exchange(void* dev, const _cosDeviceContext* ctx, MOCStep step,
                                unsigned char command, const protocol::Bytes& data,
                                protocol::Bytes* reply) = 0;
    // Whether the module matches against a list of slots.
    virtual bool listMatchAllowed() const = 0;
    // A well-formed enrolment request for `slot` is about to go out.
    virtual void enrollRequested(uint64_t) {}
    // Reads the module's state once (0xF1 unless the family learns it otherwise).
    virtual COSAPI_RET readState(void* dev, const _cosDeviceContext* ctx, MOCStep step,
                                 protocol::Bytes* reply);

    // BASEAPI_INVALID without a transport, RECVPARSER_INVALID without the ready marker.
    COSAPI_RET guard() const;
    RecvParser_SModule* m_readyMarker;
    uint64_t m_pendingSlot = 0;

    // Sends the start of a match (0x32 or 0x33) from the message's records.
    COSAPI_RET startMatch(void* dev, const _cosDeviceContext* ctx,
                          const _COSAPI_VerifyFPMessage* message);
    // After the module reported the enrolment finished: `record`, when given, names
    // the pending slot.
    COSAPI_RET finishEnrollment(void* dev, const _cosDeviceContext* ctx, _COSAPI_FPRecord* record);
    // Fills a match result for the matched slot and the second word.
    COSAPI_RET fillMatchResult(void* dev, const _cosDeviceContext* ctx, uint16_t slot,
                               uint16_t word, _COSAPI_VerifyFPResult* result);

  private:
    COSAPI_RET uploadBlocks(void* dev, const _cosDeviceContext* ctx, protocol::Bytes& image);
    COSAPI_RET awaitBlocks(void* dev, const _cosDeviceContext* ctx, protocol::Bytes& ready);

    bool m_blockImages;
};

#endif
