// The identities the data families keep in the module's data area (0xA6 read, 0xA5
// write): 64 bytes per slot with a slot number and a length of their own, read for a
// set of slots, written back around new ones, and compared between records.
// Settings: family, operation (0 read, 1 write, 2 compare), three slots.
#include "COSAPI/fpmodule/FPAPI_WBFMOCDataFPModule.h"
#include "fuzz/harness/ModuleRecords.h"
#include "fuzz/harness/ScriptedTarget.h"

namespace {

using namespace fuzzing;

void drive(Session& session) {
    auto* fingers = openFingers<FPAPI_WBFMOCDataFPModule>(session, kDataFamilies);
    if (fingers == nullptr) {
        return;
    }
    void* dev = session.device();
    const _cosDeviceContext* ctx = session.context();
    std::vector<uint64_t> slots{session.setting(2), session.setting(3), session.setting(4)};
    switch (session.setting(1) % 3) {
        case 0: {
            std::vector<_UUIDRecord> records;
            fingers->readUUIDRecords(dev, ctx, slots, records);
            break;
        }
        case 1: {
            std::vector<_UUIDRecord> records(slots.size());
            for (size_t i = 0; i < slots.size(); ++i) {
                records[i].slot = static_cast<uint16_t>(slots[i]);
                records[i].uuidLength = FPAPI_WBFMOCDataFPModule::kUuidSize;
            }
            fingers->writeUUIDRecords(dev, ctx, records);
            break;
        }
        default: {
            _COSAPI_FPRecord a;
            _COSAPI_FPRecord b;
            COSAPI_InitFPRecord_Index(&a, session.setting(2));
            COSAPI_InitFPRecord_Index(&b, session.setting(3));
            fingers->isFPRecordsEqual(dev, ctx, &a, &b);
            break;
        }
    }
}

std::vector<SeedCase> seeds() {
    return {
        {"read", {0, 0, 0, 3, 9}, {}, false, storeThreeFingers},
        {"write", {0, 1, 2, 3, 4}, {}, false, storeThreeFingers},
        {"compare", {1, 2, 0, 3, 0}, {}, false, storeThreeFingers},
        {"no_data_area",
         {0, 0, 0, 3, 9},
         {},
         false,
         [](emu::ModuleEmulator& module) { module.fingers().setDataArea(false); }},
    };
}

}  // namespace

const fuzzing::ScriptedTarget fuzzing::kScriptedTarget{Framing::Module, 5, drive, seeds};
