#ifndef COSAPI_FPMODULE_FPAPI_WBFMOCDATAADVFPMODULE_H
#define COSAPI_FPMODULE_FPAPI_WBFMOCDATAADVFPMODULE_H

#include "COSAPI/fpmodule/FPAPI_WBFMOCDataFPModule.h"
#include "COSAPI/fpmodule/MOCAsyncOperations.h"

// The data-record module that holds back its state answer until it has news: the
// completed enrolment stores its identity when it is taken, and a match result in
// data form is read back from the data area on every call.
class FPAPI_WBFMOCDataAdvFPModule : public MOCAsyncOperations<FPAPI_WBFMOCDataFPModule> {
  public:
    explicit FPAPI_WBFMOCDataAdvFPModule(BaseAPIEx_WBFKey* transport)
        : MOCAsyncOperations(transport) {}
};

#endif
