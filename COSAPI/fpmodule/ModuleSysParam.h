#ifndef COSAPI_FPMODULE_MODULESYSPARAM_H
#define COSAPI_FPMODULE_MODULESYSPARAM_H

#include <cstdint>

// The module's system-parameter block, 38 bytes in reply order.
struct _AutoModuleSysParam {
    uint8_t first[16];
    uint8_t second[16];
    uint32_t word;
    uint16_t half;
};

#endif
