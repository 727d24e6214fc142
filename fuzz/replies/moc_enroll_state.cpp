// An enrolment on the polling match-on-chip families: the start's reply, the state
// requests (0xF1) with their touch statuses and, once the module reports the
// enrolment done, the data families' identity written into the data area (read
// first, then written back).
// Settings: family, record form (bit 0: data record), target slot, touches, state
// requests (1 to 16).
#include "COSAPI/api/FPAPI.h"
#include "fuzz/harness/ModuleRecords.h"
#include "fuzz/harness/ScriptedTarget.h"

namespace {

using namespace fuzzing;

void drive(Session& session) {
    FPAPI* found = openFingers(session, kPollingFamilies);
    if (found == nullptr) {
        return;
    }
    FPAPI& fingers = *found;
    _COSAPI_EnrollFPMessage message{};
    COSAPI_InitFPRecord_Index(&message.target, session.setting(2));
    message.count = session.setting(3);
    if (fingers.enrollFP(session.device(), session.context(), &message) != cosret::OK) {
        return;
    }
    const int requests = 1 + session.setting(4) % 16;
    for (int i = 0; i < requests; ++i) {
        RecordArray record(
            1, (session.setting(1) & 1) != 0 ? COSAPI_FPRECORD_DATA : COSAPI_FPRECORD_INDEX);
        if (!cosret::isInProgress(fingers.getEnrollFPState(session.device(), session.context(),
                                                           nullptr, record.get()))) {
            return;
        }
    }
}

void enrollByTouches(emu::ModuleEmulator& module) {
    touchAfter(module, 0x31, "thumb");
    touchAfter(module, 0xF1, "thumb");
}

std::vector<SeedCase> seeds() {
    return {
        {"slot_enrolled", {0, 0, 5, 3, 15}, {}, false, enrollByTouches},
        {"identity_stored", {1, 1, 5, 3, 15}, {}, false, enrollByTouches},
        {"identity_stored_after_signal", {2, 1, 7, 2, 15}, {}, false, enrollByTouches},
        {"waiting", {1, 1, 5, 3, 2}, {}, false, nullptr},
    };
}

}  // namespace

const fuzzing::ScriptedTarget fuzzing::kScriptedTarget{Framing::Module, 5, drive, seeds};
