#ifndef TOOLS_COMMON_TESTFPMODULEMENUS_H
#define TOOLS_COMMON_TESTFPMODULEMENUS_H

#include "COSAPI/COSAPI.h"
#include "tools/common/TestUtil.h"

// Operator menus in front of the single-operation module tests, one per module kind.
// Each returns 0 when the operator chooses 0 and kInputEnded when standard input ends.
namespace trftools {

COSAPI_RET test_usb_fp_module();
COSAPI_RET test_serial_fp_module();
COSAPI_RET test_serial_fp_module_ex(const _testContext* context);
COSAPI_RET test_g742_fp_module_ex(const _testContext* context);
COSAPI_RET test_usb_fp_module_ex(const _testContext* context);
COSAPI_RET test_serial_fp_module_simple(const _testContext* context);
COSAPI_RET test_usb_fp_module_simple(const _testContext* context);
// Calibrate, enrol, verify and delete on one serial module after another, until
// standard input ends (kInputEnded).
COSAPI_RET test_serial_fp_auto();

}  // namespace trftools

#endif
