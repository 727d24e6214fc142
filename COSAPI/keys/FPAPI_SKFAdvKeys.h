#ifndef COSAPI_KEYS_FPAPI_SKFADVKEYS_H
#define COSAPI_KEYS_FPAPI_SKFADVKEYS_H

#include "COSAPI/keys/FPAPI_SKFKeys.h"
#include "COSAPI/keys/SKFKeyAsync.h"

// The key connections whose enrolments and matches are followed by worker threads.
class FPAPI_SKFAdvSerial : public SKFKeyAsync<FPAPI_SKFSerial> {
  public:
    using SKFKeyAsync::SKFKeyAsync;
    ~FPAPI_SKFAdvSerial() override { stopWorkers(); }
};

class FPAPI_SKFAdvUKey : public SKFKeyAsync<FPAPI_SKFUKey> {
  public:
    using SKFKeyAsync::SKFKeyAsync;
    ~FPAPI_SKFAdvUKey() override { stopWorkers(); }
};

// The key behind the UART sends its states unasked: the workers read them.
class FPAPI_SKFAdvUartUKey : public SKFKeyAsync<FPAPI_SKFUartUKey> {
  public:
    using SKFKeyAsync::SKFKeyAsync;
    ~FPAPI_SKFAdvUartUKey() override { stopWorkers(); }

  protected:
    COSAPI_RET nextState(void* device, const _cosDeviceContext* context, KeyReply* reply) override {
        return input(device, context, true, reply);
    }
    bool readsKeyMessages() const override { return true; }
};

#endif
