#ifndef TOOLS_COMMON_TESTMOHMODULE_H
#define TOOLS_COMMON_TESTMOHMODULE_H

#include <cstddef>
#include <cstdint>

#include "COSAPI/COSAPI.h"

// The hand-run tests of the test tool's menu. Each opens one module of the listed COS
// types, does its work, closes the module again and returns a library status.
namespace trftools {

// The COS types the test tool's menu offers.
extern const _COSAPI_COSTYPE g_supported_cos_types[];
extern const size_t g_supported_cos_type_count;

COSAPI_RET test_moh_getdevinfo(const _COSAPI_COSTYPE* types, uint64_t count);
COSAPI_RET test_moh_getfplist(const _COSAPI_COSTYPE* types, uint64_t count);
COSAPI_RET test_moh_enroll(const _COSAPI_COSTYPE* types, uint64_t count);
COSAPI_RET test_moh_verify(const _COSAPI_COSTYPE* types, uint64_t count);
COSAPI_RET test_moh_delete(const _COSAPI_COSTYPE* types, uint64_t count);
COSAPI_RET test_moh_delete_all(const _COSAPI_COSTYPE* types, uint64_t count);
COSAPI_RET test_moh_calibrate(const _COSAPI_COSTYPE* types, uint64_t count);

// The wider module menu and the firmware-log menu, and what they run. Each menu
// returns 0 when the user selects 0, and kInputEnded when standard input ends.
namespace moh_menu {
// The COS types of the wider menus, and the loader they update through.
extern const _COSAPI_COSTYPE g_supported_cos_types[];
extern const size_t g_supported_cos_type_count;
extern const _COSAPI_COSTYPE g_supported_loader_types[];
extern const size_t g_supported_loader_type_count;
}  // namespace moh_menu

COSAPI_RET test_moh_module();
COSAPI_RET test_moh_log();

COSAPI_RET test_moh_get_fw_version(const _COSAPI_COSTYPE* types, uint64_t count);
// Image types: 0 background, 1 finger, 2 immediate, 3 large finger, 4 raw.
COSAPI_RET test_moh_get_image(const _COSAPI_COSTYPE* types, uint64_t count, uint8_t imageType,
                              uint64_t width, uint64_t height);
COSAPI_RET test_moh_get_image_advance(const _COSAPI_COSTYPE* types, uint64_t count,
                                      uint8_t imageType, uint64_t width, uint64_t height);
COSAPI_RET test_moh_enroll_verify_delete(const _COSAPI_COSTYPE* types, uint64_t count);
COSAPI_RET test_moh_communicate_pressure(const _COSAPI_COSTYPE* types, uint64_t count);
COSAPI_RET test_moh_clear_cos(const _COSAPI_COSTYPE* types, uint64_t count);
COSAPI_RET test_moh_to_loader(const _COSAPI_COSTYPE* types, uint64_t count);
COSAPI_RET test_moh_update_cos(const _COSAPI_COSTYPE* types, uint64_t count);
COSAPI_RET test_moh_compare_finger_id(const _COSAPI_COSTYPE* types, uint64_t count);
COSAPI_RET test_moh_get_list_loop(const _COSAPI_COSTYPE* types, uint64_t count);
COSAPI_RET test_moh_clear_firmware_log(const _COSAPI_COSTYPE* types, uint64_t count);
COSAPI_RET test_moh_export_firmware_log(const _COSAPI_COSTYPE* types, uint64_t count);

}  // namespace trftools

#endif
