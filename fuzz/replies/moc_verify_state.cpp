// A match on the polling match-on-chip families: the start's reply, then the state
// request (0xF1) with the matched slot and a second word; in data form the matched
// slot's identity comes from the data area.
// Settings: family, result form (bit 0: data record), list match (bit 1), first slot,
// slot count, state requests (1 to 4).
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
    const uint8_t first = session.setting(3);
    const uint8_t count = session.setting(4);
    RecordArray list(count, COSAPI_FPRECORD_INDEX);
    _COSAPI_VerifyFPMessage message{};
    message.count = count;
    if ((session.setting(1) & 2) != 0) {
        message.mode = COSAPI_VERIFY_LIST;
        for (unsigned long i = 0; i < list.size(); ++i) {
            COSAPI_InitFPRecord_Index(&list.get()[i], (first + i) & 0xFF);
        }
        message.list = list.get();
    } else {
        message.mode = COSAPI_VERIFY_RANGE;
        COSAPI_InitFPRecord_Index(&message.start, first);
    }
    if (fingers.verifyFP(session.device(), session.context(), &message) != cosret::OK) {
        return;
    }
    const int requests = 1 + session.setting(5) % 4;
    for (int i = 0; i < requests; ++i) {
        _COSAPI_VerifyFPResult outcome{};
        outcome.record.type =
            (session.setting(1) & 1) != 0 ? COSAPI_FPRECORD_DATA : COSAPI_FPRECORD_INDEX;
        unsigned long results = 0;
        fingers.getVerifyFPState(session.device(), session.context(), nullptr, &outcome, &results);
        COSAPI_FreeFPRecord(&outcome.record);
    }
}

void matchIndexFinger(emu::ModuleEmulator& module) {
    storeThreeFingers(module);
    touchAfter(module, 0x32, "index");
    touchAfter(module, 0x33, "index");
}

void matchUnknownFinger(emu::ModuleEmulator& module) {
    storeThreeFingers(module);
    touchAfter(module, 0x32, "ring");
}

std::vector<SeedCase> seeds() {
    return {
        {"range_match", {0, 0, 0, 0, 10, 1}, {}, false, matchIndexFinger},
        {"list_match", {0, 2, 0, 0, 10, 1}, {}, false, matchIndexFinger},
        {"data_result", {1, 1, 0, 0, 10, 1}, {}, false, matchIndexFinger},
        {"data_result_after_signal", {2, 1, 0, 0, 10, 1}, {}, false, matchIndexFinger},
        {"no_match", {0, 0, 0, 0, 10, 2}, {}, false, matchUnknownFinger},
        {"waiting", {1, 1, 0, 0, 10, 3}, {}, false, storeThreeFingers},
    };
}

}  // namespace

const fuzzing::ScriptedTarget fuzzing::kScriptedTarget{Framing::Module, 6, drive, seeds};
