#ifndef COSAPI_KEYS_FPAPI_SKFADVKEYS_H
#define COSAPI_KEYS_FPAPI_SKFADVKEYS_H

#include "COSAPI/devices/FPAPI_SKFKeys.h"
#include "COSAPI/devices/SKFKeyWorkers.h"

// The key connections whose enrolments and matches are followed by worker threads.
class FPAPI_SKFAdvSerial : public SKFKeyWorkers<FPAPI_SKFSerial> {
  public:
    using SKFKeyWorkers::SKFKeyWorkers;
    ~FPAPI_SKFAdvSerial() override { stopWorkers(); }
};

class FPAPI_SKFAdvUKey : public SKFKeyWorkers<FPAPI_SKFUKey> {
  public:
    using SKFKeyWorkers::SKFKeyWorkers;
    ~FPAPI_SKFAdvUKey() override { stopWorkers(); }
};

// The key behind the UART sends its states unasked: the workers read them.
class FPAPI_SKFAdvUartUKey : public SKFKeyWorkers<FPAPI_SKFUartUKey> {
  public:
    using SKFKeyWorkers::SKFKeyWorkers;
    ~FPAPI_SKFAdvUartUKey() override { stopWorkers(); }

  protected:
    COSAPI_RET nextState(void* device, const _cosDeviceContext* context,
                         const std::atomic<bool>& stop, KeyReply* reply) override {
        return awaitKey(stop, [&] { return input(device, context, true, reply); });
    }
    bool readsKeyMessages() const override { return true; }
};

#endif
