#ifndef TOOLS_COMMON_TESTFIRMWARELOG_H
#define TOOLS_COMMON_TESTFIRMWARELOG_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "COSAPI/COSAPI.h"
#include "tools/common/TestFPModuleKeySupport.h"

// The module's firmware log, read out in blocks or cleared, through raw module packets:
// what the log procedures of the USB modules and of the host-matching modules share.
namespace trftools::fwlog {

// The first module of one of `types`; says so when none opens.
COSAPI_RET openModule(key::KeyModule* module, const _COSAPI_COSTYPE* types, size_t count);

// Clears the log by writing the serial number back exactly as the module gave it. A
// refusal by the module, or a reply too short to hold the number, is the status.
COSAPI_RET clear(const _COSAPI_COSTYPE* types, size_t count);

// Appends the blocks of the log until the last one or the first failure, whose status
// it returns.
COSAPI_RET readLog(void* handle, std::vector<uint8_t>* log);

}  // namespace trftools::fwlog

#endif
