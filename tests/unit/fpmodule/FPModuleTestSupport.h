#ifndef TESTS_UNIT_FPMODULE_FPMODULETESTSUPPORT_H
#define TESTS_UNIT_FPMODULE_FPMODULETESTSUPPORT_H

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "COSAPI/COSAPI_Records.h"
#include "COSAPI/COSFeature_FPModule.h"
#include "emulator/module/FingerprintFamily.h"
#include "tests/unit/transport/TransportTestSupport.h"

namespace fptest {

using Bytes = std::vector<uint8_t>;

// The feature record of a product-line-1 module at firmware level 16.
inline COSAPI_RET setProductLine1Features(COSFeature_FPModule& feature) {
    const unsigned char version[4] = {1, 0, 0, 16};
    unsigned char info[16];
    std::memset(info, '9', sizeof(info));
    info[6] = '2';
    return feature.setFeatures(USB_MOC_TR560, version, 4, info, 16);
}

// A match-on-chip module on the emulated bus, its transport with the feature record
// of a product-line-1 module at firmware level 16, and a log of chosen commands.
class MOCTest : public transporttest::ModuleTest {
  protected:
    void SetUp() override {
        transporttest::ModuleTest::SetUp();
        ASSERT_EQ(setProductLine1Features(feature), cosret::OK);
        transport.m_feature = &feature;
    }

    emu::FingerprintFamily& fingers() { return module->fingers(); }

    // From now on the data of every `command` is logged; the module still handles it.
    void watch(uint8_t command) {
        emu::ModuleCore::Handler inner = module->core().handler(command);
        module->core().setHandler(command, [this, command, inner](const Bytes& data) {
            {
                std::lock_guard<std::mutex> lock(m_logMutex);
                m_log[command].push_back(data);
            }
            return inner(data);
        });
    }
    std::vector<Bytes> sent(uint8_t command) {
        std::lock_guard<std::mutex> lock(m_logMutex);
        return m_log[command];
    }
    // The module answers `command` with `status` and `data`, whatever it receives.
    void answer(uint8_t command, uint8_t status, Bytes data = {}) {
        module->core().setHandler(command, [status, data](const Bytes&) {
            return emu::CommandResult::answer(status, data);
        });
    }

    BaseAPIEx_WBFKey transport;
    COSFeature_FPModule feature;

  private:
    std::mutex m_logMutex;
    std::map<uint8_t, std::vector<Bytes>> m_log;
};

inline _COSAPI_EnrollFPMessage enrollMessage(uint64_t slot, uint64_t count) {
    _COSAPI_EnrollFPMessage message{};
    COSAPI_InitFPRecord_Index(&message.target, static_cast<unsigned long>(slot));
    message.count = count;
    return message;
}

inline _COSAPI_VerifyFPMessage rangeMessage(uint64_t start, uint64_t count) {
    _COSAPI_VerifyFPMessage message{};
    message.mode = COSAPI_VERIFY_RANGE;
    COSAPI_InitFPRecord_Index(&message.start, static_cast<unsigned long>(start));
    message.count = count;
    return message;
}

inline _COSAPI_FPRecord indexRecord(uint64_t slot) {
    _COSAPI_FPRecord record{};
    COSAPI_InitFPRecord_Index(&record, static_cast<unsigned long>(slot));
    return record;
}

// Calls `call` until it answers something other than `pending`, for at most a few
// seconds; returns the last answer.
inline COSAPI_RET waitBeyond(COSAPI_RET pending, const std::function<COSAPI_RET()>& call) {
    COSAPI_RET ret = call();
    for (int i = 0; i < 600 && ret == pending; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ret = call();
    }
    return ret;
}

}  // namespace fptest

#endif
