// The capture commands of the modules that only capture: frames of any length read by
// the host-matching module's enrolment and verification states (normalised, logged and
// handed to the algorithm only when a whole frame came), captured frames and sensor
// images into buffers of any room, and the sensor parameters.
// Settings: family, operation, number of state calls, buffer (0 none, 1 small, else large).
#include "COSAPI/fpmodule/FPAPI_WBFMOHG3FPModule.h"
#include "emulator/module/FingerprintFamily.h"
#include "emulator/module/ModuleEmulator.h"
#include "fuzz/harness/ModuleRecords.h"
#include "fuzz/harness/ScriptedTarget.h"
#include "fuzz/harness/TempDirectory.h"

namespace {

using namespace fuzzing;

constexpr unsigned long kSmallBuffer = 64;
constexpr unsigned long kLargeBuffer = 0x10000;
constexpr unsigned kMaxStateCalls = 20;

const std::vector<_COSAPI_COSTYPE> kCaptureFamilies = {USB_MOH_TR560, USB_MOH_COMMON_96,
                                                       USB_MOH_COMMON_160};

// The host-matching object over the session's transport, its files in the scratch
// directory rather than the fixed paths.
std::unique_ptr<FPAPI_WBFMOHG3FPModule> hostMatching(Session& session) {
    COSInstance* instance = session.open(USB_MOH_TR560);
    if (instance == nullptr || scratchDirectory().empty()) {
        return nullptr;
    }
    MOHStorageRoots roots;
    roots.templates = scratchDirectory() + "/templates/";
    roots.images = scratchDirectory() + "/images/";
    roots.algorithm = scratchDirectory() + "/alg/";
    return std::make_unique<FPAPI_WBFMOHG3FPModule>(Session::transportOf(instance), "RA520", 19, 16,
                                                    64, 80, 0, 0, 57, 46, 1, 1, 0, roots);
}

void runStates(Session& session, bool enroll) {
    std::unique_ptr<FPAPI_WBFMOHG3FPModule> api = hostMatching(session);
    if (!api) {
        return;
    }
    _COSAPI_EnrollFPMessage enrolment{};
    COSAPI_InitFPRecord_Index(&enrolment.target, 0);
    _COSAPI_VerifyFPMessage verification{};
    verification.mode = COSAPI_VERIFY_RANGE;
    COSAPI_InitFPRecord_Index(&verification.start, 0);
    verification.count = 1;
    const COSAPI_RET started =
        enroll ? api->enrollFP(session.device(), session.context(), &enrolment)
               : api->verifyFP(session.device(), session.context(), &verification);
    if (started != cosret::OK) {
        return;
    }
    const unsigned calls = 1 + session.setting(2) % kMaxStateCalls;
    for (unsigned i = 0; i < calls && session.repliesLeft(); ++i) {
        _COSAPI_VerifyFPResult result{};
        unsigned long count = 1;
        if (enroll) {
            api->getEnrollFPState(session.device(), session.context(), nullptr, &result.record);
        } else {
            api->getVerifyFPState(session.device(), session.context(), nullptr, &result, &count);
        }
        COSAPI_FreeFPRecord(&result.record);
    }
}

void drive(Session& session) {
    const uint8_t operation = session.setting(1) % 5;
    if (operation < 2) {
        runStates(session, operation == 0);
        return;
    }
    WBFCaptureFPModule* capture = openFingers<WBFCaptureFPModule>(session, kCaptureFamilies);
    if (capture == nullptr) {
        return;
    }
    const uint8_t buffer = session.setting(3) % 3;
    Bytes out(buffer == 0 ? 0 : buffer == 1 ? kSmallBuffer : kLargeBuffer);
    unsigned long length = out.size();
    unsigned char* room = out.empty() ? nullptr : out.data();
    if (operation == 2) {
        capture->captureFrame(session.device(), session.context(), session.setting(2), room,
                              &length);
    } else if (operation == 3) {
        capture->getSensorImage(session.device(), session.context(), 4, room, &length);
    } else {
        _COSAPI_FPSensorParam param{};
        capture->getFPSensorParam(session.device(), session.context(), &param);
    }
}

void fingerOnSensor(emu::ModuleEmulator& module) {
    module.fingers().touch("thumb");
}

std::vector<SeedCase> seeds() {
    return {
        {"enrol_one_frame", {0, 0, 1, 2}, {}, false, fingerOnSensor},
        {"enrol_waiting", {0, 0, 3, 2}, {}, false, nullptr},
        {"verify_frame", {0, 1, 2, 2}, {}, false, fingerOnSensor},
        {"capture_frame", {1, 2, 0, 2}, {}, false, fingerOnSensor},
        {"frame_small_buffer", {2, 3, 0, 1}, {}, false, fingerOnSensor},
        {"sensor_params", {0, 4, 0, 0}, {}, false, nullptr},
    };
}

}  // namespace

const fuzzing::ScriptedTarget fuzzing::kScriptedTarget{Framing::Module, 4, drive, seeds};
