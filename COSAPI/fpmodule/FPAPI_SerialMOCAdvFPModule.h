#ifndef COSAPI_FPMODULE_FPAPI_SERIALMOCADVFPMODULE_H
#define COSAPI_FPMODULE_FPAPI_SERIALMOCADVFPMODULE_H

#include "COSAPI/fpmodule/FPAPI_SerialMOCFPModule.h"
#include "COSAPI/fpmodule/MOCAsyncOperations.h"

// The serial match-on-chip module that holds back its state answer until it has news.
// Its start commands go out once, without the transport's resends, since a resent
// start would restart the module's operation.
class FPAPI_SerialMOCAdvFPModule : public MOCAsyncOperations<FPAPI_SerialMOCFPModule> {
  public:
    explicit FPAPI_SerialMOCAdvFPModule(BaseAPIEx_SerialFPModule* transport)
        : MOCAsyncOperations(transport, kAbortTimeout) {}

    // The module needs this long before it takes an enrolment request.
    static constexpr unsigned kEnrollSettle = 500;  // milliseconds
    // This module's abort write may take longer than on the other lines.
    static constexpr uint64_t kAbortTimeout = 64;  // milliseconds

  protected:
    COSAPI_RET exchange(void* dev, const _cosDeviceContext* ctx, MOCStep step,
                        unsigned char command, const protocol::Bytes& data,
                        protocol::Bytes* reply) override;
};

#endif
