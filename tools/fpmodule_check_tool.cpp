// Checks every attached fingerprint module at once and prints OK or FAIL.
#include <cstdio>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "tools/common/TestFPModule.h"

int main() {
    const uint64_t t0 = CommUtil_GetTickCount();
    const COSAPI_RET ret = trftools::enumFPModule_multiThread();
    std::printf("comsume time: %ld\n", static_cast<long>(CommUtil_GetTickCount() - t0));
    std::printf("%s\n", ret == cosret::OK ? "OK" : "FAIL");
    // A check that waits on a silent module ends with the process; its verdict must reach
    // a pipe all the same.
    std::fflush(stdout);
    // A shell sees the low eight bits; a failure must never read as success there.
    return ret == cosret::OK ? 0 : ((ret & 0xFF) != 0 ? static_cast<int>(ret & 0xFF) : 1);
}
