/*
 * Turns a row of the factory table into a newly allocated core object. The row's class value
 * selects the case, and the row's type and arguments feed the constructor. Because the type is
 * passed to every constructor, several rows can share one class and still yield distinguishable
 * cores. The arguments sit in one common structure, of which a case reads only the fields its
 * class needs. Nothing is remembered between calls, and the caller owns the result.
 */
#include "COSAPI/COSFactory_Cores.h"

#include "COSAPI/cores/FPDiskFirmwareCores.h"
#include "COSAPI/cores/HIDKeyCores.h"
#include "COSAPI/cores/HIDModuleCores.h"
#include "COSAPI/cores/MassCorbyCores.h"
#include "COSAPI/cores/ReaderCores.h"
#include "COSAPI/cores/SKFKeyCores.h"
#include "COSAPI/cores/SerialDeviceCores.h"
#include "COSAPI/cores/SerialMOHG3Cores.h"
#include "COSAPI/cores/SerialModuleCores.h"
#include "COSAPI/cores/USBDiskCores.h"
#include "COSAPI/cores/USBRoroBootLoaderCore.h"
#include "COSAPI/cores/USBToolCores.h"
#include "COSAPI/cores/VexoDiskCore.h"
#include "COSAPI/cores/WBFCaptureCores.h"
#include "COSAPI/cores/WBFFPLoader2Core.h"
#include "COSAPI/cores/WBFMOCCores.h"
#include "COSAPI/cores/WBFMOHG3Cores.h"
#include "COSAPI/cores/WBFModulePureCores.h"
#include "COSAPI/cores/WBFQBTXCores.h"

// A plain `new` reports lack of memory by throwing, so a null result means that the row has no
// core and not that allocation failed. To add a class, add its enumerator and a case here that
// passes on the arguments its constructor takes.
CommonCore* COSFactory_MakeCore(const FactoryRow& row) {
    // A reference is enough because the row outlives the call. Fields that a case does not read
    // have no effect, so setting, say, a delay in a row whose case ignores it changes nothing.
    const CoreArgs& a = row.args;
    switch (row.core) {
        case CoreClass::WBFMOCFPModuleCore:
            // The delay comes from the row, so two types of the same class can differ in timing
            // without a new class.
            return new WBFMOCFPModuleCore(row.type, a.delay);
        case CoreClass::WBFMOCAdvFPModuleCore:
            return new WBFMOCAdvFPModuleCore(row.type, a.delay);
        case CoreClass::WBFMOCDataFPModuleCore:
            // The one case that reads `needReply` and `waitInterrupt`. Setting them in a row of
            // any other class has no effect, the closely named advanced variant below included.
            return new WBFMOCDataFPModuleCore(row.type, a.delay, a.needReply, a.waitInterrupt);
        case CoreClass::WBFMOCDataAdvFPModuleCore:
            return new WBFMOCDataAdvFPModuleCore(row.type, a.delay);
        case CoreClass::WBFMOCSecureFPModuleCore:
            return new WBFMOCSecureFPModuleCore(row.type, a.delay);
        case CoreClass::WBFMOCFPModulePureCore:
            return new WBFMOCFPModulePureCore(row.type, a.delay);
        case CoreClass::WBFMOHFPModulePureCore:
            // No delay is passed here, unlike in the 96 variant that follows; a delay set in such
            // a row is not used.
            return new WBFMOHFPModulePureCore(row.type);
        case CoreClass::WBFMOH96FPModulePureCore:
            return new WBFMOH96FPModulePureCore(row.type, a.delay);
        case CoreClass::WBFMOH160FPModulePureCore:
            return new WBFMOH160FPModulePureCore(row.type);
        case CoreClass::WBFMOSFPModulePureCore:
            return new WBFMOSFPModulePureCore(row.type);
        case CoreClass::WBFMOHFPModuleCore:
            // The flag goes through with its full value, so the number matters and not just
            // whether it is zero. Reducing it to a bool here would turn a 2 into a 1.
            return new WBFMOHFPModuleCore(row.type, a.flag);
        case CoreClass::WBFMOH96FPModuleCore:
            return new WBFMOH96FPModuleCore(row.type, a.delay);
        case CoreClass::WBFMOH160FPModuleCore:
            return new WBFMOH160FPModuleCore(row.type);
        case CoreClass::WBFMOSFPModuleCore:
            return new WBFMOSFPModuleCore(row.type);
        case CoreClass::WBFMOHG3FPModuleCore:
            // `g3` is dereferenced without a test, so each row of this class must point it at a
            // parameter set. A null there is undefined behaviour and not a null result.
            return new WBFMOHG3FPModuleCore(row.type, *a.g3, a.delay);
        case CoreClass::WBFMOHG3FPModulePureCore:
            // Takes the same arguments as the non-pure class, so a row can move between the two by
            // changing only its class value.
            return new WBFMOHG3FPModulePureCore(row.type, *a.g3, a.delay);
        case CoreClass::WBFFPLoader2Core:
            // The last case that reads the delay. None of the key, disk, serial or HID cases below
            // uses it.
            return new WBFFPLoader2Core(row.type, a.delay);
        case CoreClass::USBRoroBootLoaderCore:
            return new USBRoroBootLoaderCore(row.type);
        case CoreClass::WBFQBTXMOCFPModuleCore:
            return new WBFQBTXMOCFPModuleCore(row.type);
        case CoreClass::WBFQBTXMOH160FPModuleCore:
            return new WBFQBTXMOH160FPModuleCore(row.type);
        case CoreClass::WBFQBTXMOH160FPModulePureCore:
            return new WBFQBTXMOH160FPModulePureCore(row.type);
        case CoreClass::WBFFPLoaderCore:
            // Unlike the second loader class above, this one takes the type alone, so the two are
            // not interchangeable for a row that relies on its delay.
            return new WBFFPLoaderCore(row.type);
        case CoreClass::USBDownloadToolCore:
            return new USBDownloadToolCore(row.type);
        case CoreClass::USBLockModuleCore:
            return new USBLockModuleCore(row.type);
        case CoreClass::USBPelmorCore:
            return new USBPelmorCore(row.type);
        // SKF smart keys
        case CoreClass::SKFCore:
            // The only smart-key case with an argument beyond the type; the flag is again passed
            // as a number and not as a yes or no.
            return new SKFCore(row.type, a.flag);
        case CoreClass::SKFMOSKeyCore:
            return new SKFMOSKeyCore(row.type);
        case CoreClass::SKFUKeyCore:
            return new SKFUKeyCore(row.type);
        case CoreClass::SKFAdvUKeyCore:
            return new SKFAdvUKeyCore(row.type);
        case CoreClass::SKFUartUKeyCore:
            return new SKFUartUKeyCore(row.type);
        case CoreClass::SKFAdvUartUKeyCore:
            return new SKFAdvUartUKeyCore(row.type);
        case CoreClass::SKFSerialCore:
            return new SKFSerialCore(row.type);
        case CoreClass::SKFAdvSerialCore:
            return new SKFAdvSerialCore(row.type);
        case CoreClass::SKFSPIKeyCore:
            return new SKFSPIKeyCore(row.type);
        case CoreClass::Talven5813Core:
            return new Talven5813Core(row.type);
        // Readers, CCore, Bluetooth, SPI bridge and USB disks
        case CoreClass::CCIDCommonCore:
            return new CCIDCommonCore(row.type);
        case CoreClass::CCIDFPLoaderCore:
            return new CCIDFPLoaderCore(row.type);
        case CoreClass::CCoreTFCore:
            return new CCoreTFCore(row.type);
        case CoreClass::CCoreBlockDiskCore:
            return new CCoreBlockDiskCore(row.type);
        case CoreClass::BluetoothKeyboardCore:
            return new BluetoothKeyboardCore(row.type);
        case CoreClass::BluetoothPrinterCore:
            return new BluetoothPrinterCore(row.type);
        case CoreClass::USBMockSPICore:
            return new USBMockSPICore(row.type);
        case CoreClass::FPDiskType1Core:
            // In the disk cases the flag is a switch: 0 gives false and anything else true, so 1
            // and 2 build the same core. The comparison makes that conversion explicit.
            return new FPDiskType1Core(row.type, a.flag != 0);
        case CoreClass::FPDiskType2Core:
            return new FPDiskType2Core(row.type, a.flag != 0);
        case CoreClass::FPDiskType3Core:
            return new FPDiskType3Core(row.type, a.flag != 0);
        case CoreClass::FPDiskAlcorCore:
            return new FPDiskAlcorCore(row.type, a.flag != 0);
        case CoreClass::FPDiskVRKOCore:
            // The flag is not passed on from here to the end of the disk group, so these rows are
            // told apart by type only.
            return new FPDiskVRKOCore(row.type);
        case CoreClass::TaxDiskCore:
            return new TaxDiskCore(row.type);
        case CoreClass::SafeDiskCore:
            return new SafeDiskCore(row.type);
        case CoreClass::Safe2DiskCore:
            return new Safe2DiskCore(row.type);
        // serial module cores
        case CoreClass::SerialMOCFPModuleCore:
            return new SerialMOCFPModuleCore(row.type);
        case CoreClass::SerialFPModulePureCore:
            return new SerialFPModulePureCore(row.type);
        case CoreClass::SerialMOCAdvFPModuleCore:
            // Here the flag is a yes or no, whereas the serial MOH cases below take it as a
            // number. Check which form a class uses before giving its row a value other than 0 or
            // 1.
            return new SerialMOCAdvFPModuleCore(row.type, a.flag != 0);
        case CoreClass::SerialMOCDataAdvFPModuleCore:
            return new SerialMOCDataAdvFPModuleCore(row.type);
        case CoreClass::SerialMOHFPModuleCore:
            // Keeps the numeric value, as the WBF class of the same kind does.
            return new SerialMOHFPModuleCore(row.type, a.flag);
        case CoreClass::SerialMOH80FPModuleCore:
            return new SerialMOH80FPModuleCore(row.type, a.flag);
        case CoreClass::SerialMOHG3FPModuleCore:
            // Has the same need for a non-null `g3` as the WBF cases, but takes no delay, so a row
            // copied from there loses its delay without notice.
            return new SerialMOHG3FPModuleCore(row.type, *a.g3);
        case CoreClass::SerialMOHG3FPModulePureCore:
            return new SerialMOHG3FPModulePureCore(row.type, *a.g3);
        case CoreClass::SerialMOSFPModuleCore:
            // From this case to the end of the switch only the type is used, and the row's
            // arguments are ignored altogether.
            return new SerialMOSFPModuleCore(row.type);
        case CoreClass::SerialBIOSFPModuleCore:
            return new SerialBIOSFPModuleCore(row.type);
        case CoreClass::SerialSimpleFPModuleCore:
            return new SerialSimpleFPModuleCore(row.type);
        case CoreClass::SerialLockFPModuleCore:
            return new SerialLockFPModuleCore(row.type);
        case CoreClass::SerialLock2FPModuleCore:
            return new SerialLock2FPModuleCore(row.type);
        case CoreClass::SerialFPLock2LoaderCore:
            return new SerialFPLock2LoaderCore(row.type);
        case CoreClass::SerialFPLoaderCore:
            return new SerialFPLoaderCore(row.type);
        case CoreClass::SerialFP2LoaderCore:
            return new SerialFP2LoaderCore(row.type);
        case CoreClass::SerialG742LoaderCore:
            return new SerialG742LoaderCore(row.type);
        // HID module, HID key and Corby module cores
        case CoreClass::HIDMOCFPModuleCore:
            return new HIDMOCFPModuleCore(row.type);
        case CoreClass::HIDFPModulePureCore:
            return new HIDFPModulePureCore(row.type);
        case CoreClass::HIDQBTXMOCFPModuleCore:
            return new HIDQBTXMOCFPModuleCore(row.type);
        case CoreClass::HIDLockFPModuleCore:
            return new HIDLockFPModuleCore(row.type);
        case CoreClass::HIDLockFPLoaderCore:
            return new HIDLockFPLoaderCore(row.type);
        case CoreClass::EWalletLoaderCore:
            return new EWalletLoaderCore(row.type);
        case CoreClass::MassCorbyG517Core:
            return new MassCorbyG517Core(row.type);
        case CoreClass::MassCorbyG517PureCore:
            return new MassCorbyG517PureCore(row.type);
        case CoreClass::HIDEWalletCore:
            return new HIDEWalletCore(row.type);
        case CoreClass::RUVoroCore:
            return new RUVoroCore(row.type);
        case CoreClass::RUVoroUKeyCore:
            return new RUVoroUKeyCore(row.type);
        case CoreClass::HIDKeyboardCore:
            return new HIDKeyboardCore(row.type);
        case CoreClass::FPModuleCore:
            return new FPModuleCore(row.type);
        case CoreClass::HIDLegacyKeyCore:
            return new HIDLegacyKeyCore(row.type);
        case CoreClass::HIDFidoCore:
            return new HIDFidoCore(row.type);
        case CoreClass::HIDMultiCardCore:
            return new HIDMultiCardCore(row.type);
        // Fingerprint disk boot loader and test firmware.
        case CoreClass::FPDiskLoaderCore:
            return new FPDiskLoaderCore(row.type);
        case CoreClass::FPDiskTestCOSCore:
            return new FPDiskTestCOSCore(row.type);
        // Vexo disks
        case CoreClass::VexoDiskCore:
            return new VexoDiskCore(row.type);
        // Listed by name instead of through a default branch, since a default would silence the
        // compiler's warning about an enumerator without a case.
        case CoreClass::None:
            break;
    }
    // Also reached if the field holds a value outside the enumeration. getCommonCore turns the
    // null into NOT_SUPPORTED.
    return nullptr;
}
