#include <cstdio>
#include <vector>

#include "tools/common/TestFPModuleReplies.h"
#include "tools/common/TestMOHModule.h"
#include "tools/common/TestMOHModuleSupport.h"
#include "tools/common/TestUtil.h"

// Commands repeated many times to see that the link to the module holds.
namespace trftools {

namespace {

constexpr unsigned long kReplyRoom = 1024;
constexpr size_t kMaxPressureLoops = 100000;
constexpr size_t kMaxListLoops = 100000000;

// The operator acknowledges a failure; false once standard input has ended.
bool waitForOperator() {
    std::fflush(stdout);
    return std::getchar() != EOF;
}

// False when the loop must end because nobody can acknowledge the failure.
bool sendRaw(void* handle, const std::vector<uint8_t>& command, size_t loop) {
    unsigned char reply[kReplyRoom];
    unsigned long length = sizeof(reply);
    const COSAPI_RET ret =
        COSAPI_SendCommand(handle, nullptr, command.data(), command.size(), reply, &length);
    if (ret != cosret::OK) {
        std::printf("[%05zd]error: %s, press enter to continue...", loop, getReturnString(ret));
        return waitForOperator();
    }
    std::printf("[%05zd]return data: ", loop);
    print_buf(reply, length < sizeof(reply) ? length : sizeof(reply));
    std::printf("\n");
    return true;
}

// Opens the module, asks how often and runs `once(loop)` that often; `once` answers
// false when the operator can no longer acknowledge a failure.
template <typename Once>
COSAPI_RET repeat(const _COSAPI_COSTYPE* types, uint64_t count, size_t maximum, Once once) {
    moh::Connection module;
    COSAPI_RET ret = module.openFirstOf(types, count);
    size_t loops = 0;
    if (ret == cosret::OK) {
        ret = inputSize("loop count", 1, maximum, &loops);
    }
    for (size_t j = 0; ret == cosret::OK && j < loops; ++j) {
        if (!once(module.handle(), j)) {
            ret = kInputEnded;
        }
    }
    return ret;
}

bool listOnce(void* handle, size_t loop) {
    unsigned long records = 0;
    const COSAPI_RET listed = COSAPI_GetFPList(handle, nullptr, nullptr, &records);
    if (listed == cosret::OK) {
        std::printf("\r[%09zd]loop OK\n", loop);
        return true;
    }
    std::printf("\r[%09zd]error: %s, press enter to continue...", loop, getReturnString(listed));
    return waitForOperator();
}

}  // namespace

COSAPI_RET test_moh_communicate_pressure(const _COSAPI_COSTYPE* types, uint64_t count) {
    const std::vector<uint8_t> readIdentity = line::packet(line::kReadSerialCommand, {});
    const std::vector<uint8_t> readChannelIv = line::packet(line::kReadChannelIvCommand, {});
    return repeat(types, count, kMaxPressureLoops, [&](void* handle, size_t loop) {
        return sendRaw(handle, readIdentity, loop) && sendRaw(handle, readChannelIv, loop);
    });
}

COSAPI_RET test_moh_get_list_loop(const _COSAPI_COSTYPE* types, uint64_t count) {
    return repeat(types, count, kMaxListLoops, listOnce);
}

}  // namespace trftools
