#ifndef COSAPI_COSFACTORY_TABLE_H
#define COSAPI_COSFACTORY_TABLE_H

#include <cstddef>
#include <cstdint>

#include "COSAPI/COSAPI_COSType.h"
#include "COSAPI/COSFactory_G3Params.h"
#include "COSAPI/DeviceIo/DeviceIo.h"

class CommonCore;
struct FactoryRow;

// Builds a new core from the values of its row.
using CoreMaker = CommonCore* (*)(const FactoryRow& row);

// The constructor values a row hands to its core behind the COS type.
struct CoreArgs {
    uint64_t delay;         // per-command delay of the USB module transport, milliseconds
    uint8_t flag;           // the one flag byte of the core (flag, channel, report option,
                            // low-power prefix), as its class defines it
    uint8_t needReply;      // data-record module cores: need-reply flag of the device API
    uint8_t waitInterrupt;  // data-record module cores: wait for the interrupt endpoint
    const G3Params* g3;     // match-on-host algorithm cores; null for the others
};

// One row of the core table. Device type 0 means the type has none.
struct FactoryRow {
    _COSAPI_COSTYPE type;
    CoreMaker make;  // null: the type has no core, it cannot be connected
    CoreArgs args;
    _DEV_DEVTYPE devType;
};

// The row of a COS type; null for a type outside the table.
const FactoryRow* COSFactory_FindRow(uint32_t type);

// The COS types of a device type, in the order enumeration reports them; false when
// no COS type maps to the device type. `list` needs room for kMaxCOSTypesPerDevice.
constexpr size_t kMaxCOSTypesPerDevice = 21;
bool COSFactory_DevTypeList(_DEV_DEVTYPE devType, _COSAPI_COSTYPE* list, size_t* count);

#endif
