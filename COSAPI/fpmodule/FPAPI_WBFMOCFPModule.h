#ifndef COSAPI_FPMODULE_FPAPI_WBFMOCFPMODULE_H
#define COSAPI_FPMODULE_FPAPI_WBFMOCFPMODULE_H

#include <cstdint>

#include "COSAPI/fpmodule/MOCSlotFPModule.h"
#include "COSAPI/fpmodule/ModuleSysParam.h"
#include "COSAPI/fpmodule/WBFSensorFPModule.h"
#include "COSAPI/protocol/ProtocolBytes.h"

// Fingerprint operations of a match-on-chip module on a USB or a serial line, over the
// module link; the state polls carry a transfer limit of their own.
class FPAPI_WBFMOCFPModule : public MOCSlotFPModule<WBFSensorFPModule> {
  public:
    explicit FPAPI_WBFMOCFPModule(BaseAPIEx_WBFKey* transport);
    explicit FPAPI_WBFMOCFPModule(BaseAPIEx_SerialFPModule* transport);

    COSAPI_RET getFPListBios(void* dev, const _cosDeviceContext* ctx, _COSAPI_FPRecord* records,
                             unsigned long* count) override;
    COSAPI_RET isFPRecordsEqual(void* dev, const _cosDeviceContext* ctx, const _COSAPI_FPRecord* a,
                                const _COSAPI_FPRecord* b) override;

    using MOCSlotFPModule::readIndexTable;
    COSAPI_RET readIndexTable(void* dev, const _cosDeviceContext* ctx, unsigned char biosForm,
                              _COSAPI_FPRecord* records, unsigned long* count);

  protected:
    static constexpr uint64_t kStatePollTimeout = 2000;  // milliseconds

    // One command exchange; the module's status mapped. `reply`, when given, gets the
    // reply's data bytes. A reply that cannot be the command's is doubted.
    COSAPI_RET exchange(void* dev, const _cosDeviceContext* ctx, unsigned char command,
                        const protocol::Bytes& data, protocol::Bytes* reply);
    // Every step goes the same way over the link.
    COSAPI_RET exchange(void* dev, const _cosDeviceContext* ctx, MOCStep step,
                        unsigned char command, const protocol::Bytes& data,
                        protocol::Bytes* reply) override;
    bool listMatchAllowed() const override;
    void doubtReply() override;
    COSAPI_RET readState(void* dev, const _cosDeviceContext* ctx, MOCStep step,
                         protocol::Bytes* reply) override;
};

#endif
