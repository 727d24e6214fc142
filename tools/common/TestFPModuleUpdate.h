#ifndef TOOLS_COMMON_TESTFPMODULEUPDATE_H
#define TOOLS_COMMON_TESTFPMODULEUPDATE_H

#include <cstddef>
#include <cstdint>

#include "COSAPI/COSAPI.h"
#include "tools/common/TestFPModuleKey.h"
#include "tools/common/TestUtil.h"

// New firmware for a module through its loader, and the record of how far a firmware
// replacement has come, kept in a file so that it survives restarts of the tool and of
// the module. `directory` is the program's directory with its '/'.
namespace trftools {

// Steps of a firmware replacement, in the order they run.
enum : uint32_t {
    STAGE_CLEAR_FIRMWARE = 0,
    STAGE_DOWNLOAD_FIRMWARE = 1,
    STAGE_RESET_FIRMWARE = 2,
};

constexpr size_t kStagePathSize = 259;

// The stage file's record, 264 bytes: the stage as 32-bit little-endian, a flag byte,
// then the serial device path, NUL-terminated.
struct _updateContext {
    uint32_t stage;
    uint8_t flag;
    char path[kStagePathSize];
};
static_assert(sizeof(_updateContext) == 264, "the stage file holds one 264-byte record");

const char* getStageString(uint32_t stage);
// Reads the record; without a stage file a default record (stage 0) is written first.
COSAPI_RET test_g742_get_stage(_updateContext* record, const char* directory);
COSAPI_RET test_g742_set_stage(const _updateContext* record, const char* directory);

// Progress of the firmware transfers on the console.
void test_key_update_callback(void* context, unsigned long progress);
void test_key_download_cos_callback(void* context, unsigned long progress);

// Firmware through the loader that belongs to a module kind; the module's serial number
// is kept in "fpcos/sn" while its firmware is cleared, and written back afterwards.
COSAPI_RET test_key_to_loader(_FPMODULE_TYPE kind);
COSAPI_RET test_key_update_cos(_FPMODULE_TYPE kind, const char* directory);
COSAPI_RET test_key_clear_cos(_FPMODULE_TYPE kind, const char* directory);
COSAPI_RET test_key_download_cos(_FPMODULE_TYPE kind, const char* directory);
COSAPI_RET test_key_write_sn(_FPMODULE_TYPE kind, const char* directory);

// Runs the step the stage file names, after the operator agrees, and moves the stage
// on when it succeeds; declined, offers the steps in a menu, where each choice moves the
// stage on whatever its step returned.
COSAPI_RET test_g742_fp_module_download(const _testContext* context);
// The update of the G742 module at the stage file's port, retried up to ten times.
COSAPI_RET test_g742_fp_module_update(const _testContext* context);
// The update of a G742 module over and over, one round per Enter, until input ends.
COSAPI_RET test_g742_fp_module_update_loop(const _testContext* context);
// Menus: a G742 module's information and images; a G517 module's loader update.
COSAPI_RET test_g742_fp_get_image(const _testContext* context);
COSAPI_RET test_g517_fp_module_update(const _testContext* context);

// Files of the firmware procedures. `path` receives directory + name, within the
// procedures' 256 bytes.
constexpr size_t kProcedurePathSize = 256;
COSAPI_RET procedurePath(const char* directory, const char* name, char (&path)[kProcedurePathSize]);

}  // namespace trftools

#endif
