#ifndef TOOLS_COMMON_TESTFPMODULEKEY_H
#define TOOLS_COMMON_TESTFPMODULEKEY_H

#include <cstdint>

#include "COSAPI/COSAPI.h"

// The menu tests of the fingerprint modules: how a test names the module it works on,
// how that module is found and opened, and the tests that run one operation on it.
// Every test opens its module, closes it on every path and returns the library status.
namespace trftools {

// How a module is attached and which firmware it runs.
enum _FPMODULE_TYPE : uint32_t {
    FPMODULE_USB = 1,
    FPMODULE_SERIAL = 2,
    FPMODULE_SERIAL_AUTO = 3,
    FPMODULE_SERIAL_LOADER = 4,
    FPMODULE_G742 = 5,
    FPMODULE_G742_LOADER_9600 = 6,
    FPMODULE_G742_LOADER = 7,
    FPMODULE_G742_LOADER_UPDATE = 8,
    FPMODULE_NOVAQ7_LOADER = 9,
    FPMODULE_NOVAQ7 = 10,
    FPMODULE_WBF_LOADER = 11,
    FPMODULE_DOWNLOAD = 12,
};

// The device index chosen in a dialogue, reused by every later opening; -1: none.
extern int64_t g_fpTestCtx;

COSAPI_RET isSerialModuleType(_FPMODULE_TYPE kind);
// Asks for the rate when the kind has no fixed one; 0 when the input has ended.
uint32_t getSerialModuleBaudrate(_FPMODULE_TYPE kind);
COSAPI_RET serialModuleType2COSType(_FPMODULE_TYPE kind, _COSAPI_COSTYPE* cosType);
COSAPI_RET convertCOSTypeByModuleType(_FPMODULE_TYPE kind, _COSAPI_ENUM_ELEMENT* element);

COSAPI_RET openFpModuleCore(_FPMODULE_TYPE kind, const _COSAPI_ENUM_ELEMENT* element, uint8_t noKey,
                            void** handle);
COSAPI_RET openFpModule(_FPMODULE_TYPE kind, void** handle, _COSAPI_COSTYPE* cosType, uint8_t noKey,
                        uint8_t chinese, const char* deviceName);

COSAPI_RET test_key_getdevinfo(_FPMODULE_TYPE kind);
COSAPI_RET test_key_get_fp_list(_FPMODULE_TYPE kind);
COSAPI_RET test_key_get_fp_list_ex(_FPMODULE_TYPE kind);
COSAPI_RET test_key_enroll_fp(_FPMODULE_TYPE kind);
COSAPI_RET test_key_enroll_FP(_FPMODULE_TYPE kind);
COSAPI_RET test_key_enroll_image_fp(_FPMODULE_TYPE kind);
COSAPI_RET test_key_enroll_import_fp_data(_FPMODULE_TYPE kind);
COSAPI_RET test_key_import_fp_data(_FPMODULE_TYPE kind);
COSAPI_RET test_key_verify_fp(_FPMODULE_TYPE kind);
COSAPI_RET test_key_verify_FP(_FPMODULE_TYPE kind);
COSAPI_RET test_key_delete_fp(_FPMODULE_TYPE kind);
COSAPI_RET test_key_delete_FP(_FPMODULE_TYPE kind);
COSAPI_RET test_key_delete_all_fp(_FPMODULE_TYPE kind);
COSAPI_RET test_key_delete_all_FP(_FPMODULE_TYPE kind);
COSAPI_RET test_key_compare_records(_FPMODULE_TYPE kind);
COSAPI_RET test_key_calibrate(_FPMODULE_TYPE kind);
COSAPI_RET test_key_abort(_FPMODULE_TYPE kind);
COSAPI_RET test_key_format_fp_device(_FPMODULE_TYPE kind);
COSAPI_RET test_key_import_commkey_fp(_FPMODULE_TYPE kind);
COSAPI_RET test_key_init_commkey_fp(_FPMODULE_TYPE kind);
COSAPI_RET test_key_test_sm2(_FPMODULE_TYPE kind);
COSAPI_RET test_key_test_sm4(_FPMODULE_TYPE kind);
COSAPI_RET test_key_test_valid(_FPMODULE_TYPE kind);
COSAPI_RET test_key_switch_baudrate(_FPMODULE_TYPE kind);
COSAPI_RET test_key_sensor_image_stuck(_FPMODULE_TYPE kind, unsigned char imageType, size_t width,
                                       size_t height, const char* directory);

}  // namespace trftools

#endif
