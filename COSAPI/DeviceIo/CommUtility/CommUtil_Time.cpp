#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"

using namespace commutil;

extern "C" CommUtilRetCode CommUtil_Sleep(uint32_t milliseconds) {
    // The sleep is given in microseconds, which must fit 32 bits.
    usleep(static_cast<uint32_t>(milliseconds * 1000ULL));
    return COMMUTIL_OK;
}

extern "C" uint64_t CommUtil_GetTickCount(void) {
    struct timeval now {};
    gettimeofday(&now, nullptr);
    return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_usec) / 1000;
}

extern "C" long CommUtil_GetTID(void) {
    return syscall(SYS_gettid);
}

extern "C" long CommUtil_GetPID(void) {
    return getpid();
}

extern "C" CommUtilRetCode CommUtil_Inner_EntryStub(const void* a, const void* b, ...) {
    return a != nullptr && b != nullptr ? COMMUTIL_OK : COMMUTIL_ARGUMENTBAD;
}

extern "C" CommUtilRetCode CommUtil_Inner_ExitStub(const void* a, const void* b, ...) {
    return a != nullptr && b != nullptr ? COMMUTIL_OK : COMMUTIL_ARGUMENTBAD;
}
