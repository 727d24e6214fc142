#ifndef COSAPI_FPMODULE_FPAPI_WBFMOCFPMODULE_H
#define COSAPI_FPMODULE_FPAPI_WBFMOCFPMODULE_H

#include <cstdint>

#include "COSAPI/fpmodule/WBFSensorFPModule.h"
#include "COSAPI/protocol/ProtocolBytes.h"

// The module's system-parameter block, 38 bytes in reply order.
struct _AutoModuleSysParam {
    uint8_t first[16];
    uint8_t second[16];
    uint32_t word;
    uint16_t half;
};

// Fingerprint operations of a match-on-chip module on a USB or a serial line: the
// module keeps the templates in numbered slots, the host starts an operation and polls
// its state.
class FPAPI_WBFMOCFPModule : public WBFSensorFPModule {
  public:
    explicit FPAPI_WBFMOCFPModule(BaseAPIEx_WBFKey* transport);
    explicit FPAPI_WBFMOCFPModule(BaseAPIEx_SerialFPModule* transport);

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
    COSAPI_RET getFPListBios(void* dev, const _cosDeviceContext* ctx, _COSAPI_FPRecord* records,
                             unsigned long* count) override;
    COSAPI_RET deleteFP(void* dev, const _cosDeviceContext* ctx, const _COSAPI_FPRecord* records,
                        unsigned long count) override;
    COSAPI_RET isFPRecordsEqual(void* dev, const _cosDeviceContext* ctx, const _COSAPI_FPRecord* a,
                                const _COSAPI_FPRecord* b) override;

    COSAPI_RET readSysPara(void* dev, const _cosDeviceContext* ctx, _AutoModuleSysParam* out);
    COSAPI_RET deleteCharacter(void* dev, const _cosDeviceContext* ctx, unsigned long first,
                               unsigned long number);
    COSAPI_RET deleteAllCharacters(void* dev, const _cosDeviceContext* ctx);
    COSAPI_RET readIndexTable(void* dev, const _cosDeviceContext* ctx, unsigned char biosForm,
                              _COSAPI_FPRecord* records, unsigned long* count);

  protected:
    static constexpr uint64_t kStatePollTimeout = 2000;  // milliseconds

    // One command exchange; the module's status mapped. `reply`, when given, gets the
    // reply's data bytes.
    COSAPI_RET exchange(void* dev, const _cosDeviceContext* ctx, unsigned char command,
                        const protocol::Bytes& data, protocol::Bytes* reply);
    // The same with a copy of the caller's context limited to `milliseconds`.
    COSAPI_RET exchangeLimited(void* dev, const _cosDeviceContext* ctx, uint64_t milliseconds,
                               unsigned char command, const protocol::Bytes& data,
                               protocol::Bytes* reply);
    // Sends the start of a match (0x32 or 0x33) from the message's records.
    COSAPI_RET startMatch(void* dev, const _cosDeviceContext* ctx,
                          const _COSAPI_VerifyFPMessage* message);

    // What the families with data records do differently.
    // The slot a caller's record names (here: index records only).
    virtual COSAPI_RET recordSlot(const _COSAPI_FPRecord* record, uint64_t* slot) const;
    // After the module reported the enrolment finished: fills `record`.
    virtual COSAPI_RET finishEnrollment(void* dev, const _cosDeviceContext* ctx,
                                        _COSAPI_FPRecord* record);
    // Fills a match result for the matched slot and the second word.
    virtual COSAPI_RET fillMatchResult(void* dev, const _cosDeviceContext* ctx, uint16_t slot,
                                       uint16_t word, _COSAPI_VerifyFPResult* result);

    uint64_t m_pendingSlot = 0;
};

#endif
