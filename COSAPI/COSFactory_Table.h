#ifndef COSAPI_COSFACTORY_TABLE_H
#define COSAPI_COSFACTORY_TABLE_H

#include <cstddef>
#include <cstdint>

#include "COSAPI/COSAPI_COSType.h"
#include "COSAPI/DeviceIo/DeviceIo.h"

// The core classes that the core table names.
enum class CoreClass : uint8_t {
    None,  // the type has no core: it cannot be connected
    HIDEWalletCore,
    RUVoroCore,
    SKFCore,
    VexoDiskCore,
    FPModuleCore,
    FPDiskVRKOCore,
    SafeDiskCore,
    SerialMOCFPModuleCore,
    HIDMultiCardCore,
    FPDiskType1Core,
    FPDiskLoaderCore,
    HIDMOCFPModuleCore,
    WBFMOHFPModuleCore,
    FPDiskTestCOSCore,
    CCIDCommonCore,
    FPDiskType2Core,
    FPDiskType3Core,
    EWalletLoaderCore,
    SerialFPLoaderCore,
    MassCorbyG517Core,
    SerialG742LoaderCore,
    CCoreTFCore,
    RUVoroUKeyCore,
    HIDKeyboardCore,
    BluetoothKeyboardCore,
    CCoreBlockDiskCore,
    HIDFPModulePureCore,
    MassCorbyG517PureCore,
    SerialFPModulePureCore,
    SerialMOHFPModuleCore,
    WBFMOCFPModuleCore,
    TaxDiskCore,
    CCIDFPLoaderCore,
    WBFMOSFPModulePureCore,
    WBFMOSFPModuleCore,
    BluetoothPrinterCore,
    HIDLegacyKeyCore,
    WBFMOH160FPModuleCore,
    SerialMOSFPModuleCore,
    WBFMOH160FPModulePureCore,
    SerialBIOSFPModuleCore,
    WBFFPLoaderCore,
    WBFMOH96FPModuleCore,
    WBFMOHFPModulePureCore,
    WBFMOH96FPModulePureCore,
    WBFMOCFPModulePureCore,
    WBFQBTXMOCFPModuleCore,
    WBFQBTXMOH160FPModuleCore,
    WBFQBTXMOH160FPModulePureCore,
    HIDQBTXMOCFPModuleCore,
    SKFMOSKeyCore,
    USBMockSPICore,
    SerialSimpleFPModuleCore,
    WBFMOHG3FPModulePureCore,
    SerialMOH80FPModuleCore,
    WBFMOHG3FPModuleCore,
    SerialMOHG3FPModulePureCore,
    SerialMOHG3FPModuleCore,
    SerialLockFPModuleCore,
    USBRoroBootLoaderCore,
    SKFUKeyCore,
    Safe2DiskCore,
    FPDiskAlcorCore,
    HIDLockFPModuleCore,
    HIDLockFPLoaderCore,
    WBFFPLoader2Core,
    Talven5813Core,
    SKFUartUKeyCore,
    WBFMOCDataFPModuleCore,
    SKFSerialCore,
    WBFMOCSecureFPModuleCore,
    USBDownloadToolCore,
    WBFMOCDataAdvFPModuleCore,
    SKFSPIKeyCore,
    SerialMOCDataAdvFPModuleCore,
    SerialLock2FPModuleCore,
    SerialFPLock2LoaderCore,
    SerialMOCAdvFPModuleCore,
    WBFMOCAdvFPModuleCore,
    SKFAdvUKeyCore,
    SKFAdvUartUKeyCore,
    SKFAdvSerialCore,
    USBPelmorCore,
    USBLockModuleCore,
    HIDFidoCore,
    SerialFP2LoaderCore,
};

// Algorithm parameters of the match-on-host cores that drive the host algorithm.
struct G3Params {
    const char* sensorName;
    uint32_t sensorId;
    uint64_t enrollCount;
    uint64_t rawWidth;
    uint64_t rawHeight;
    uint64_t cropWidth;
    uint64_t cropHeight;
    uint64_t scaledWidth;
    uint64_t scaledHeight;
    uint8_t rotate;
    uint8_t rescale;
    uint8_t crop;
};

extern const G3Params kRA520_16;
extern const G3Params kRA520_6;
extern const G3Params kDU528_20;
extern const G3Params kRA520_12;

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
    CoreClass core;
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
