#include "COSAPI/COSFactory_Cores.h"

#include "COSAPI/USBRoroBootLoaderCore.h"
#include "COSAPI/WBFCaptureCores.h"
#include "COSAPI/WBFFPLoader2Core.h"
#include "COSAPI/WBFMOCCores.h"
#include "COSAPI/WBFMOHG3Cores.h"
#include "COSAPI/WBFModulePureCores.h"

// Fingerprint disk boot loader and test firmware.
#include "COSAPI/FPDiskFirmwareCores.h"

// The cores built so far; the other classes of the table come with their families.
CommonCore* COSFactory_MakeCore(const FactoryRow& row) {
    const CoreArgs& a = row.args;
    switch (row.core) {
        case CoreClass::WBFMOCFPModuleCore:
            return new WBFMOCFPModuleCore(row.type, a.delay);
        case CoreClass::WBFMOCAdvFPModuleCore:
            return new WBFMOCAdvFPModuleCore(row.type, a.delay);
        case CoreClass::WBFMOCDataFPModuleCore:
            return new WBFMOCDataFPModuleCore(row.type, a.delay, a.needReply, a.waitInterrupt);
        case CoreClass::WBFMOCDataAdvFPModuleCore:
            return new WBFMOCDataAdvFPModuleCore(row.type, a.delay);
        case CoreClass::WBFMOCSecureFPModuleCore:
            return new WBFMOCSecureFPModuleCore(row.type, a.delay);
        case CoreClass::WBFMOCFPModulePureCore:
            return new WBFMOCFPModulePureCore(row.type, a.delay);
        case CoreClass::WBFMOHFPModulePureCore:
            return new WBFMOHFPModulePureCore(row.type);
        case CoreClass::WBFMOH96FPModulePureCore:
            return new WBFMOH96FPModulePureCore(row.type, a.delay);
        case CoreClass::WBFMOH160FPModulePureCore:
            return new WBFMOH160FPModulePureCore(row.type);
        case CoreClass::WBFMOSFPModulePureCore:
            return new WBFMOSFPModulePureCore(row.type);
        case CoreClass::WBFMOHFPModuleCore:
            return new WBFMOHFPModuleCore(row.type, a.flag);
        case CoreClass::WBFMOH96FPModuleCore:
            return new WBFMOH96FPModuleCore(row.type, a.delay);
        case CoreClass::WBFMOH160FPModuleCore:
            return new WBFMOH160FPModuleCore(row.type);
        case CoreClass::WBFMOSFPModuleCore:
            return new WBFMOSFPModuleCore(row.type);
        case CoreClass::WBFMOHG3FPModuleCore:
            return new WBFMOHG3FPModuleCore(row.type, *a.g3, a.delay);
        case CoreClass::WBFMOHG3FPModulePureCore:
            return new WBFMOHG3FPModulePureCore(row.type, *a.g3, a.delay);
        case CoreClass::WBFFPLoader2Core:
            return new WBFFPLoader2Core(row.type);
        case CoreClass::USBRoroBootLoaderCore:
            return new USBRoroBootLoaderCore(row.type);
        // Fingerprint disk boot loader and test firmware.
        case CoreClass::FPDiskLoaderCore:
            return new FPDiskLoaderCore(row.type);
        case CoreClass::FPDiskTestCOSCore:
            return new FPDiskTestCOSCore(row.type);
        default:
            return nullptr;
    }
}
