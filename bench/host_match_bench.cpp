/*
 * Runs a fingerprint driver against an emulated module in one process and measures how long the
 * host takes to reach a verdict once the image has been read. HostMatchRig connects the two, hooks
 * the module's image command to note the time of its answer, and enrols the fingers. The benchmark
 * then asks the rig for one verification per iteration and reports the returned seconds as the
 * iteration's time.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "emulator/module/FingerprintFamily.h"
#include "emulator/module/ModuleEmulator.h"
#include "unit/fpmodule/HostMatchTestSupport.h"
#include "unit/transport/TransportTestSupport.h"

// A verification on a host-matching module: from the module's answer carrying the
// captured frame to the verdict, that is the frame's normalisation and log, extraction
// and matching against the templates of ten enrolled fingers, on one core.
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFingers = 10;
constexpr uint8_t kCmdReadImage = 0x21;

std::string fingerName(int f) {
    return "finger-" + std::to_string(f);
}

class HostMatchRig {
  public:
    HostMatchRig() : m_ctx(transporttest::timeoutContext(2000)) {
        // The bus is reached through a shared instance, so it is emptied before this rig's module
        // is created and connected.
        usbemu::EmulatedBus::instance().unplugAll();
        m_module = std::make_unique<emu::ModuleEmulator>();
        m_device = transporttest::connectOnlyDevice();
        m_api = m_files.moduleApi(&m_transport);
        // The existing handler is kept so that the replacement can call it and still return its
        // result.
        emu::ModuleCore::Handler read = m_module->core().handler(kCmdReadImage);
        m_module->core().setHandler(kCmdReadImage, [this, read](const emu::Bytes& data) {
            emu::CommandResult result = read(data);
            // Stamped after the read returns, which leaves the emulated capture itself out of the
            // measured time. Enrolment sets it as well, but a verification's own read overwrites
            // that value.
            m_answered = Clock::now();
            return result;
        });
        for (int f = 0; f < kFingers; ++f) {
            // After one failure m_ready stays false and the && skips the remaining enrolments.
            m_ready = m_ready && enrol(static_cast<uint64_t>(f), fingerName(f));
        }
    }
    // The API object goes first, then the connection, and the module only after that, so the
    // device is closed while its module still exists.
    ~HostMatchRig() {
        m_api.reset();
        if (m_device != nullptr) {
            DeviceIo_DisConnect_Ex(m_device, nullptr);
        }
        m_module.reset();
        usbemu::EmulatedBus::instance().unplugAll();
    }
    // The handler holds this, and moduleApi was given the address of m_transport, so a copy would
    // still refer to the original rig.
    HostMatchRig(const HostMatchRig&) = delete;
    HostMatchRig& operator=(const HostMatchRig&) = delete;

    bool ready() const { return m_ready && m_device != nullptr; }

    // One verification of `finger` against every slot; the seconds from the module's
    // answer to the verdict, negative when the finger did not match.
    double verifyOnce(const std::string& finger) {
        // The records name indexes 0 to 9, the slots that the constructor enrolled.
        _COSAPI_FPRecord slots[kFingers];
        for (int f = 0; f < kFingers; ++f) {
            COSAPI_InitFPRecord_Index(&slots[f], static_cast<unsigned long>(f));
        }
        _COSAPI_VerifyFPMessage message{};
        message.mode = COSAPI_VERIFY_LIST;
        message.list = slots;
        message.count = kFingers;
        _COSAPI_VerifyFPResult results[kFingers] = {};
        unsigned long count = kFingers;
        // Before any touch the first state query must answer DEV_WAITING; a different answer gives
        // -1 and no time is taken.
        if (m_api->verifyFP(m_device, &m_ctx, &message) != cosret::OK ||
            m_api->getVerifyFPState(m_device, &m_ctx, nullptr, results, &count) !=
                cosret::DEV_WAITING) {
            return -1;
        }
        m_module->fingers().touch(finger);
        const COSAPI_RET verdict =
            m_api->getVerifyFPState(m_device, &m_ctx, nullptr, results, &count);
        // Read before the finger is lifted and the verdict checked, so neither adds to the result.
        const Clock::time_point end = Clock::now();
        m_module->fingers().lift();
        if (verdict != cosret::OK) {
            return -1;
        }
        return std::chrono::duration<double>(end - m_answered).count();
    }

  private:
    // Enrols one finger into the given slot by touching repeatedly until the driver reports OK. A
    // good or redundant touch continues the loop, another code ends it with false, and so does
    // running through 40 touches without an OK.
    bool enrol(uint64_t slot, const std::string& finger) {
        _COSAPI_EnrollFPMessage message{};
        COSAPI_InitFPRecord_Index(&message.target, static_cast<unsigned long>(slot));
        if (m_api->enrollFP(m_device, &m_ctx, &message) != cosret::OK) {
            return false;
        }
        // A starting value other than OK, so that the loop is entered.
        COSAPI_RET ret = cosret::DEV_FP_GOOD_FINGER;
        for (int i = 0; i < 40 && ret != cosret::OK; ++i) {
            m_module->fingers().touch(finger);
            ret = m_api->getEnrollFPState(m_device, &m_ctx, nullptr, nullptr);
            if (ret != cosret::OK && ret != cosret::DEV_FP_GOOD_FINGER &&
                ret != cosret::DEV_FP_REDUNDANT) {
                return false;
            }
        }
        m_module->fingers().lift();
        return ret == cosret::OK;
    }

    std::unique_ptr<emu::ModuleEmulator> m_module;
    DeviceIoHandle* m_device = nullptr;
    BaseAPIEx_WBFKey m_transport;
    fptest::HostMatchFiles m_files;
    std::unique_ptr<FPAPI_WBFMOHG3FPModule> m_api;
    _cosDeviceContext m_ctx;
    Clock::time_point m_answered;
    bool m_ready = true;
};

void BM_HostMatchVerdictAfterCapture(benchmark::State& state) {
    // Static, so the ten enrolments happen once, on the first call, and the later repetitions
    // reuse the rig.
    static HostMatchRig rig;
    if (!rig.ready()) {
        state.SkipWithError("the ten fingers could not be enrolled");
        return;
    }
    int touch = 0;
    for (auto _ : state) {
        const double seconds = rig.verifyOnce(fingerName(touch++ % kFingers));
        // A negative value marks a failed verification and must not reach SetIterationTime as a
        // duration.
        if (seconds < 0) {
            state.SkipWithError("an enrolled finger did not match");
            break;
        }
        state.SetIterationTime(seconds);
    }
}
// Manual time is needed because the loop body also covers starting the verification, touching and
// lifting. With one iteration per repetition, each of the 50 samples is a single verification, and
// only their aggregates are printed.
BENCHMARK(BM_HostMatchVerdictAfterCapture)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(50)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace
