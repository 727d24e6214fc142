#ifndef COSAPI_FPMODULE_FPAPI_SERIALMOCDATAFPMODULE_H
#define COSAPI_FPMODULE_FPAPI_SERIALMOCDATAFPMODULE_H

#include "COSAPI/fpmodule/FPAPI_WBFMOCDataFPModule.h"

// The data-record module on a serial line: the same commands, payloads, timeouts and
// data area as on USB, exchanged without module resends.
class FPAPI_SerialMOCDataFPModule : public FPAPI_WBFMOCDataFPModule {
  public:
    explicit FPAPI_SerialMOCDataFPModule(BaseAPIEx_SerialFPModule* transport)
        : FPAPI_WBFMOCDataFPModule(transport) {}
};

#endif
