#ifndef COSAPI_DISK_DISKFPAPI_H
#define COSAPI_DISK_DISKFPAPI_H

#include "COSAPI/api/FPAPI.h"
#include "COSAPI/devices/KeyRecords.h"
#include "COSAPI/disk/DiskExchange.h"

// The fingerprint operations of the disks. The disk matches on its own sensor: starts
// and the abort are written without an answer, the state calls read the answer that the
// disk prepares, and the rest are command and answer. The disk chooses an enrolment's
// slot, so the new finger is the difference of the lists taken before and after.
class DiskFPAPI : public FPAPI {
  public:
    // The tunnel CDBs of the writes and the polls.
    static constexpr const unsigned char* m_thirdPartyWrite = protocol::kDiskTunnelWrite;
    static constexpr const unsigned char* m_thirdPartyRead = protocol::kDiskTunnelRead;
    // Slots that have an entry in the disk's name area, and its entry size.
    static constexpr unsigned long kNameSlots = 200;
    static constexpr unsigned long kNameEntry = 33;
    static constexpr unsigned long kMaxName = kNameEntry - 1;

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
                                _COSAPI_VerifyFPResult* results, unsigned long* count) override;
    COSAPI_RET abortFP(void* dev, const _cosDeviceContext* ctx) override;
    COSAPI_RET calibrateFP(void* dev, const _cosDeviceContext* ctx) override;
    COSAPI_RET getFPList(void* dev, const _cosDeviceContext* ctx, _COSAPI_FPRecord* records,
                         unsigned long* count) override;
    COSAPI_RET deleteFP(void* dev, const _cosDeviceContext* ctx, const _COSAPI_FPRecord* records,
                        unsigned long count) override;
    COSAPI_RET writeFPName(void* dev, const _cosDeviceContext* ctx, const _COSAPI_FPRecord* record,
                           const char* name) override;
    COSAPI_RET readFPName(void* dev, const _cosDeviceContext* ctx, const _COSAPI_FPRecord* record,
                          char* name, unsigned long* length) override;
    COSAPI_RET getFPVerifyState(void* dev, const _cosDeviceContext* ctx,
                                const _COSAPI_FPRecord* record, unsigned char* verified) override;

  protected:
    // `channel`: the record every command travels under, or null for plain sectors.
    DiskFPAPI(BaseAPIEx_Vexo* transport, const CmdCryptParam* channel)
        : m_link(transport), m_channel(channel) {}

    // A command and its answer, read again while the disk is busy.
    COSAPI_RET query(void* dev, const _cosDeviceContext* ctx, unsigned char cmd,
                     const protocol::Bytes& data, CmdSet_Merrow& reply) const;
    // A command written alone.
    COSAPI_RET post(void* dev, const _cosDeviceContext* ctx, unsigned char cmd,
                    const protocol::Bytes& data) const;
    // One answer of a running enrolment or verification; a busy disk is DEV_WAITING.
    COSAPI_RET poll(void* dev, const _cosDeviceContext* ctx, CmdSet_Merrow& reply) const;

    VexoExchange m_link;
    const CmdCryptParam* m_channel;
    EnrolLists m_lists;

  private:
    // The offset and length of slot `slot`'s name entry; ARGUMENTBAD past the area.
    static COSAPI_RET nameEntryHead(const _COSAPI_FPRecord* record, protocol::Bytes& head);
};

#endif
