/*
 * Builds the numbered console menus for the fingerprint module tests and runs them. Small function
 * templates turn test functions with different parameter lists into one plain function pointer
 * type, so a menu is just a vector of rows. The shared builders supply the first rows, and each
 * public function appends its own before passing the vector to runMenu or runMenuIn. From there
 * runMenuTable handles the selection and a lambda calls the chosen row and prints its status.
 * Menus with rows that read the context must go through runMenuIn, which refuses a null one.
 */
#include <cstdio>
#include <vector>

#include "tools/common/TestFPModuleKey.h"
#include "tools/common/TestFPModuleMenus.h"
#include "tools/common/TestFPModuleQC.h"
#include "tools/common/TestFPModuleUpdate.h"
#include "tools/common/TestUtil.h"

namespace trftools {

namespace {

using Call = COSAPI_RET (*)(const _testContext* context);

// One menu row. The printed name is kept apart from the label because the two differ, and several
// rows may print the same name.
struct MenuEntry {
    const char* text;
    // Null only in kReturn. The lambda in runMenu calls this pointer without a check, so a row
    // without a function must not reach it.
    Call call;
    const char* name;  // printed before " return " and the status
    // Chooses how the status is printed: a status of 26 appears as 0x1a when set and as 26
    // otherwise.
    bool hex;
};

// Function and kind are both template arguments, so each instantiation is an ordinary function
// that fits Call without captured state. The context is ignored, which is why rows built this way
// also work in menus run with a null context.
template <COSAPI_RET (*F)(_FPMODULE_TYPE), _FPMODULE_TYPE K>
COSAPI_RET onKind(const _testContext*) {
    return F(K);
}

// For tests that also take the program directory. The context is dereferenced unchecked, so a menu
// with such a row has to be started through runMenuIn.
template <COSAPI_RET (*F)(_FPMODULE_TYPE, const char*), _FPMODULE_TYPE K>
COSAPI_RET inDirectory(const _testContext* context) {
    return F(K, context->appDir);
}

// The image parameters are fixed at compile time, width before height: image<K, 1, 144, 64> ends
// up as test_key_sensor_image_stuck(K, 1, 144, 64, context->appDir). The context must not be null
// here either.
template <_FPMODULE_TYPE K, unsigned char Type, size_t Width, size_t Height>
COSAPI_RET image(const _testContext* context) {
    return test_key_sensor_image_stuck(K, Type, Width, Height, context->appDir);
}

// Shared by the image rows, so their printed status does not tell which type or size was chosen.
constexpr const char* kImage = "test_key_sensor_image_stuck";

// Placed first in each menu so that a row's index equals the number in its label. The numbers are
// only text; a row added in the middle means renumbering the labels after it.
const MenuEntry kReturn = {"0. return", nullptr, nullptr, false};

// Rows 0 to 4 of the two plain menus. A caller that appends rows has to continue the numbering at
// 5.
template <_FPMODULE_TYPE K>
std::vector<MenuEntry> keyMenu() {
    return {
        kReturn,
        {"1. key get fp list", onKind<test_key_get_fp_list, K>, "test_key_get_fp_list", false},
        {"2. key enroll fp", onKind<test_key_enroll_fp, K>, "test_key_enroll_fp", false},
        {"3. key verify fp", onKind<test_key_verify_fp, K>, "test_key_verify_fp", false},
        {"4. key delete fp", onKind<test_key_delete_fp, K>, "test_key_delete_fp", false},
    };
}

// Entries 1 to 10 of the extended menus.
template <_FPMODULE_TYPE K>
std::vector<MenuEntry> extendedMenu() {
    // These rows use the _ex and upper-case FP functions, where keyMenu uses the lower-case ones.
    // Both spellings exist with the same signature, so mixing up test_key_enroll_FP and
    // test_key_enroll_fp still compiles and runs the other test.
    return {
        kReturn,
        {"1. key get fp list", onKind<test_key_get_fp_list_ex, K>, "test_key_get_fp_list_ex",
         false},
        {"2. key enroll fp", onKind<test_key_enroll_FP, K>, "test_key_enroll_FP", false},
        {"3. key verify fp", onKind<test_key_verify_FP, K>, "test_key_verify_FP", false},
        {"4. key delete fp", onKind<test_key_delete_FP, K>, "test_key_delete_FP", false},
        {"5. key delete all fp", onKind<test_key_delete_all_FP, K>, "test_key_delete_all_FP",
         false},
        {"6. format device", onKind<test_key_format_fp_device, K>, "test_key_format_fp_device",
         false},
        {"7. import communicate key", onKind<test_key_import_commkey_fp, K>,
         "test_key_import_commkey_fp", false},
        {"8. init communicate key", onKind<test_key_init_commkey_fp, K>, "test_key_init_commkey_fp",
         false},
        {"9. test sm2 sign", onKind<test_key_test_sm2, K>, "test_key_test_sm2", false},
        {"10. test sm4 encrypt", onKind<test_key_test_sm4, K>, "test_key_test_sm4", false},
    };
}

// Entries 1 to 14 of the serial and G742 extended menus.
template <_FPMODULE_TYPE K>
std::vector<MenuEntry> serialExtendedMenu() {
    // Starts with eleven rows, indexes 0 to 10, so the rows appended here begin at 11 and callers
    // go on from 15.
    std::vector<MenuEntry> menu = extendedMenu<K>();
    menu.insert(
        menu.end(),
        {
            {"11. test device valid", onKind<test_key_test_valid, K>, "test_key_test_valid", false},
            {"12. calibrate fp", onKind<test_key_calibrate, K>, "test_key_calibrate", false},
            {"13. get device info", onKind<test_key_getdevinfo, K>, "test_key_getdevinfo", false},
            {"14. to loader", onKind<test_key_to_loader, K>, "test_key_to_loader", false},
        });
    return menu;
}

// The numbering differs from the larger menus: device information comes first and verification is
// 3, with no enrolment or deletion offered.
template <_FPMODULE_TYPE K>
std::vector<MenuEntry> simpleMenu() {
    return {
        kReturn,
        {"1. get device info", onKind<test_key_getdevinfo, K>, "test_key_getdevinfo", false},
        {"2. key get fp list", onKind<test_key_get_fp_list_ex, K>, "test_key_get_fp_list_ex",
         false},
        {"3. key verify fp", onKind<test_key_verify_FP, K>, "test_key_verify_FP", false},
    };
}

// The table goes over as pointer and count, so the vector has to outlive the call. A test's status
// is only printed by the lambda and not returned from it; the result of this function is whatever
// runMenuTable returns.
COSAPI_RET runMenu(const std::vector<MenuEntry>& menu, const _testContext* context) {
    return runMenuTable(menu.data(), menu.size(), [context](const MenuEntry& entry) {
        // The context may be null at this point when the menu was started without one; only rows
        // made by onKind accept that.
        const COSAPI_RET ret = entry.call(context);
        if (entry.hex) {
            std::printf("%s return 0x%x\n", entry.name, static_cast<unsigned>(ret));
        } else {
            std::printf("%s return %d\n", entry.name, static_cast<int>(ret));
        }
    });
}

// The menus that write or read files need the program directory.
COSAPI_RET runMenuIn(const std::vector<MenuEntry>& menu, const _testContext* context) {
    // Checked before the menu starts, so a missing context is reported at once and not when a row
    // first needs it. Only the pointer is checked; appDir is passed on as it is.
    if (context == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    return runMenu(menu, context);
}

}  // namespace

// Each row here ignores the context, so null is enough. Adding a row made by inDirectory or image
// would require a context parameter and runMenuIn.
COSAPI_RET test_usb_fp_module() {
    std::vector<MenuEntry> menu = keyMenu<FPMODULE_USB>();
    menu.insert(menu.end(),
                {
                    {"5. key delete all fp", onKind<test_key_delete_all_fp, FPMODULE_USB>,
                     "test_key_delete_all_fp", false},
                    {"6. key import fp module", onKind<test_key_import_fp_data, FPMODULE_USB>,
                     "test_key_import_fp_data", false},
                    {"7. key enroll and import fp module",
                     onKind<test_key_enroll_import_fp_data, FPMODULE_USB>,
                     "test_key_enroll_import_fp_data", false},
                    {"8. key enroll image", onKind<test_key_enroll_image_fp, FPMODULE_USB>,
                     "test_key_enroll_image_fp", false},
                    {"9. get device info", onKind<test_key_getdevinfo, FPMODULE_USB>,
                     "test_key_getdevinfo", false},
                });
    return runMenu(menu, nullptr);
}

COSAPI_RET test_serial_fp_module() {
    return runMenu(keyMenu<FPMODULE_SERIAL>(), nullptr);
}

COSAPI_RET test_serial_fp_module_ex(const _testContext* context) {
    // Must be constexpr, because it is used as a template argument in the rows below.
    constexpr _FPMODULE_TYPE K = FPMODULE_SERIAL_AUTO;
    std::vector<MenuEntry> menu = serialExtendedMenu<K>();
    // Row 17 leaves the menu's own kind and asks the loader kind for its information, yet prints
    // the same function name as row 13.
    menu.insert(
        menu.end(),
        {
            {"15. update cos", inDirectory<test_key_update_cos, K>, "test_key_update_cos", false},
            {"16. switch baudrate", onKind<test_key_switch_baudrate, K>, "test_key_switch_baudrate",
             false},
            {"17. get loader device info", onKind<test_key_getdevinfo, FPMODULE_SERIAL_LOADER>,
             "test_key_getdevinfo", false},
            {"18. abort", onKind<test_key_abort, K>, "test_key_abort", false},
            // The large image is written at 100 x 100, whatever the label says.
            {"19. get large enroll image (160*160)", image<K, 3, 100, 100>, kImage, false},
        });
    return runMenuIn(menu, context);
}

COSAPI_RET test_g742_fp_module_ex(const _testContext* context) {
    constexpr _FPMODULE_TYPE K = FPMODULE_G742;
    std::vector<MenuEntry> menu = serialExtendedMenu<K>();
    // Rows 19 and 20 make the same call with the same arguments. The number after K selects the
    // image: 1 for the enroll rows, 0 for background and 2 for immediate.
    menu.insert(
        menu.end(),
        {
            {"15. update cos", inDirectory<test_key_update_cos, K>, "test_key_update_cos", false},
            {"16. clear cos", inDirectory<test_key_clear_cos, K>, "test_key_clear_cos", false},
            {"17. download cos", inDirectory<test_key_download_cos, K>, "test_key_download_cos",
             false},
            {"18. write sn", inDirectory<test_key_write_sn, K>, "test_key_write_sn", false},
            {"19. get enroll image", image<K, 1, 144, 64>, kImage, false},
            {"20. get enroll image (144 * 64)", image<K, 1, 144, 64>, kImage, false},
            {"21. get background image (144 * 64)", image<K, 0, 144, 64>, kImage, false},
            {"22. get immediate image (144 * 64)", image<K, 2, 144, 64>, kImage, false},
            {"23. abort", onKind<test_key_abort, K>, "test_key_abort", false},
        });
    return runMenuIn(menu, context);
}

COSAPI_RET test_usb_fp_module_ex(const _testContext* context) {
    constexpr _FPMODULE_TYPE K = FPMODULE_USB;
    std::vector<MenuEntry> menu = extendedMenu<K>();
    // Most rows use K, but 19, 20 and 25 name their own kinds. Rows 13, 19 and 20 therefore differ
    // only in the kind passed to test_key_update_cos. Row 27 needs no wrapper, as
    // test_g744_fp_get_image already has the signature of Call, and it is the one row that prints
    // its status in hexadecimal.
    menu.insert(
        menu.end(),
        {
            {"11. get device info", onKind<test_key_getdevinfo, K>, "test_key_getdevinfo", false},
            {"12. to loader", onKind<test_key_to_loader, K>, "test_key_to_loader", false},
            {"13. update cos (nova q5)", inDirectory<test_key_update_cos, K>, "test_key_update_cos",
             false},
            {"14. compare records", onKind<test_key_compare_records, K>, "test_key_compare_records",
             false},
            {"15. get enroll image (103 * 52)", image<K, 1, 103, 52>, kImage, false},
            {"16. get background image (103 * 52)", image<K, 0, 103, 52>, kImage, false},
            {"17. get immediate image (103 * 52)", image<K, 2, 103, 52>, kImage, false},
            {"18. calibrate", onKind<test_key_calibrate, K>, "test_key_calibrate", false},
            {"19. update cos (nova q7)", inDirectory<test_key_update_cos, FPMODULE_NOVAQ7_LOADER>,
             "test_key_update_cos", false},
            {"20. update cos (wbf)", inDirectory<test_key_update_cos, FPMODULE_WBF_LOADER>,
             "test_key_update_cos", false},
            {"21. abort", onKind<test_key_abort, K>, "test_key_abort", false},
            {"22. get enroll image (144 * 64)", image<K, 1, 144, 64>, kImage, false},
            {"23. get background image (144 * 64)", image<K, 0, 144, 64>, kImage, false},
            {"24. get immediate image (144 * 64)", image<K, 2, 144, 64>, kImage, false},
            {"25. download cos (nova q7)", inDirectory<test_key_download_cos, FPMODULE_DOWNLOAD>,
             "test_key_download_cos", false},
            {"26. clear cos", inDirectory<test_key_clear_cos, K>, "test_key_clear_cos", false},
            // Operators know this entry's status under the image procedure's name.
            {"27. g744 get image", test_g744_fp_get_image, kImage, true},
            {"28. get large enroll image (160*160)", image<K, 3, 160, 160>, kImage, false},
        });
    return runMenuIn(menu, context);
}

// None of these rows reads the context, but a null one is still refused with ARGUMENTBAD.
COSAPI_RET test_serial_fp_module_simple(const _testContext* context) {
    return runMenuIn(simpleMenu<FPMODULE_SERIAL_AUTO>(), context);
}

COSAPI_RET test_usb_fp_module_simple(const _testContext* context) {
    return runMenuIn(simpleMenu<FPMODULE_USB>(), context);
}

}  // namespace trftools
