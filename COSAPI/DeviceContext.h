#ifndef COSAPI_DEVICECONTEXT_H
#define COSAPI_DEVICECONTEXT_H

#include <cstdint>

// The caller's connection and command options, passed by value with every public call.
struct _cosDeviceContext {
    int32_t
        direction;  // set per I/O call by the transports: 1 write, 2 bulk read, 4 interrupt read
    uint32_t operation;       // 8: start the idle monitor in place of a transfer
    void* operationArgument;  // with operation 8: uint64_t idle milliseconds (null: default)
    uint8_t reserved1;
    uint32_t baudRate;
    uint8_t serialParameters[4];
    uint8_t timeoutEnabled;  // 1: transfers time out after `timeout`; 0: they wait without limit
    uint64_t timeout;        // milliseconds
    uint8_t reserved2;
    uint8_t reserved3;
    uint32_t reservedWord;
    uint8_t reservedBlock[16];
};

#endif
