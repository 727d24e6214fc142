#ifndef COSAPI_FPMODULE_FPAPI_WBFMOCDATAFPMODULE_H
#define COSAPI_FPMODULE_FPAPI_WBFMOCDATAFPMODULE_H

#include <cstdint>
#include <vector>

#include "COSAPI/fpmodule/FPAPI_WBFMOCFPModule.h"

// The identity of one enrolment, kept as 64 bytes at slot x 64 in the module's data
// area: flag, slot (16-bit little-endian), uuid length, uuid, zero padding.
struct _UUIDRecord {
    static constexpr unsigned long kSize = 64;
    static constexpr unsigned long kMaxUuid = 60;

    uint8_t flag = 0;
    uint16_t slot = 0;
    uint8_t uuidLength = 0;
    uint8_t uuid[kMaxUuid] = {};

    void toBytes(unsigned char* out) const;
    static _UUIDRecord fromBytes(const unsigned char* in);
};

// A match-on-chip module with a data area: every enrolment gets a random uuid,
// stored beside its slot, so that a data record (slot and uuid) names one enrolment.
class FPAPI_WBFMOCDataFPModule : public FPAPI_WBFMOCFPModule {
  public:
    static constexpr unsigned long kUuidSize = 32;

    explicit FPAPI_WBFMOCDataFPModule(BaseAPIEx_WBFKey* transport);
    explicit FPAPI_WBFMOCDataFPModule(BaseAPIEx_SerialFPModule* transport);
    ~FPAPI_WBFMOCDataFPModule() override = default;

    COSAPI_RET enrollFP(void* dev, const _cosDeviceContext* ctx,
                        const _COSAPI_EnrollFPMessage* message) override;
    COSAPI_RET getFPList(void* dev, const _cosDeviceContext* ctx, _COSAPI_FPRecord* records,
                         unsigned long* count) override;
    COSAPI_RET isFPRecordsEqual(void* dev, const _cosDeviceContext* ctx, const _COSAPI_FPRecord* a,
                                const _COSAPI_FPRecord* b) override;

    // The records of `slots` (sorted in place) from the data area.
    COSAPI_RET readUUIDRecords(void* dev, const _cosDeviceContext* ctx,
                               std::vector<uint64_t>& slots, std::vector<_UUIDRecord>& records);
    // Writes `records` (sorted in place by slot) into the data area; the records
    // between them are written back as read.
    COSAPI_RET writeUUIDRecords(void* dev, const _cosDeviceContext* ctx,
                                std::vector<_UUIDRecord>& records);

    static void quickSort(std::vector<_UUIDRecord>& records, long first, long last);
    static void quickSort(std::vector<uint64_t>& slots, long first, long last);
    static COSAPI_RET fpRecord2UUID(const _COSAPI_FPRecord* record, _UUIDRecord* out);
    static COSAPI_RET uuid2FPRecord(uint64_t slot, const unsigned char* uuid, unsigned long length,
                                    _COSAPI_FPRecord* record);

  protected:
    // Index records and data records (their first two bytes).
    COSAPI_RET recordSlot(const _COSAPI_FPRecord* record, uint64_t* slot) const override;
    // Stores the pending identity and fills `record`, in data form when it has type 2.
    COSAPI_RET finishEnrollment(void* dev, const _cosDeviceContext* ctx,
                                _COSAPI_FPRecord* record) override;
    // A type-2 result record is read back from the data area.
    COSAPI_RET fillMatchResult(void* dev, const _cosDeviceContext* ctx, uint16_t slot,
                               uint16_t word, _COSAPI_VerifyFPResult* result) override;

    _UUIDRecord m_pendingRecord;
    bool m_pendingValid = false;

  private:
    COSAPI_RET readArea(void* dev, const _cosDeviceContext* ctx, uint64_t first, uint64_t last,
                        protocol::Bytes& area);
    COSAPI_RET dataRecordOf(void* dev, const _cosDeviceContext* ctx, const _COSAPI_FPRecord* in,
                            _COSAPI_FPRecord* out);
};

#endif
