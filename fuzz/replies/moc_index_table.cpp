// The slot table of the match-on-chip modules (0x1F, and the boot form 0x1E): one bit
// per slot, as many bytes as the module sends.
// Settings: family, room for records (0 asks for the count only), boot form (bit 0).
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
    RecordArray records(session.setting(1), COSAPI_FPRECORD_INDEX);
    unsigned long count = records.size();
    if ((session.setting(2) & 1) != 0) {
        fingers->getFPListBios(session.device(), session.context(), records.get(), &count);
    } else {
        fingers->readIndexTable(session.device(), session.context(), 0, records.get(), &count);
    }
}

std::vector<SeedCase> seeds() {
    return {
        {"count", {0, 0, 0}, {}, false, storeThreeFingers},
        {"records", {0, 16, 0}, {}, false, storeThreeFingers},
        {"boot_form", {0, 16, 1}, {}, false, storeThreeFingers},
        {"too_little_room", {1, 1, 0}, {}, false, storeThreeFingers},
        // A table of 64 full bytes: more slots than any module has.
        {"full_table", {0, 255, 0}, {moduleReply(0, Bytes(64, 0xFF))}, false, nullptr},
    };
}

}  // namespace

const fuzzing::ScriptedTarget fuzzing::kScriptedTarget{Framing::Module, 3, drive, seeds};
