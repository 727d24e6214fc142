// The match-on-chip module's system parameters (0xA1 read as a 38-byte block) and
// the replies of the commands that carry only a status: calibration, abort, delete.
// Settings: family, which command (0 parameters, 1 calibrate, 2 abort, 3 delete one,
// 4 delete all), slot to delete.
#include "COSAPI/fpmodule/FPAPI_WBFMOCFPModule.h"
#include "fuzz/harness/ModuleRecords.h"
#include "fuzz/harness/ScriptedTarget.h"

namespace {

using namespace fuzzing;

void drive(Session& session) {
    auto* fingers = openFingers<FPAPI_WBFMOCFPModule>(session, kPollingFamilies);
    if (fingers == nullptr) {
        return;
    }
    void* dev = session.device();
    const _cosDeviceContext* ctx = session.context();
    switch (session.setting(1) % 5) {
        case 0: {
            _AutoModuleSysParam param{};
            fingers->readSysPara(dev, ctx, &param);
            break;
        }
        case 1:
            fingers->calibrateFP(dev, ctx);
            break;
        case 2:
            fingers->abortFP(dev, ctx);
            break;
        case 3: {
            _COSAPI_FPRecord record;
            COSAPI_InitFPRecord_Index(&record, session.setting(2));
            fingers->deleteFP(dev, ctx, &record, 1);
            break;
        }
        default:
            fingers->deleteFP(dev, ctx, nullptr, 0);
            break;
    }
}

std::vector<SeedCase> seeds() {
    return {
        {"parameters", {0, 0}, {}, false, nullptr},
        {"calibrate", {0, 1}, {}, false, nullptr},
        {"abort", {0, 2}, {}, false, nullptr},
        {"delete_one", {1, 3, 3}, {}, false, storeThreeFingers},
        {"delete_all", {0, 4}, {}, false, storeThreeFingers},
    };
}

}  // namespace

const fuzzing::ScriptedTarget fuzzing::kScriptedTarget{Framing::Module, 3, drive, seeds};
