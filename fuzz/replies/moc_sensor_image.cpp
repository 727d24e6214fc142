// Sensor images of the match-on-chip modules (0x43 to 0x45): the image is as long as
// the module's reply, and goes into the caller's buffer only when it fits.
// Settings: family, image type, buffer (0 none, 1 small, else the largest image).
#include "COSAPI/api/FPAPI.h"
#include "fuzz/harness/ModuleRecords.h"
#include "fuzz/harness/ScriptedTarget.h"

namespace {

using namespace fuzzing;

constexpr unsigned long kSmallBuffer = 64;
constexpr unsigned long kLargeBuffer = 0x10000;

void drive(Session& session) {
    FPAPI* fingers = openFingers(session, kPollingFamilies);
    if (fingers == nullptr) {
        return;
    }
    const uint8_t buffer = session.setting(2) % 3;
    Bytes image(buffer == 0 ? 0 : buffer == 1 ? kSmallBuffer : kLargeBuffer);
    unsigned long length = image.size();
    fingers->getSensorImage(session.device(), session.context(), session.setting(1) % 4,
                            image.empty() ? nullptr : image.data(), &length);
}

void fingerOnSensor(emu::ModuleEmulator& module) {
    module.fingers().touch("thumb");
}

std::vector<SeedCase> seeds() {
    return {
        {"length_only", {0, 0, 0}, {}, false, fingerOnSensor},
        {"raw_image", {0, 0, 2}, {}, false, fingerOnSensor},
        {"other_type", {1, 2, 2}, {}, false, fingerOnSensor},
        {"small_buffer", {0, 1, 1}, {}, false, fingerOnSensor},
        {"no_finger", {0, 0, 2}, {}, false, nullptr},
    };
}

}  // namespace

const fuzzing::ScriptedTarget fuzzing::kScriptedTarget{Framing::Module, 3, drive, seeds};
