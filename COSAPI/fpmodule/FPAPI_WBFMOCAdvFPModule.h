#ifndef COSAPI_FPMODULE_FPAPI_WBFMOCADVFPMODULE_H
#define COSAPI_FPMODULE_FPAPI_WBFMOCADVFPMODULE_H

#include "COSAPI/fpmodule/FPAPI_WBFMOCFPModule.h"
#include "COSAPI/fpmodule/MOCAsyncOperations.h"

// The match-on-chip module that holds back its state answer until it has news.
class FPAPI_WBFMOCAdvFPModule : public MOCAsyncOperations<FPAPI_WBFMOCFPModule> {
  public:
    explicit FPAPI_WBFMOCAdvFPModule(BaseAPIEx_WBFKey* transport) : MOCAsyncOperations(transport) {}
};

#endif
