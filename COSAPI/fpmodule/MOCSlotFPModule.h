#ifndef COSAPI_FPMODULE_MOCSLOTFPMODULE_H
#define COSAPI_FPMODULE_MOCSLOTFPMODULE_H

#include <cstdint>

#include "COSAPI/api/FPAPI.h"
#include "COSAPI/fpmodule/MOCCommandRules.h"
#include "COSAPI/protocol/ProtocolBytes.h"

struct _AutoModuleSysParam;

// Which exchange of an operation a command belongs to: each family gives each its own
// context and transfer settings.
enum class MOCStep {
    Start,         // 0x31, 0x32, 0x33
    EnrollState,   // 0xF1 of an enrolment
    VerifyState,   // 0xF1 of a match
    Abort,         // 0xF2
    Calibrate,     // 0x40
    SlotTable,     // 0x1E, 0x1F
    Delete,        // 0x0C, 0x0D
    Image,         // 0x43 to 0x45
    BlockPrepare,  // 0x46
    BlockStep,     // 0x47
    SysParam,      // 0xA1
};

// The slot operations of every match-on-chip module, whatever line it sits on: the
// module keeps the templates in numbered slots, the host starts an operation and polls
// its state. A family supplies the exchange; `Base` supplies `guard()`.
template <class Base>
class MOCSlotFPModule : public Base {
  public:
    using Base::Base;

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
    COSAPI_RET getFPList(void* dev, const _cosDeviceContext* ctx, _COSAPI_FPRecord* records,
                         unsigned long* count) override;
    COSAPI_RET deleteFP(void* dev, const _cosDeviceContext* ctx, const _COSAPI_FPRecord* records,
                        unsigned long count) override;

    COSAPI_RET readSysPara(void* dev, const _cosDeviceContext* ctx, _AutoModuleSysParam* out);
    COSAPI_RET deleteCharacter(void* dev, const _cosDeviceContext* ctx, unsigned long first,
                               unsigned long number);
    COSAPI_RET deleteAllCharacters(void* dev, const _cosDeviceContext* ctx);
    COSAPI_RET readIndexTable(void* dev, const _cosDeviceContext* ctx, _COSAPI_FPRecord* records,
                              unsigned long* count);

  protected:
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
    // What the families with data records do differently.
    // The slot a caller's record names (here: index records only).
    virtual COSAPI_RET recordSlot(const _COSAPI_FPRecord* record, uint64_t* slot) const;
    // After the module reported the enrolment finished: `record`, when given, names
    // the pending slot.
    virtual COSAPI_RET finishEnrollment(void* dev, const _cosDeviceContext* ctx,
                                        _COSAPI_FPRecord* record);
    // Fills a match result for the matched slot and the second word.
    virtual COSAPI_RET fillMatchResult(void* dev, const _cosDeviceContext* ctx, uint16_t slot,
                                       uint16_t word, _COSAPI_VerifyFPResult* result);
    // Shapes the slot table a family reads before its records are taken; the exchange
    // has made sure it holds at least moc::kSlotTableSize bytes.
    virtual void trimSlotTable(protocol::Bytes&) const {}
    // A reply did not fit its command: the family tells its link (BaseAPIEx::doubtReply).
    // A family whose link keeps no count of its replies has nothing to tell.
    virtual void doubtReply() {}
    // moc::runCommand for a family's exchange: an answer that cannot be the command's is
    // doubted.
    template <class Send>
    COSAPI_RET runCommand(unsigned char command, const protocol::Bytes& data,
                          protocol::Bytes* reply, Send send) {
        const COSAPI_RET ret = moc::runCommand(command, data, reply, send);
        if (ret == cosret::RECEIVE_DATA_INVALID) {
            doubtReply();
        }
        return ret;
    }

    // The guard, then ARGUMENTBAD for a null `pointer`.
    COSAPI_RET guardWith(const void* pointer) const;
    // Sends the start of a match (0x32 or 0x33) from the message's records.
    COSAPI_RET startMatch(void* dev, const _cosDeviceContext* ctx,
                          const _COSAPI_VerifyFPMessage* message);
    // The records of the slot table `command` reads.
    COSAPI_RET readSlotTable(void* dev, const _cosDeviceContext* ctx, unsigned char command,
                             _COSAPI_FPRecord* records, unsigned long* count);

    uint64_t m_pendingSlot = 0;
};

#endif
