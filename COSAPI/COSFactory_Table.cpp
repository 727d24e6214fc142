/*
 * Maps a COS type to the recipe for building its core. Each row of the constant table pairs a type
 * with a maker function, the constructor values that maker reads, and a device type.
 * COSFactory_FindRow returns the row, and its holder calls row->make(*row) to get a core, so the
 * row travels into the maker and supplies both the type and the arguments. The maker decides which
 * of the values count; the others in the row are ignored. The algorithm sets defined first are
 * shared by address between rows. Nothing here changes at run time, so lookups need no locking.
 */
#include "COSAPI/COSFactory_Table.h"

#include <iterator>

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

// The values follow the field order of G3Params: name, id, enroll count, raw size, crop size,
// scaled size, then the rotate, rescale and crop switches. A value added or moved in the struct
// must be added or moved here too, because the initializers are positional and most fields are
// plain integers that would still compile. Here a 64 x 80 image is rescaled to 57 x 46 without a
// crop, hence crop size 0 x 0 and crop switch 0. The scaled size fits the raw size with its axes
// swapped: 57/80 and 46/64 are both about 0.71, which agrees with rotate being 1.
const G3Params kRA520_16 = {"RA520", 19, 16, 64, 80, 0, 0, 57, 46, 1, 1, 0};
// Differs from kRA520_16 in the enroll count alone, 6 instead of 16. The USB_MOH_TR9XX_SIX rows
// use it with the same core classes and the same device type, 0x65, as the USB_MOH_TR9XX rows, so
// this set is what separates the two pairs. A change to the image geometry of one set probably has
// to be weighed for the other as well.
const G3Params kRA520_6 = {"RA520", 19, 6, 64, 80, 0, 0, 57, 46, 1, 1, 0};
// The scaled size repeats the raw size, 120 x 25, and all three switches are 0, so the set
// describes an image that is neither turned, resized nor cropped. It serves the USB and the serial
// TR387 rows alike, so an edit here reaches both transports.
const G3Params kDU528_20 = {"DU528", 29, 20, 120, 25, 0, 0, 120, 25, 0, 0, 0};
// The one set with the crop switch on. Its 96 x 112 raw image has a crop size of 86 x 107 and a
// scaled size of 57 x 46. The scale again fits swapped axes, and it fits the cropped size rather
// than the raw one: 57/107 and 46/86 are both about 0.53. Crop and scaled sizes therefore belong
// together, and changing one alone would distort the proportions. Only USB_MOH_TR786 refers to
// this set.
const G3Params kRA520_12 = {"RA520", 19, 12, 96, 112, 86, 107, 57, 46, 1, 1, 1};

namespace {

// The constructors a row of the core table names, one per form of a core's
// constructor arguments; each builds a new core of `Core` from the row's values.

template <class Core>
CommonCore* coreOf(const FactoryRow& row) {
    // The maker for cores that need nothing but their COS type. The type is passed on because
    // several rows share one class: HIDMOCFPModuleCore, for example, is built for HID_FP_MODULE,
    // HID_NOVAQ7 and HID_GAVRIN, and the type is the only thing that tells those objects apart at
    // construction. Whatever stands in the args of such a row has no effect. The new object
    // belongs to the caller, and Core must derive from CommonCore for the returned pointer to
    // convert.
    return new Core(row.type);
}

// For USB cores whose pace is set per row. The delay is a property of the row, not of the class or
// the device type: WBFMOCFPModuleCore gets 10 for USB_MOC_TR560 but 0 for USB_MOC_K476, while
// USB_MOH_K476, with the same device type 0x71 as the latter, gets 32. The WBFFPLoader2Core rows
// all use 1.
template <class Core>
CommonCore* coreWithDelay(const FactoryRow& row) {
    // Only the delay is taken from the args. Setting the flag byte or an algorithm set in a row
    // that uses this maker changes nothing; such a row needs another maker.
    return new Core(row.type, row.args.delay);
}

// For cores that take the flag byte as it is. The same class can serve both values:
// WBFMOHFPModuleCore is built with 0 for USB_WBF and with 1 for USB_MOH_NOVAQ7. What the byte
// means depends on the class, so a value must not be carried from a row of one class to a row of
// another.
template <class Core>
CommonCore* coreWithFlag(const FactoryRow& row) {
    // The byte reaches the constructor unreduced, so a value above 1 would arrive as that value,
    // unlike in coreWithSwitch.
    return new Core(row.type, row.args.flag);
}

// The flag byte as an on/off switch.
template <class Core>
CommonCore* coreWithSwitch(const FactoryRow& row) {
    // The comparison turns the byte into a bool, so every non-zero value counts as on.
    // SERIAL_MOC_ADV and SERIAL_LP_MOC_ADV show the effect: both build SerialMOCAdvFPModuleCore,
    // the first with 0 and so false, the second with 1 and so true. The three numbered FPDisk
    // types pass true, MASS_TRDISK passes false.
    return new Core(row.type, row.args.flag != 0);
}

// For match-on-host cores that take an algorithm set but no delay, which here are the two serial
// TR387 types. Because the delay is not handed on, a value entered for it in such a row would be
// lost without any message.
template <class Core>
CommonCore* coreWithG3(const FactoryRow& row) {
    // The set is dereferenced without a check, so each row with this maker must name one; a row
    // left at nullptr would compile and then fail when its core is built. The sets have static
    // storage duration, so a reference to one stays valid for as long as any core can exist.
    return new Core(row.type, *row.args.g3);
}

// For the USB match-on-host cores, which need both an algorithm set and a delay. USB_MOH_TR560 and
// its PURE partner pass 15 with kRA520_16; the other rows with this maker pass 0.
template <class Core>
CommonCore* coreWithG3Delay(const FactoryRow& row) {
    // The constructor order is type, set, delay, while CoreArgs stores the delay first and the set
    // last. As in coreWithG3, the row must carry a non-null set.
    return new Core(row.type, *row.args.g3, row.args.delay);
}

// For the data-record cores, which take two reply settings besides the delay. USB_MOC_DATA_TR560
// has {10, 0, 0, 0} and USB_MOC_DATA_INTER_TR560 has {10, 0, 0, 1}: the class, delay and device
// type 0x6A are equal, and only the last value makes the second one wait for the interrupt
// endpoint.
template <class Core>
CommonCore* coreWithDataFlags(const FactoryRow& row) {
    // The flag byte, which sits between the delay and need-reply in the row, is skipped. The last
    // two arguments have the same type, so swapping them would compile and silently exchange their
    // meaning.
    return new Core(row.type, row.args.delay, row.args.needReply, row.args.waitInterrupt);
}

// Every COS type with the constructor of its core, the core's values {delay, flag, need-reply,
// wait-interrupt, algorithm set} and its device type, in ascending order of type.
// 0x1C and 0x31 have no row.
const FactoryRow kRows[] = {
    {HID_EWALLET_ENTERPRISE, coreOf<HIDEWalletCore>, {0, 0, 0, 0, nullptr}, 0x05},
    {HID_EWALLET_NIMBA, coreOf<HIDEWalletCore>, {0, 0, 0, 0, nullptr}, 0x06},
    {HID_EWALLET_VELOR, nullptr, {0, 0, 0, 0, nullptr}, 0},
    {HID_EWALLET_ADMIN, nullptr, {0, 0, 0, 0, nullptr}, 0x07},
    {HID_EWALLET_BIO, nullptr, {0, 0, 0, 0, nullptr}, 0x08},
    {HID_COMMON_KEY, nullptr, {0, 0, 0, 0, nullptr}, 0x09},
    {HID_FPKEY, nullptr, {0, 0, 0, 0, nullptr}, 0x0A},
    {HID_RUVORO, coreOf<RUVoroCore>, {0, 0, 0, 0, nullptr}, 0x0B},
    {HID_Y4, nullptr, {0, 0, 0, 0, nullptr}, 0x0C},
    {HID_SKF_KEY, coreWithFlag<SKFCore>, {0, 0, 0, 0, nullptr}, 0x15},
    {BLUETOOTH_EWALLET_BIO, nullptr, {0, 0, 0, 0, nullptr}, 0x0E},
    {BLUETOOTH_COMMON, nullptr, {0, 0, 0, 0, nullptr}, 0x0F},
    {TYPE_MASS_STORAGE, nullptr, {0, 0, 0, 0, nullptr}, 0x10},
    {MASS_VEXO_3639, coreOf<VexoDiskCore>, {0, 0, 0, 0, nullptr}, 0x11},
    {MASS_VEXO_3861, coreOf<VexoDiskCore>, {0, 0, 0, 0, nullptr}, 0x12},
    {MASS_VEXO_261, coreOf<VexoDiskCore>, {0, 0, 0, 0, nullptr}, 0x13},
    {HID_FPMODULEKEY, coreOf<FPModuleCore>, {0, 0, 0, 0, nullptr}, 0x16},
    {MASS_FPDISK_VRKO, coreOf<FPDiskVRKOCore>, {0, 0, 0, 0, nullptr}, 0x17},
    {SERIAL_FPMODULE, nullptr, {0, 0, 0, 0, nullptr}, 0x14},
    {MASS_BLOCKDISK, coreOf<SafeDiskCore>, {0, 0, 0, 0, nullptr}, 0x18},
    {SERIAL_AUTO_FPMODULE, coreOf<SerialMOCFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x14},
    {HID_MULTICARD_READER, coreOf<HIDMultiCardCore>, {0, 0, 0, 0, nullptr}, 0x1A},
    {MASS_FPDISK_TYPE1, coreWithSwitch<FPDiskType1Core>, {0, 1, 0, 0, nullptr}, 0x1B},
    {MASS_FPDISK_LOADER, coreOf<FPDiskLoaderCore>, {0, 0, 0, 0, nullptr}, 0x1C},
    {HID_FP_MODULE, coreOf<HIDMOCFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x1D},
    {USB_WBF, coreWithFlag<WBFMOHFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x1E},
    {MASS_FPDISK_TESTCOS, coreOf<FPDiskTestCOSCore>, {0, 0, 0, 0, nullptr}, 0x1F},
    {CCID_COMMON, coreOf<CCIDCommonCore>, {0, 0, 0, 0, nullptr}, 0x0D},
    {MASS_FPDISK_TYPE2, coreWithSwitch<FPDiskType2Core>, {0, 1, 0, 0, nullptr}, 0x20},
    {MASS_FPDISK_TYPE3, coreWithSwitch<FPDiskType3Core>, {0, 1, 0, 0, nullptr}, 0x21},
    {HID_EWALLET_NIMBA_LOADER, coreOf<EWalletLoaderCore>, {0, 0, 0, 0, nullptr}, 0x06},
    {SERIAL_FPMODULE_LOADER, coreOf<SerialFPLoaderCore>, {0, 0, 0, 0, nullptr}, 0x14},
    {MASS_CORBE_G517, coreOf<MassCorbyG517Core>, {0, 0, 0, 0, nullptr}, 0x22},
    {SERIAL_G742_LOADER, coreOf<SerialG742LoaderCore>, {0, 0, 0, 0, nullptr}, 0x14},
    {HID_NOVAQ7_LOADER, coreOf<EWalletLoaderCore>, {0, 0, 0, 0, nullptr}, 0x24},
    {HID_NOVAQ7, coreOf<HIDMOCFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x23},
    {USB_MOH_NOVAQ7, coreWithFlag<WBFMOHFPModuleCore>, {0, 1, 0, 0, nullptr}, 0x23},
    {HID_WBF_LOADER, coreOf<EWalletLoaderCore>, {0, 0, 0, 0, nullptr}, 0x25},
    {MASS_CCORE_TFCARD, coreOf<CCoreTFCore>, {0, 0, 0, 0, nullptr}, 0x26},
    {HID_RUVORO_UKEY, coreOf<RUVoroUKeyCore>, {0, 0, 0, 0, nullptr}, 0x0B},
    {HID_RUVORO_KEYBOARD, coreOf<HIDKeyboardCore>, {0, 0, 0, 0, nullptr}, 0x0B},
    {BLUETOOTH_KEYBOARD, coreOf<BluetoothKeyboardCore>, {0, 0, 0, 0, nullptr}, 0x27},
    {CCORE_TFCARD, coreOf<CCoreTFCore>, {0, 0, 0, 0, nullptr}, 0x28},
    {CCORE_BLOCKDISK, coreOf<CCoreBlockDiskCore>, {0, 0, 0, 0, nullptr}, 0x29},
    {HID_NOVAQ7_PURE, coreOf<HIDFPModulePureCore>, {0, 0, 0, 0, nullptr}, 0x23},
    {MASS_CORBE_G517_PURE, coreOf<MassCorbyG517PureCore>, {0, 0, 0, 0, nullptr}, 0x22},
    {SERIAL_AUTO_FPMODULE_PURE, coreOf<SerialFPModulePureCore>, {0, 0, 0, 0, nullptr}, 0x14},
    {HID_NOVAQ7_XQZ, coreOf<HIDMOCFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x2A},
    {MASS_ZORVAT_DISK, coreOf<SafeDiskCore>, {0, 0, 0, 0, nullptr}, 0x2B},
    {HID_NOVAQ7_BELNOR, coreOf<HIDMOCFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x2C},
    {SERIAL_MOH_FPMODULE, coreWithFlag<SerialMOHFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x14},
    {HID_GAVRIN, coreOf<HIDMOCFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x2E},
    {USB_MOH_XQZ, coreWithFlag<WBFMOHFPModuleCore>, {0, 1, 0, 0, nullptr}, 0x2F},
    {USB_MOCH_MOH_XQZ, coreWithFlag<WBFMOHFPModuleCore>, {0, 1, 0, 0, nullptr}, 0x30},
    {USB_MOCH_MOC_XQZ, coreWithDelay<WBFMOCFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x30},
    {HID_MOCH_MOH_XQZ, nullptr, {0, 0, 0, 0, nullptr}, 0x31},
    {HID_MOCH_MOC_XQZ, coreOf<HIDMOCFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x31},
    {MASS_TAX_UDISK, coreOf<TaxDiskCore>, {0, 0, 0, 0, nullptr}, 0x32},
    {CCID_FP_LOADER, coreOf<CCIDFPLoaderCore>, {0, 0, 0, 0, nullptr}, 0x34},
    {HID_QW_GAVRIN, coreOf<HIDMOCFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x35},
    {USB_MOS_GAVRIN_PURE, coreOf<WBFMOSFPModulePureCore>, {0, 0, 0, 0, nullptr}, 0x36},
    {USB_MOS_GAVRIN, coreOf<WBFMOSFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x36},
    {USB_MOH_G744, coreWithFlag<WBFMOHFPModuleCore>, {0, 1, 0, 0, nullptr}, 0x37},
    {HID_MOCH_LOADER, coreOf<EWalletLoaderCore>, {0, 0, 0, 0, nullptr}, 0x38},
    {HID_VEIN_ZORVAT, coreOf<HIDMOCFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x39},
    {USB_MOH_7VEX, coreWithFlag<WBFMOHFPModuleCore>, {0, 1, 0, 0, nullptr}, 0x3A},
    {HID_MOC_LOADER, coreOf<EWalletLoaderCore>, {0, 0, 0, 0, nullptr}, 0x3B},
    {BLUETOOTH_PRINTER, coreOf<BluetoothPrinterCore>, {0, 0, 0, 0, nullptr}, 0x3C},
    {HID_LEGACY_KEY, coreOf<HIDLegacyKeyCore>, {0, 0, 0, 0, nullptr}, 0x2D},
    {HID_G518, coreOf<HIDMOCFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x3D},
    {HID_G518_LOADER, coreOf<EWalletLoaderCore>, {0, 0, 0, 0, nullptr}, 0x3E},
    {HID_KELMAR, nullptr, {0, 0, 0, 0, nullptr}, 0x3F},
    {USB_MOS_KELMAR, coreOf<WBFMOSFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x40},
    {USB_MOS_G743_OBQ, coreOf<WBFMOSFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x41},
    {USB_MOS_G743_OBQ_PURE, coreOf<WBFMOSFPModulePureCore>, {0, 0, 0, 0, nullptr}, 0x41},
    {USB_MOS_G743_KAVO, coreOf<WBFMOSFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x42},
    {USB_MOS_G743_KAVO_PURE, coreOf<WBFMOSFPModulePureCore>, {0, 0, 0, 0, nullptr}, 0x42},
    {USB_MOC_TOVA, coreWithDelay<WBFMOCFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x43},
    {USB_MOC_8QYR, coreWithDelay<WBFMOCFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x44},
    {USB_MOH_8QYR, coreOf<WBFMOH160FPModuleCore>, {0, 0, 0, 0, nullptr}, 0x44},
    {USB_MOC_958_7VEX, coreWithDelay<WBFMOCFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x45},
    {USB_MOH_958_7VEX, coreWithFlag<WBFMOHFPModuleCore>, {0, 1, 0, 0, nullptr}, 0x45},
    {USB_MOC_G743_KAVO, coreWithDelay<WBFMOCFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x42},
    {USB_MOC_958_TR, coreWithDelay<WBFMOCFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x46},
    {USB_MOH_958_TR, coreOf<WBFMOH160FPModuleCore>, {0, 0, 0, 0, nullptr}, 0x46},
    {USB_MOC_DORVEN, coreWithDelay<WBFMOCFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x47},
    {USB_MOH_DORVEN, coreOf<WBFMOH160FPModuleCore>, {0, 0, 0, 0, nullptr}, 0x47},
    {USB_MOC_XQZ_2R71, coreWithDelay<WBFMOCFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x48},
    {USB_MOH_XQZ_2R71, coreWithFlag<WBFMOHFPModuleCore>, {0, 1, 0, 0, nullptr}, 0x48},
    {SERIAL_MOS_FPMODULE, coreOf<SerialMOSFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x14},
    {USB_MOC_G635, coreWithDelay<WBFMOCFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x49},
    {USB_MOH_G635, coreOf<WBFMOH160FPModuleCore>, {0, 0, 0, 0, nullptr}, 0x49},
    {USB_MOH_G635_PURE, coreOf<WBFMOH160FPModulePureCore>, {0, 0, 0, 0, nullptr}, 0x49},
    {USB_MOH_TOVA, coreOf<WBFMOH160FPModuleCore>, {0, 0, 0, 0, nullptr}, 0x43},
    {USB_MOH_TOVA_PURE, coreOf<WBFMOH160FPModulePureCore>, {0, 0, 0, 0, nullptr}, 0x43},
    {USB_MOS_DORVEN, coreOf<WBFMOSFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x47},
    {USB_MOS_QKDPAD_MWZ41_PURE, coreOf<WBFMOSFPModulePureCore>, {0, 0, 0, 0, nullptr}, 0x4A},
    {USB_MOS_QKDPAD_MWZ41, coreOf<WBFMOSFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x4A},
    {USB_MOS_QKDPAD_JQ3_PURE, coreOf<WBFMOSFPModulePureCore>, {0, 0, 0, 0, nullptr}, 0x4B},
    {USB_MOS_QKDPAD_JQ3, coreOf<WBFMOSFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x4B},
    {SERIAL_BIOS_FPMODULE, coreOf<SerialBIOSFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x14},
    {USB_WBF_LOADER, coreOf<WBFFPLoaderCore>, {0, 0, 0, 0, nullptr}, 0x4C},
    {USB_MOC_VQ27, coreWithDelay<WBFMOCFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x4D},
    {USB_MOH_VQ27, coreWithFlag<WBFMOHFPModuleCore>, {0, 1, 0, 0, nullptr}, 0x4D},
    {USB_MOH_TOVA96, coreWithDelay<WBFMOH96FPModuleCore>, {0, 0, 0, 0, nullptr}, 0x4E},
    {USB_MOH_958_TR_PURE, coreOf<WBFMOH160FPModulePureCore>, {0, 0, 0, 0, nullptr}, 0x46},
    {USB_MOH_VQ27_PURE, coreOf<WBFMOHFPModulePureCore>, {0, 0, 0, 0, nullptr}, 0x4D},
    {USB_MOH_SEMBRIN, coreWithDelay<WBFMOH96FPModuleCore>, {0, 0, 0, 0, nullptr}, 0x4F},
    {USB_MOH_SEMBRIN_PURE, coreWithDelay<WBFMOH96FPModulePureCore>, {0, 0, 0, 0, nullptr}, 0x4F},
    {MOC_SHENZHEN_UVX, coreOf<HIDMOCFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x50},
    {MOC_QMS958, coreOf<HIDMOCFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x51},
    {USB_MOC_PYRANE, coreWithDelay<WBFMOCFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x52},
    {USB_MOH_PYRANE, coreWithDelay<WBFMOH96FPModuleCore>, {0, 0, 0, 0, nullptr}, 0x52},
    {USB_MOH_PYRANE_PURE, coreWithDelay<WBFMOH96FPModulePureCore>, {0, 0, 0, 0, nullptr}, 0x52},
    {HID_PYRANE_LOADER, coreOf<EWalletLoaderCore>, {0, 0, 0, 0, nullptr}, 0x53},
    {USB_MOC_DURAVEL, coreWithDelay<WBFMOCFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x54},
    {USB_MOH_DURAVEL, coreOf<WBFMOH160FPModuleCore>, {0, 0, 0, 0, nullptr}, 0x54},
    {USB_MOH_DURAVEL_PURE, coreOf<WBFMOH160FPModulePureCore>, {0, 0, 0, 0, nullptr}, 0x54},
    {USB_MOC_TR731, coreWithDelay<WBFMOCFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x55},
    {USB_MOH_TR731, coreOf<WBFMOH160FPModuleCore>, {0, 0, 0, 0, nullptr}, 0x55},
    {USB_MOH_TR731_PURE, coreOf<WBFMOH160FPModulePureCore>, {0, 0, 0, 0, nullptr}, 0x55},
    {USB_MOH_KELMAR, coreOf<WBFMOH160FPModuleCore>, {0, 0, 0, 0, nullptr}, 0x40},
    {USB_MOC_TR753, coreWithDelay<WBFMOCFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x56},
    {USB_MOH_TR753, coreOf<WBFMOH160FPModuleCore>, {0, 0, 0, 0, nullptr}, 0x56},
    {USB_MOH_TR753_PURE, coreOf<WBFMOH160FPModulePureCore>, {0, 0, 0, 0, nullptr}, 0x56},
    {USB_MOC_TR764, coreWithDelay<WBFMOCFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x57},
    {USB_MOC_TR764_PURE, coreWithDelay<WBFMOCFPModulePureCore>, {0, 0, 0, 0, nullptr}, 0x57},
    {USB_MOH_K471, coreWithFlag<WBFMOHFPModuleCore>, {0, 1, 0, 0, nullptr}, 0x58},
    {USB_MOH_K471_PURE, coreOf<WBFMOHFPModulePureCore>, {0, 0, 0, 0, nullptr}, 0x58},
    {MOC_QMS958_PURE, coreOf<HIDFPModulePureCore>, {0, 0, 0, 0, nullptr}, 0x51},
    {USB_MOC_TR742, coreOf<WBFQBTXMOCFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x59},
    {USB_MOH_TR742, coreOf<WBFQBTXMOH160FPModuleCore>, {0, 0, 0, 0, nullptr}, 0x59},
    {USB_MOH_TR742_PURE, coreOf<WBFQBTXMOH160FPModulePureCore>, {0, 0, 0, 0, nullptr}, 0x59},
    {HID_TR742_LOADER, coreOf<EWalletLoaderCore>, {0, 0, 0, 0, nullptr}, 0x5A},
    {HID_MOC_TR742, coreOf<HIDQBTXMOCFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x5B},
    {USB_MOH_KELMAR_PURE, coreOf<WBFMOH160FPModulePureCore>, {0, 0, 0, 0, nullptr}, 0x40},
    {USB_MOH_KEYBOARD, coreWithFlag<WBFMOHFPModuleCore>, {0, 1, 0, 0, nullptr}, 0x5C},
    {USB_MOH_KEYBOARD_PURE, coreOf<WBFMOHFPModulePureCore>, {0, 0, 0, 0, nullptr}, 0x5C},
    {HID_SKF_MOS_KEY, coreOf<SKFMOSKeyCore>, {0, 0, 0, 0, nullptr}, 0x15},
    {USB_MOCK_SPI, coreOf<USBMockSPICore>, {0, 0, 0, 0, nullptr}, 0x5D},
    {SERIAL_SIMPLE_FPMODULE, coreOf<SerialSimpleFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x14},
    {USB_MOH_TR387_PURE, coreWithG3Delay<WBFMOHG3FPModulePureCore>, {0, 0, 0, 0, &kDU528_20}, 0x5E},
    {SERIAL_MOH_80_FPMODULE, coreWithFlag<SerialMOH80FPModuleCore>, {0, 0, 0, 0, nullptr}, 0x14},
    {HID_TR786_LOADER, coreOf<EWalletLoaderCore>, {0, 0, 0, 0, nullptr}, 0x60},
    {USB_MOH_R5J958D, coreWithG3Delay<WBFMOHG3FPModuleCore>, {0, 0, 0, 0, &kRA520_16}, 0x61},
    {USB_MOH_R5J958D_PURE,
     coreWithG3Delay<WBFMOHG3FPModulePureCore>,
     {0, 0, 0, 0, &kRA520_16},
     0x61},
    {USB_MOC_TR775_PURE, coreWithDelay<WBFMOCFPModulePureCore>, {0, 0, 0, 0, nullptr}, 0x62},
    {USB_MOC_TR775, coreWithDelay<WBFMOCFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x62},
    {USB_VEIN_ZORVAT, coreWithDelay<WBFMOCFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x63},
    {USB_VEIN_ZORVAT_PURE, coreWithDelay<WBFMOCFPModulePureCore>, {0, 0, 0, 0, nullptr}, 0x63},
    {USB_MOH_TR808, coreWithG3Delay<WBFMOHG3FPModuleCore>, {0, 0, 0, 0, &kRA520_16}, 0x64},
    {USB_MOH_TR808_PURE, coreWithG3Delay<WBFMOHG3FPModulePureCore>, {0, 0, 0, 0, &kRA520_16}, 0x64},
    {USB_MOH_TR9XX, coreWithG3Delay<WBFMOHG3FPModuleCore>, {0, 0, 0, 0, &kRA520_16}, 0x65},
    {USB_MOH_TR9XX_PURE, coreWithG3Delay<WBFMOHG3FPModulePureCore>, {0, 0, 0, 0, &kRA520_16}, 0x65},
    {SERIAL_MOH_TR387_PURE,
     coreWithG3<SerialMOHG3FPModulePureCore>,
     {0, 0, 0, 0, &kDU528_20},
     0x14},
    {SERIAL_MOH_TR387, coreWithG3<SerialMOHG3FPModuleCore>, {0, 0, 0, 0, &kDU528_20}, 0x14},
    {USB_MOH_TR387, coreWithG3Delay<WBFMOHG3FPModuleCore>, {0, 0, 0, 0, &kDU528_20}, 0x5E},
    {SERIAL_LOCK_MOC, coreOf<SerialLockFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x14},
    {USB_BOOTLOADER, coreOf<USBRoroBootLoaderCore>, {0, 0, 0, 0, nullptr}, 0x5F},
    {USB_MOH_G743_KAVO, coreOf<WBFMOH160FPModuleCore>, {0, 0, 0, 0, nullptr}, 0x42},
    {USB_MOS_TR764, coreOf<WBFMOSFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x57},
    {HID_TR387_LOADER, coreOf<EWalletLoaderCore>, {0, 0, 0, 0, nullptr}, 0x67},
    {USB_MOCH_FIDO_7VEX_PURE, coreOf<WBFMOHFPModulePureCore>, {0, 0, 0, 0, nullptr}, 0x68},
    {USB_MOC_FIDO_7VEX, coreOf<WBFQBTXMOCFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x68},
    {USB_MOH_FIDO_7VEX, coreWithFlag<WBFMOHFPModuleCore>, {0, 1, 0, 0, nullptr}, 0x68},
    {USB_MOH_TR9XX_SIX, coreWithG3Delay<WBFMOHG3FPModuleCore>, {0, 0, 0, 0, &kRA520_6}, 0x65},
    {USB_MOH_TR9XX_SIX_PURE,
     coreWithG3Delay<WBFMOHG3FPModulePureCore>,
     {0, 0, 0, 0, &kRA520_6},
     0x65},
    {USB_SKF_KEY, coreOf<SKFUKeyCore>, {0, 0, 0, 0, nullptr}, 0x69},
    {USB_SKF_MOH_PURE, coreOf<WBFMOH160FPModulePureCore>, {0, 0, 0, 0, nullptr}, 0x69},
    {USB_SKF_MOH, coreOf<WBFMOH160FPModuleCore>, {0, 0, 0, 0, nullptr}, 0x69},
    {USB_MOC_TR560, coreWithDelay<WBFMOCFPModuleCore>, {10, 0, 0, 0, nullptr}, 0x6A},
    {USB_MOH_TR560, coreWithG3Delay<WBFMOHG3FPModuleCore>, {15, 0, 0, 0, &kRA520_16}, 0x6A},
    {USB_MOH_TR560_PURE,
     coreWithG3Delay<WBFMOHG3FPModulePureCore>,
     {15, 0, 0, 0, &kRA520_16},
     0x6A},
    {MASS_BLOCK2DISK, coreOf<Safe2DiskCore>, {0, 0, 0, 0, nullptr}, 0x6B},
    {USB_SKF_MOC, coreWithDelay<WBFMOCFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x69},
    {MASS_TRDISK, coreWithSwitch<FPDiskAlcorCore>, {0, 0, 0, 0, nullptr}, 0x6C},
    {USB_MOC_TR387C, coreWithDelay<WBFMOCFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x6D},
    {USB_MOH_TR387C, coreWithG3Delay<WBFMOHG3FPModuleCore>, {0, 0, 0, 0, &kRA520_16}, 0x6D},
    {USB_MOH_TR387C_PURE,
     coreWithG3Delay<WBFMOHG3FPModulePureCore>,
     {0, 0, 0, 0, &kRA520_16},
     0x6D},
    {USB_MOH_TR786, coreWithG3Delay<WBFMOHG3FPModuleCore>, {0, 0, 0, 0, &kRA520_12}, 0x6E},
    {USB_TR786_PURE, coreWithDelay<WBFMOH96FPModulePureCore>, {0, 0, 0, 0, nullptr}, 0x6E},
    {HID_MD418, coreOf<HIDLockFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x6F},
    {HID_MD418_LOADER, coreOf<HIDLockFPLoaderCore>, {0, 0, 0, 0, nullptr}, 0x70},
    {USB_WBF_TR560_LOADER, coreWithDelay<WBFFPLoader2Core>, {1, 0, 0, 0, nullptr}, 0x6A},
    {USB_MOH_K476, coreWithDelay<WBFMOH96FPModuleCore>, {32, 0, 0, 0, nullptr}, 0x71},
    {USB_MOH_K476_PURE, coreWithDelay<WBFMOH96FPModulePureCore>, {32, 0, 0, 0, nullptr}, 0x71},
    {TALVEN_5813_TFCARD, coreOf<Talven5813Core>, {0, 0, 0, 0, nullptr}, 0x72},
    {USB_WBF_K476_LOADER, coreWithDelay<WBFFPLoader2Core>, {1, 0, 0, 0, nullptr}, 0x71},
    {USB_MOC_WIRELESS_MOUSE_KEY, coreWithDelay<WBFMOCFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x73},
    {USB_MOH_WIRELESS_MOUSE_KEY, coreOf<WBFMOH160FPModuleCore>, {0, 0, 0, 0, nullptr}, 0x73},
    {USB_MOH_WIRELESS_MOUSE_KEY_PURE,
     coreOf<WBFMOH160FPModulePureCore>,
     {0, 0, 0, 0, nullptr},
     0x73},
    {USB_SKF_WIRELESS_MOUSE_KEY, coreOf<SKFUartUKeyCore>, {0, 0, 0, 0, nullptr}, 0x73},
    {USB_MOC_DATA_TR560, coreWithDataFlags<WBFMOCDataFPModuleCore>, {10, 0, 0, 0, nullptr}, 0x6A},
    {SERIAL_SKF_KEY, coreOf<SKFSerialCore>, {0, 0, 0, 0, nullptr}, 0x14},
    {USB_SKF_K476_KEY, coreOf<SKFUKeyCore>, {0, 0, 0, 0, nullptr}, 0x71},
    {USB_MOH_COMMON_96, coreWithDelay<WBFMOH96FPModuleCore>, {10, 0, 0, 0, nullptr}, 0x74},
    {USB_MOC_DATA_COMMON_96,
     coreWithDataFlags<WBFMOCDataFPModuleCore>,
     {10, 0, 0, 0, nullptr},
     0x74},
    {USB_MOC_COMMON_96_PURE, coreWithDelay<WBFMOH96FPModulePureCore>, {10, 0, 0, 0, nullptr}, 0x74},
    {USB_WBF_COMMON_96_LOADER, coreWithDelay<WBFFPLoader2Core>, {1, 0, 0, 0, nullptr}, 0x74},
    {USB_MOH_COMMON_160, coreOf<WBFMOH160FPModuleCore>, {0, 0, 0, 0, nullptr}, 0x75},
    {USB_MOC_DATA_COMMON_160,
     coreWithDataFlags<WBFMOCDataFPModuleCore>,
     {10, 0, 0, 0, nullptr},
     0x75},
    {USB_MOC_COMMON_160_PURE, coreOf<WBFMOH160FPModulePureCore>, {0, 0, 0, 0, nullptr}, 0x75},
    {USB_WBF_COMMON_160_LOADER, coreWithDelay<WBFFPLoader2Core>, {1, 0, 0, 0, nullptr}, 0x75},
    {USB_MOC_SECURE_COMMON_96,
     coreWithDelay<WBFMOCSecureFPModuleCore>,
     {10, 0, 0, 0, nullptr},
     0x74},
    {USB_MOC_SECURE_COMMON_160,
     coreWithDelay<WBFMOCSecureFPModuleCore>,
     {10, 0, 0, 0, nullptr},
     0x75},
    {USB_DOWNLOAD_TOOL, coreOf<USBDownloadToolCore>, {0, 0, 0, 0, nullptr}, 0x76},
    {USB_MOH_GAVRIN, coreOf<WBFMOH160FPModuleCore>, {0, 0, 0, 0, nullptr}, 0x36},
    {USB_MOC_DATA_ADV, coreWithDelay<WBFMOCDataAdvFPModuleCore>, {10, 0, 0, 0, nullptr}, 0x6A},
    {SPI_SKF_KEY, coreOf<SKFSPIKeyCore>, {0, 0, 0, 0, nullptr}, 0x77},
    {SERIAL_MOC_DATA_ADV, coreOf<SerialMOCDataAdvFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x14},
    {SERIAL_LOCK2_MOC, coreOf<SerialLock2FPModuleCore>, {0, 0, 0, 0, nullptr}, 0x14},
    {SERIAL_LOCK2_LOADER, coreOf<SerialFPLock2LoaderCore>, {0, 0, 0, 0, nullptr}, 0x14},
    {SERIAL_MOC_ADV, coreWithSwitch<SerialMOCAdvFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x14},
    {USB_MOC_ADV, coreWithDelay<WBFMOCAdvFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x73},
    {SERIAL_LP_MOC_ADV, coreWithSwitch<SerialMOCAdvFPModuleCore>, {0, 1, 0, 0, nullptr}, 0x14},
    {USB_ADV_SKF_KEY, coreOf<SKFAdvUKeyCore>, {0, 0, 0, 0, nullptr}, 0x69},
    {USB_ADV_SKF_WIRELESS_MOUSE_KEY, coreOf<SKFAdvUartUKeyCore>, {0, 0, 0, 0, nullptr}, 0x73},
    {SERIAL_ADV_SKF_KEY, coreOf<SKFAdvSerialCore>, {0, 0, 0, 0, nullptr}, 0x14},
    {USB_ADV_SKF_K476_KEY, coreOf<SKFAdvUKeyCore>, {0, 0, 0, 0, nullptr}, 0x71},
    {USB_PELMOR, coreOf<USBPelmorCore>, {0, 0, 0, 0, nullptr}, 0x78},
    {USB_LOCK_MODULE, coreOf<USBLockModuleCore>, {0, 0, 0, 0, nullptr}, 0x79},
    {USB_MOC_K476, coreWithDelay<WBFMOCFPModuleCore>, {0, 0, 0, 0, nullptr}, 0x71},
    {HID_TR742_FIDO, coreOf<HIDFidoCore>, {0, 0, 0, 0, nullptr}, 0x5B},
    {USB_MOC_DATA_INTER_TR560,
     coreWithDataFlags<WBFMOCDataFPModuleCore>,
     {10, 0, 0, 1, nullptr},
     0x6A},
    {USB_MOC_SECURE_TR560, coreWithDelay<WBFMOCSecureFPModuleCore>, {10, 0, 0, 0, nullptr}, 0x6A},
    {SERIAL_FPMODULE2_LOADER, coreOf<SerialFP2LoaderCore>, {0, 0, 0, 0, nullptr}, 0x14},
};

}  // namespace

// There are two different negative outcomes, and a caller has to test for both. A type without a
// row, such as 0x1C, gives a null pointer. A type such as HID_EWALLET_VELOR does have a row, but
// its make is null, so calling it without a check would crash. The parameter is a plain integer,
// so a number that matches no COS type can be passed in and simply finds nothing. The returned row
// is part of the constant table and must not be freed.
const FactoryRow* COSFactory_FindRow(uint32_t type) {
    // The rows are taken by reference, which matters for the return below: with a copy, the
    // address would be that of a loop variable that is gone once the function returns. The scan is
    // linear and does not rely on the rows being sorted.
    for (const FactoryRow& row : kRows) {
        // The type is compared instead of being used as an index, since the gaps in the numbering
        // shift every later row away from the position its type would suggest. If a type were
        // entered twice, the first row would win and the second would never be reached.
        if (row.type == type) {
            // Points into the table itself, so repeated lookups of one type give the same address
            // and the pointer stays valid until the program ends.
            return &row;
        }
    }
    // Reached only after every row has been compared, so an unknown type costs a full pass over
    // the table.
    return nullptr;
}
