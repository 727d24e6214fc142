#ifndef COSAPI_FPMODULE_FPAPI_SERIALMOCDATAADVFPMODULE_H
#define COSAPI_FPMODULE_FPAPI_SERIALMOCDATAADVFPMODULE_H

#include "COSAPI/fpmodule/FPAPI_SerialMOCDataFPModule.h"
#include "COSAPI/fpmodule/MOCAsyncOperations.h"

// The serial data-record module that holds back its state answer until it has news.
// The line's output and input locks are apart, so an abort is written while a worker
// waits for its reply.
class FPAPI_SerialMOCDataAdvFPModule : public MOCAsyncOperations<FPAPI_SerialMOCDataFPModule> {
  public:
    explicit FPAPI_SerialMOCDataAdvFPModule(BaseAPIEx_SerialFPModule* transport)
        : MOCAsyncOperations(transport) {}
};

#endif
