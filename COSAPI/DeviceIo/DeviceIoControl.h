#ifndef COSAPI_DEVICEIO_DEVICEIOCONTROL_H
#define COSAPI_DEVICEIO_DEVICEIOCONTROL_H

#include <cstdint>

// The control block of one I/O call: the fields of the caller's context
// (_cosDeviceContext in COSAPI/DeviceContext.h), in the same order.
struct _deviceContext {
    int32_t direction;
    uint32_t operation;
    void* operationArgument;
    uint8_t reserved1;
    uint32_t baudRate;
    uint8_t serialParameters[4];
    uint8_t timeoutEnabled;
    uint64_t timeout;
    uint8_t reserved2;
    uint8_t reserved3;
    uint32_t reservedWord;
    uint8_t reservedBlock[16];
};

// Directions a transport puts on its control block.
namespace devdir {
constexpr int32_t WRITE = 1;
constexpr int32_t BULK_READ = 2;
constexpr int32_t INTERRUPT_READ = 4;
}  // namespace devdir

// Operation that asks the USB layer to start its idle monitor.
constexpr uint32_t kOperationStartIdleMonitor = 8;

#endif
