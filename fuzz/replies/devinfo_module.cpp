// The device information of the USB module families: identity (0xA1: serial number,
// version, slot range), touch counts (0xB7), product id (0xA7), version text (0xA9)
// and chip id (0xFC), each bounded by its field.
// Settings: family, then three bytes of the flag word (only the family's flags are
// asked for).
#include <string>

#include "COSAPI/api/DevAPI.h"
#include "fuzz/harness/ScriptedTarget.h"

namespace {

using namespace fuzzing;

// Match on chip, its pure form, and the pure forms of the host-match and secure
// families: each fills the block under rules of its own.
const std::vector<_COSAPI_COSTYPE> kFamilies = {USB_MOC_TR560,     USB_MOC_TR764_PURE,
                                                USB_MOH_K471_PURE, USB_MOH_K476_PURE,
                                                USB_MOH_TOVA_PURE, USB_MOS_GAVRIN_PURE};

void drive(Session& session) {
    COSInstance* instance = session.open(session.pick(0, kFamilies));
    if (instance == nullptr || instance->m_devAPI == nullptr) {
        return;
    }
    unsigned int mask = 0;
    instance->m_devAPI->getSupportedDevInfo(&mask);
    const unsigned int flags =
        mask & (session.setting(1) | session.setting(2) << 8 | session.setting(3) << 16);
    _COSAPI_DevInfo info{};
    instance->m_devAPI->getDeviceInfo(session.device(), session.context(), flags, &info);
}

std::vector<SeedCase> seeds() {
    // Every flag the families know.
    const Bytes all{0, 0xFF, 0xFF, 0xFF};
    std::vector<SeedCase> cases;
    for (uint8_t family = 0; family < kFamilies.size(); ++family) {
        Bytes settings = all;
        settings[0] = family;
        cases.push_back({"all_of_family_" + std::to_string(family), settings, {}, false, nullptr});
    }
    cases.push_back({"version_text", {0, 0x00, 0x80, 0x00}, {}, false, nullptr});
    cases.push_back({"chip_id", {0, 0x00, 0x00, 0x20}, {}, false, nullptr});
    return cases;
}

}  // namespace

const fuzzing::ScriptedTarget fuzzing::kScriptedTarget{Framing::Module, 4, drive, seeds};
