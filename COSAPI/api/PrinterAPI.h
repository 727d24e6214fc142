#ifndef COSAPI_API_PRINTERAPI_H
#define COSAPI_API_PRINTERAPI_H

#include "COSAPI/COSAPI_Ret.h"
#include "COSAPI/DeviceContext.h"

// Printer settings; what a family does not offer answers NOT_SUPPORTED.
class PrinterAPI {
  public:
    virtual ~PrinterAPI() = default;

    virtual COSAPI_RET setPrinterConfig(void*, const _cosDeviceContext*, const char*) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET getPrinterConfig(void*, const _cosDeviceContext*, char*, unsigned long) {
        return cosret::NOT_SUPPORTED;
    }
};

#endif
