/*
 * Checks one enumerated module on a thread of its own: opens it, tests that it is valid, sets a
 * channel key, has it sign a challenge and closes it. The outcome travels through the shared
 * record, whose state goes from CHECK_IDLE over CHECK_RUNNING to CHECK_DONE. The collecting side
 * may take an overdue record first, so a check can outlast its run and stores its outcome only
 * while that run goes on.
 */
#include <cstdio>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "tools/common/TestFPModule.h"
#include "tools/common/TestUtil.h"
#include "trftools_settings.h"

namespace trftools {

namespace {

constexpr uint32_t kSerialBaudRate = 57600;
constexpr unsigned int kInfoFlags =
    devinfo::SERIAL_NUMBER | devinfo::COS_VERSION | devinfo::FP_INDEX_END | devinfo::FP_START_INDEX;
constexpr size_t kChannelKeySize = 16;

constexpr uint8_t kDefaultChannelKey[kChannelKeySize] = {TRFTOOLS_DEFAULT_CHANNEL_KEY};

// Modules up to COS version 1 only know the default key; later ones get a fresh one.
COSAPI_RET setChannelKey(void* handle, const _COSAPI_DevInfo& info) {
    // Bytes 2 and 3 form a big-endian number: 0 and 1 give 1 and the default key, 1 and 0 give 256
    // and a fresh key.
    const unsigned version = info.pbCOSVersion[2] * 256u + info.pbCOSVersion[3];
    return version > 1 ? setFreshChannelKey(handle)
                       : COSAPI_SetCommCryptKey(handle, nullptr, kDefaultChannelKey,
                                                sizeof(kDefaultChannelKey));
}

// The maker's public key judges the module's signature.
COSAPI_RET proveGenuine(void* handle) {
    uint32_t verified = commutil::COMMUTIL_FAIL;
    const COSAPI_RET ret = signFreshChallenge(handle, &verified);
    return ret != cosret::OK ? ret : test_util_CommUtilRetConvert(verified);
}

COSAPI_RET checkOpened(void* handle) {
    COSAPI_RET ret = COSAPI_Test_CheckDeviceValid(handle, nullptr);
    if (ret != cosret::OK) {
        return ret;
    }
    _COSAPI_DevInfo info{};
    ret = COSAPI_GetDeviceInfo(handle, nullptr, kInfoFlags, &info);
    if (ret != cosret::OK) {
        return ret;
    }
    ret = setChannelKey(handle, info);
    return ret == cosret::OK ? proveGenuine(handle) : ret;
}

COSAPI_RET checkModule(const _COSAPI_ENUM_ELEMENT& element) {
    if (isFPModuleCOSType(element.nCOSType) != cosret::OK) {
        return cosret::NOT_SUPPORTED;
    }
    _cosDeviceContext context{};
    void* handle = nullptr;
    const COSAPI_RET opened = element.nCOSType == SERIAL_AUTO_FPMODULE
                                  ? openSerialDevice(&element, &context, &handle, kSerialBaudRate)
                                  : COSAPI_Connect(&element, &context, &handle);
    if (opened != cosret::OK) {
        return opened;
    }
    const COSAPI_RET ret = checkOpened(handle);
    COSAPI_DisConnect(handle, nullptr);
    return ret;
}

// A timed-out record is already collected; its late outcome changes nothing. After the
// run the record is gone.
void finish(uint64_t run, _check_param* record, COSAPI_RET outcome) {
    storeWhileCheckRunGoesOn(run, [record, outcome] {
        // The result goes in before the state, since the collector reads it once it sees
        // CHECK_DONE.
        record->result.store(outcome);
        // A record without an element never left CHECK_IDLE; if the state is already
        // CHECK_COLLECTED, the exchange fails and leaves it so.
        uint32_t from = record->element == nullptr ? CHECK_IDLE : CHECK_RUNNING;
        record->state.compare_exchange_strong(from, CHECK_DONE);
    });
}

}  // namespace

void* check_thread_func(void* arg) {
    const uint64_t run = currentCheckRun();
    auto* record = static_cast<_check_param*>(arg);
    if (record == nullptr) {
        return nullptr;
    }
    // Must come before CHECK_RUNNING: the collector measures the budget from this time, and a
    // start of 0 could count as a timeout at once.
    record->startTime.store(CommUtil_GetTickCount());
    if (record->element == nullptr) {
        finish(run, record, cosret::ARGUMENTBAD);
        return nullptr;
    }
    // Copied while the state is still CHECK_IDLE: the starter waits for that to change, so the run
    // and its elements still exist here.
    _COSAPI_ENUM_ELEMENT element = *record->element;
    element.szDevName[sizeof(element.szDevName) - 1] = '\0';
    const uint64_t t1 = CommUtil_GetTickCount();
    record->state.store(CHECK_RUNNING);
    const COSAPI_RET outcome = checkModule(element);
    std::printf("check %s finish, time = %ld, ret = %d\n", element.szDevName,
                static_cast<long>(CommUtil_GetTickCount() - t1), static_cast<int>(outcome));
    finish(run, record, outcome);
    return nullptr;
}

}  // namespace trftools
