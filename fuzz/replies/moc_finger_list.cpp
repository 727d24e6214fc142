// The finger list of the polling match-on-chip families: the slot table and, in data
// form, each slot's identity from the data area.
// Settings: family, room for records (0 asks for the count only), record form (bit 0:
// data records).
#include "COSAPI/api/FPAPI.h"
#include "fuzz/harness/ModuleRecords.h"
#include "fuzz/harness/ScriptedTarget.h"

namespace {

using namespace fuzzing;

void drive(Session& session) {
    FPAPI* fingers = openFingers(session, kPollingFamilies);
    if (fingers == nullptr) {
        return;
    }
    const int32_t form =
        (session.setting(2) & 1) != 0 ? COSAPI_FPRECORD_DATA : COSAPI_FPRECORD_INDEX;
    RecordArray records(session.setting(1), form);
    unsigned long count = records.size();
    fingers->getFPList(session.device(), session.context(), records.get(), &count);
}

std::vector<SeedCase> seeds() {
    return {
        {"count", {0, 0, 0}, {}, false, storeThreeFingers},
        {"index_records", {0, 8, 0}, {}, false, storeThreeFingers},
        {"data_records", {1, 8, 1}, {}, false, storeThreeFingers},
        {"data_records_after_signal", {2, 8, 1}, {}, false, storeThreeFingers},
        {"too_little_room", {1, 2, 1}, {}, false, storeThreeFingers},
        {"empty_module", {1, 8, 1}, {}, false, nullptr},
    };
}

}  // namespace

const fuzzing::ScriptedTarget fuzzing::kScriptedTarget{Framing::Module, 3, drive, seeds};
