#ifndef TOOLS_COMMON_TESTFPMODULEQC_H
#define TOOLS_COMMON_TESTFPMODULEQC_H

#include <atomic>
#include <cstdint>

#include "COSAPI/COSAPI.h"
#include "tools/common/TestUtil.h"

// The checks of modules on a production line: each opens one module, sees that it
// starts, reads its version and has the operator touch the sensor in time; others
// calibrate, record the version in a result file, take images, or read and clear the
// module's firmware log.
namespace trftools {

// Shared by the inspector and the touch thread: the inspector sets `stop`, the thread
// stores `result` and then sets `done`.
struct TouchRecord {
    void* handle = nullptr;
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    std::atomic<COSAPI_RET> result{cosret::UNKOWN};
};

// Thread body; `record` is a TouchRecord.
void* getImageThread(void* record);

// How a touch check ended.
enum class TouchVerdict { PASS, TIMEOUT, OFF_CENTRE, ERROR };
struct TouchOutcome {
    TouchVerdict verdict;
    COSAPI_RET status;  // the thread's result; DEV_TIMEOUT when time ran out
};
constexpr uint64_t kTouchBudgetMs = 10000;
// Asks for a touch within `budgetMs` and judges it; the thread has ended on return.
TouchOutcome runTouchCheck(void* handle, uint64_t budgetMs);

COSAPI_RET test_g742_fp_calibrate();
COSAPI_RET test_g742_fp_iqc_loop(const _testContext* context);
COSAPI_RET test_g742_fp_get_version(const _testContext* context);
COSAPI_RET test_g744_fp_oqc_loop(const _testContext* context);
COSAPI_RET test_g744_fp_get_image(const _testContext* context);
COSAPI_RET test_xqz_fp_iqc(const _testContext* context);
COSAPI_RET test_4173_fp_iqc_loop(const _testContext* context);
COSAPI_RET test_gavrin_fp_iqc(const _testContext* context);
COSAPI_RET test_fpmodule_exists(const _testContext* context);
COSAPI_RET test_fpmodule_clear_firmware_log();
COSAPI_RET test_fpmodule_export_firmware_log(const _testContext* context);

}  // namespace trftools

#endif
