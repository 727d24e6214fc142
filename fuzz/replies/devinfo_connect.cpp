// The connection set-up of the match-on-chip families: a stale reply drained, the
// module's identity read into the feature table (version field and identification
// decide the capabilities), the channel IV stored; then the product id, which comes
// from the module or the table as the features say.
// Settings: family.
#include "COSAPI/api/DevAPI.h"
#include "fuzz/harness/ModuleRecords.h"
#include "fuzz/harness/ScriptedTarget.h"

namespace {

using namespace fuzzing;

const std::vector<_COSAPI_COSTYPE> kFamilies = {USB_MOC_TR560, USB_MOC_DATA_TR560,
                                                USB_MOC_DATA_INTER_TR560, USB_MOC_ADV};

void drive(Session& session) {
    // The features come from the module here, not from the session.
    COSInstance* instance = session.open(session.pick(0, kFamilies), false);
    if (instance == nullptr || instance->m_devAPI == nullptr) {
        return;
    }
    const unsigned char name[] = "scripted";
    if (instance->m_devAPI->initdevice(session.device(), session.context(), name, sizeof(name)) !=
        cosret::OK) {
        return;
    }
    _COSAPI_DevInfo info{};
    instance->m_devAPI->getDeviceInfo(session.device(), session.context(), devinfo::PRODUCT_ID,
                                      &info);
}

void identity(emu::ModuleEmulator& module, uint8_t productLine, uint8_t level, char variant) {
    emu::ModuleIdentity id = module.identity();
    id.version = {productLine, 0, 0, level};
    id.serialNumber[22] = static_cast<uint8_t>(variant);
    module.setIdentity(id);
}

std::vector<SeedCase> seeds() {
    return {
        {"product_line_1", {0}, {}, false, nullptr},
        {"product_line_1_old",
         {0},
         {},
         false,
         [](emu::ModuleEmulator& module) { identity(module, 0, 11, '2'); }},
        {"product_line_1_other_variant",
         {1},
         {},
         false,
         [](emu::ModuleEmulator& module) { identity(module, 0, 16, 'A'); }},
        {"product_line_2",
         {2},
         {},
         false,
         [](emu::ModuleEmulator& module) { identity(module, 1, 16, '2'); }},
        {"product_line_5",
         {3},
         {},
         false,
         [](emu::ModuleEmulator& module) { identity(module, 4, 16, '2'); }},
    };
}

}  // namespace

const fuzzing::ScriptedTarget fuzzing::kScriptedTarget{Framing::Module, 1, drive, seeds};
