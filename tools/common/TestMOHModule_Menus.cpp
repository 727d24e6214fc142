/*
 * Turns two constant tables into console menus for exercising fingerprint modules. Each row pairs
 * a menu line with a procedure that takes no arguments; small templates make such procedures out
 * of test functions that want a list of COS types and its length. A choice goes from runMenuTable
 * to the chosen row's procedure, and the status that comes back is printed under the row's name.
 * The tables and type lists are constant, so one choice leaves nothing behind here for the next.
 */
#include <cstdio>
#include <iterator>

#include "tools/common/TestMOHModule.h"
#include "tools/common/TestUtil.h"

namespace trftools {

namespace moh_menu {

// The COS types that each menu procedure passes to its test function, apart from the firmware
// update, which uses the loader list below.
const _COSAPI_COSTYPE g_supported_cos_types[] = {
    HID_RUVORO,
    HID_FP_MODULE,
    USB_WBF,
    MASS_CORBE_G517,
    HID_FPMODULEKEY,
    HID_NOVAQ7,
    USB_MOH_NOVAQ7,
    HID_NOVAQ7_XQZ,
    HID_NOVAQ7_BELNOR,
    HID_GAVRIN,
    HID_QW_GAVRIN,
    HID_MOCH_MOH_XQZ,
    HID_MOCH_MOC_XQZ,
    USB_MOCH_MOH_XQZ,
    USB_MOCH_MOC_XQZ,
    USB_MOH_XQZ,
    USB_MOH_G744,
    HID_VEIN_ZORVAT,
    USB_MOH_7VEX,
    USB_WBF,
    HID_G518,
    HID_KELMAR,
    USB_MOC_TOVA,
    USB_MOH_TOVA,
    USB_MOH_TOVA96,
    USB_MOC_8QYR,
    USB_MOH_958_7VEX,
    USB_MOC_G743_KAVO,
    USB_MOH_G743_KAVO,
    USB_MOC_958_TR,
    USB_MOH_958_TR,
    USB_MOC_DORVEN,
    USB_MOH_DORVEN,
    USB_MOH_XQZ_2R71,
    USB_MOC_XQZ_2R71,
    USB_MOH_G635,
    USB_MOC_G635,
    USB_MOC_VQ27,
    USB_MOH_VQ27,
    USB_MOH_SEMBRIN,
    MOC_SHENZHEN_UVX,
    MOC_QMS958,
    USB_MOC_PYRANE,
    USB_MOH_PYRANE,
    USB_MOC_DURAVEL,
    USB_MOH_DURAVEL,
    USB_MOC_TR731,
    USB_MOH_TR731,
    USB_MOH_KELMAR,
    USB_MOC_TR753,
    USB_MOH_TR753,
    USB_MOC_TR764,
    USB_MOH_K471,
    USB_MOH_KEYBOARD,
    USB_MOH_8QYR,
    SERIAL_AUTO_FPMODULE,
    HID_SKF_KEY,
    USB_MOH_TR387,
    USB_SKF_MOH,
    USB_MOC_TR742,
    USB_MOH_TR742,
    USB_MOC_FIDO_7VEX,
    USB_MOH_TR560,
    USB_MOC_TR560,
    USB_MOC_DATA_TR560,
    USB_MOC_DATA_INTER_TR560,
    USB_MOC_TR387C,
    USB_MOH_TR387C,
    USB_SKF_MOC,
    USB_MOH_TR786,
    USB_MOH_K476,
    USB_MOC_WIRELESS_MOUSE_KEY,
    USB_MOH_WIRELESS_MOUSE_KEY,
    SERIAL_MOH_FPMODULE,
    SERIAL_MOH_80_FPMODULE,
    USB_MOH_GAVRIN,
    USB_MOC_DATA_COMMON_160,
    USB_MOC_DATA_COMMON_96,
    HID_MOC_TR742,
    USB_ADV_SKF_KEY,
    USB_ADV_SKF_WIRELESS_MOUSE_KEY,
    SERIAL_ADV_SKF_KEY,
    USB_ADV_SKF_K476_KEY,
    USB_MOC_SECURE_TR560,
};
// Taken from the array itself, so adding or removing a type needs no second edit.
const size_t g_supported_cos_type_count = std::size(g_supported_cos_types);

// Kept apart because the loader's type is not in the list above: only the update row passes it on,
// and the other rows never ask for a device in this state.
const _COSAPI_COSTYPE g_supported_loader_types[] = {HID_EWALLET_NIMBA_LOADER};
const size_t g_supported_loader_type_count = std::size(g_supported_loader_types);

}  // namespace moh_menu

namespace {

using moh_menu::g_supported_cos_type_count;
using moh_menu::g_supported_cos_types;

using Procedure = COSAPI_RET (*)();

// The test function is a template argument rather than a runtime value, so each instantiation is a
// plain function whose address fits Procedure. A lambda that captured the function would not
// convert to that pointer type.
template <COSAPI_RET (*Run)(const _COSAPI_COSTYPE*, uint64_t)>
COSAPI_RET onMenuTypes() {
    return Run(g_supported_cos_types, g_supported_cos_type_count);
}

// Row 9 instantiates this with image type 4 and row 14 with 1. The menu lines spell out the 144 by
// 64 size as text, so a change to the constants must be made there too.
template <uint8_t ImageType>
COSAPI_RET imageOnMenuTypes() {
    constexpr uint64_t kWidth = 144;
    constexpr uint64_t kHeight = 64;
    return test_moh_get_image(g_supported_cos_types, g_supported_cos_type_count, ImageType, kWidth,
                              kHeight);
}

COSAPI_RET updateThroughLoader() {
    return test_moh_update_cos(moh_menu::g_supported_loader_types,
                               moh_menu::g_supported_loader_type_count);
}

// Row 0 of each table leaves procedure and name null. That works because the menu loop ends on
// choice 0 without handing the row to the callback, which would call the pointer unchecked.
struct MenuEntry {
    const char* text;
    Procedure procedure;
    const char* name;  // printed before " return " and the status
};

// The typed number is used directly as the row index, so the number in each text must equal the
// row's position. Typing 13 runs entries[13], the update; a row inserted in the middle means
// renumbering those after it.
const MenuEntry kModuleMenu[] = {
    {"0. return", nullptr, nullptr},
    {"1. get device info", onMenuTypes<test_moh_getdevinfo>, "test_moh_getdevinfo"},
    {"2. key get fp list", onMenuTypes<test_moh_getfplist>, "test_moh_getfplist"},
    {"3. key enroll fp", onMenuTypes<test_moh_enroll>, "test_moh_enroll"},
    {"4. key verify fp", onMenuTypes<test_moh_verify>, "test_moh_verify"},
    {"5. key delete fp", onMenuTypes<test_moh_delete>, "test_moh_delete"},
    {"6. key delete all fp", onMenuTypes<test_moh_delete_all>, "test_moh_delete_all"},
    {"7. calibrate", onMenuTypes<test_moh_calibrate>, "test_moh_calibrate"},
    {"8. enroll verify delete", onMenuTypes<test_moh_enroll_verify_delete>,
     "test_moh_enroll_verify_delete"},
    {"9. get raw image (144 * 64)", imageOnMenuTypes<4>, "test_moh_get_image"},
    {"10. communicate pressure test", onMenuTypes<test_moh_communicate_pressure>,
     "test_moh_communicate_pressure"},
    {"11. clear cos", onMenuTypes<test_moh_clear_cos>, "test_moh_clear_cos"},
    {"12. to loader", onMenuTypes<test_moh_to_loader>, "test_moh_to_loader"},
    {"13. update cos (fpcos/FPCOS_Update.bin)", updateThroughLoader, "test_moh_update_cos"},
    {"14. get enroll image (144 * 64)", imageOnMenuTypes<1>, "test_moh_get_image"},
    // The comparison reports under the image procedure's name, as operators know it.
    {"15. compare finger ids", onMenuTypes<test_moh_compare_finger_id>, "test_moh_get_image"},
};

const MenuEntry kLogMenu[] = {
    {"0. return", nullptr, nullptr},
    {"1. clear fw log", onMenuTypes<test_moh_clear_firmware_log>, "test_moh_clear_firmware_log"},
    {"2. export fw log", onMenuTypes<test_moh_export_firmware_log>, "test_moh_export_firmware_log"},
    {"3. get list loop", onMenuTypes<test_moh_get_list_loop>, "test_moh_get_list_loop"},
};

// N is deduced from the array, so the number of selectable rows follows the table.
template <size_t N>
COSAPI_RET runMenu(const MenuEntry (&entries)[N]) {
    return runMenuTable(entries, N, [](const MenuEntry& entry) {
        // The procedure runs while the arguments of printf are evaluated, so whatever it prints
        // appears before this result line. A failing status is only shown, and the menu carries
        // on.
        std::printf("%s return %s\n", entry.name, getReturnString(entry.procedure()));
    });
}

}  // namespace

// The result tells how the menu ended, not how a test went: 0 after choice 0, kInputEnded when
// standard input runs out.
COSAPI_RET test_moh_module() {
    return runMenu(kModuleMenu);
}

COSAPI_RET test_moh_log() {
    return runMenu(kLogMenu);
}

}  // namespace trftools
