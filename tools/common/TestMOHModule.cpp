/*
 * Runs the basic menu tests: device information, finger list, deletion and calibration. Each test
 * opens a module held by a local object and passes the first failing status back to the menu.
 * Device information is printed only after the module has passed a signature check. The two
 * deletion tests share a step that opens the module, fetches its fingers and prints them, and they
 * end early when there are none. The table of module types at the top is what the menu offers for
 * opening.
 */
#include "tools/common/TestMOHModule.h"

#include <cstdio>
#include <iterator>

#include "COSAPI/DeviceIo/CommUtility/CommUtilRet.h"
#include "tools/common/ConsoleRead.h"
#include "tools/common/TestMOHModuleSupport.h"
#include "tools/common/TestUtil.h"

namespace trftools {

// The module types of the earlier product lines come first; the USB modules this build's
// device layer reaches follow, so that the menu can open the modules the library drives.
// Only types the tools can name are offered: a module answers under each of them.
const _COSAPI_COSTYPE g_supported_cos_types[] = {
    HID_RUVORO,        HID_FP_MODULE,        USB_WBF,           MASS_CORBE_G517,
    HID_FPMODULEKEY,   HID_NOVAQ7,           USB_MOH_NOVAQ7,    HID_NOVAQ7_XQZ,
    HID_NOVAQ7_BELNOR, HID_GAVRIN,           HID_QW_GAVRIN,     HID_MOCH_MOH_XQZ,
    HID_MOCH_MOC_XQZ,  USB_MOCH_MOH_XQZ,     USB_MOCH_MOC_XQZ,  USB_MOH_XQZ,
    USB_MOH_G744,      HID_VEIN_ZORVAT,      USB_MOH_7VEX,      USB_WBF,
    HID_G518,          HID_KELMAR,           USB_MOC_TOVA,      USB_MOH_TOVA,
    USB_MOH_TOVA96,    USB_MOC_8QYR,         USB_MOH_958_7VEX,  USB_MOC_G743_KAVO,
    USB_MOC_958_TR,    USB_MOH_958_TR,       USB_MOC_DORVEN,    USB_MOH_DORVEN,
    USB_MOH_XQZ_2R71,  USB_MOC_XQZ_2R71,     USB_MOH_G635,      USB_MOC_G635,
    USB_MOC_VQ27,      USB_MOH_VQ27,         USB_MOH_SEMBRIN,   MOC_SHENZHEN_UVX,
    MOC_QMS958,        USB_MOC_PYRANE,       USB_MOH_PYRANE,    USB_MOC_DURAVEL,
    USB_MOH_DURAVEL,   USB_MOC_TR731,        USB_MOH_TR731,     USB_MOH_KELMAR,
    USB_MOC_TR753,     USB_MOH_TR753,        USB_MOC_TR764,     USB_MOH_K471,
    USB_VEIN_ZORVAT,   USB_VEIN_ZORVAT_PURE, USB_MOH_TR808,     USB_MOH_TR9XX,
    USB_MOH_TR9XX_SIX, USB_MOH_G743_KAVO,    USB_SKF_MOH,       USB_MOH_TR786,
    USB_MOH_K476,      USB_MOC_TR560,        USB_MOH_TR560,     USB_MOC_TR387C,
    USB_MOH_TR387C,    USB_MOH_TR387C_PURE,  USB_MOH_COMMON_96, USB_MOH_COMMON_160,
};
// Taken from the array itself, so adding or removing a type needs no second edit.
const size_t g_supported_cos_type_count = std::size(g_supported_cos_types);

namespace {

// Bytes of the serial number field that are printed, chosen here and not taken from the size of
// the field.
constexpr size_t kSerialShown = 16;

// Joined into one mask so that a single query fills all four fields. If that query fails, none of
// the four is printed.
constexpr unsigned int kVersionInfo = devinfo::SERIAL_NUMBER | devinfo::COS_VERSION |
                                      devinfo::MAX_ENROLL_COUNT | devinfo::MIN_ENROLL_COUNT;

// Only a module that signs a challenge of our own drawing with the genuineness key is believed.
COSAPI_RET proveGenuine(void* handle) {
    // Starts as a failure, so a verdict that is never written cannot count as a pass.
    uint32_t verified = commutil::COMMUTIL_FAIL;
    const COSAPI_RET ret = signFreshChallenge(handle, &verified);
    if (ret != cosret::OK) {
        return ret;
    }
    return verified == commutil::COMMUTIL_OK ? cosret::OK : cosret::ASYM_VERIFY_ERROR;
}

// Each query stands alone: one that fails drops its own lines and the next is still tried. No
// status is returned, so test_moh_getdevinfo reports success once the genuineness check has
// passed, even if some of these queries fail.
void printVersions(void* handle) {
    _COSAPI_DevInfo info{};
    if (COSAPI_GetDeviceInfo(handle, nullptr, kVersionInfo, &info) == cosret::OK) {
        std::printf("COS Version: ");
        print_buf(info.pbCOSVersion, sizeof(info.pbCOSVersion));
        std::printf("\nSN: ");
        print_buf(info.pbSerialNumber, kSerialShown);
        std::printf("\nMin Enroll Count: %d\n", static_cast<int>(info.dwMinEnrollCount));
        std::printf("Max Enroll Count: %d\n", static_cast<int>(info.dwMaxEnrollCount));
    }
    // Asked for apart from the first mask, so a module that refuses this field still shows its
    // versions and serial number. The same `info` is reused, and only the field just requested is
    // read after each call.
    if (COSAPI_GetDeviceInfo(handle, nullptr, devinfo::PRODUCT_ID, &info) == cosret::OK) {
        std::printf("Product ID: %s\n",
                    getProductIDString(static_cast<_COSAPI_PID>(info.dwProductID)));
    }
    if (COSAPI_GetDeviceInfo(handle, nullptr, devinfo::FIRMWARE_VERSION, &info) == cosret::OK) {
        // The precision limits the print to the size of the field, so the text need not end in a
        // zero byte.
        std::printf("FPModule Version: %.*s\n", static_cast<int>(sizeof(info.szFirmwareVersion)),
                    info.szFirmwareVersion);
    }
    _COSAPI_FPSensorParam params{};
    if (COSAPI_GetFPSensorParam(handle, nullptr, &params) == cosret::OK) {
        std::printf("Software gain: %d\n", static_cast<int>(params.param1));
        std::printf("Hardware gain: %d\n", static_cast<int>(params.param2));
        std::printf("Average threshold: %d\n", static_cast<int>(params.param3));
    }
}

// The index of the finger to delete, asked until it names one of `count` fingers.
COSAPI_RET askDeletedIndex(unsigned long count, unsigned long* index) {
    // `count` must be at least 1, since 0 would wrap round to a huge upper bound. test_moh_delete
    // keeps to this by returning before the question when no finger is stored. With 3 fingers the
    // prompt offers 0 to 2.
    const size_t last = count - 1;
    console::prompt("Please input deleted index (%zd - %zd): ", static_cast<size_t>(0), last);
    size_t value = 0;
    const COSAPI_RET ret = readSizeInRange(0, last, &value, [last] {
        console::prompt("Input invalid, please input between (%zd - %zd): ", static_cast<size_t>(0),
                        last);
    });
    // The index is written only on success, so the caller must check the status before using it.
    if (ret == cosret::OK) {
        *index = static_cast<unsigned long>(value);
    }
    return ret;
}

// Opens the module and shows its fingers when it stores any; `*none` when it stores none.
COSAPI_RET showStoredFingers(moh::ModuleFingers* module, const _COSAPI_COSTYPE* types,
                             uint64_t count, bool* none) {
    // `*none` is also true when opening or fetching fails, because the count is 0 in both cases.
    // Callers therefore have to look at the status as well to tell an empty module from a failure.
    COSAPI_RET ret = module->open(types, count);
    if (ret == cosret::OK) {
        ret = module->fetch();
    }
    *none = module->count == 0;
    if (ret == cosret::OK && !*none) {
        print_fp_list(module->records.get(), module->count);
    }
    return ret;
}

}  // namespace

COSAPI_RET test_moh_getdevinfo(const _COSAPI_COSTYPE* types, uint64_t count) {
    moh::Connection module;
    COSAPI_RET ret = module.openFirstOf(types, count);
    if (ret != cosret::OK) {
        return ret;
    }
    // The proof comes before any query for details, and a module that fails it has nothing printed
    // about it.
    ret = proveGenuine(module.handle());
    if (ret == cosret::OK) {
        printVersions(module.handle());
    }
    return ret;
}

COSAPI_RET test_moh_getfplist(const _COSAPI_COSTYPE* types, uint64_t count) {
    moh::ModuleFingers module;
    COSAPI_RET ret = module.open(types, count);
    if (ret == cosret::OK) {
        ret = module.fetch();
    }
    if (ret == cosret::OK) {
        // An empty module is a success here and prints a count of 0, whereas the deletion tests
        // print nothing for it.
        std::printf("record count: %zd\n", static_cast<size_t>(module.count));
        print_fp_list(module.records.get(), module.count);
    }
    return ret;
}

COSAPI_RET test_moh_delete(const _COSAPI_COSTYPE* types, uint64_t count) {
    moh::ModuleFingers module;
    bool none = true;
    COSAPI_RET ret = showStoredFingers(&module, types, count, &none);
    // With no fingers stored, the status returned is the success of the fetch, and the operator is
    // not asked for an index.
    if (ret != cosret::OK || none) {
        return ret;
    }
    unsigned long index = 0;
    ret = askDeletedIndex(module.count, &index);
    // The index lies below module.count, which fetch keeps within the array, so the element
    // exists. The length of 1 limits the deletion to that record.
    return ret != cosret::OK ? ret
                             : COSAPI_DeleteFP(module.handle(), nullptr, &module.records[index], 1);
}

COSAPI_RET test_moh_delete_all(const _COSAPI_COSTYPE* types, uint64_t count) {
    moh::ModuleFingers module;
    bool none = true;
    const COSAPI_RET ret = showStoredFingers(&module, types, count, &none);
    // A null record pointer with a length of 0 asks for the deletion of all fingers, so no list
    // needs to be passed. The list fetched before serves only for display and for skipping the
    // command on an empty module.
    return ret != cosret::OK || none ? ret : COSAPI_DeleteFP(module.handle(), nullptr, nullptr, 0);
}

COSAPI_RET test_moh_calibrate(const _COSAPI_COSTYPE* types, uint64_t count) {
    moh::Connection module;
    const COSAPI_RET ret = module.openFirstOf(types, count);
    // Calibration needs no finger list or feature flags, so a plain connection is enough.
    return ret != cosret::OK ? ret : COSAPI_CalibrateFP(module.handle(), nullptr);
}

}  // namespace trftools
