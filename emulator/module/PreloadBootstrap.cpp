// When the emulated bus is preloaded into a real program, these settings plug a
// module on it before the program starts:
//   TRF_EMULATOR_STATE    the module's state file (created with the defaults when absent)
//   TRF_EMULATOR_CONTROL  the control socket to serve
#include <cstdlib>
#include <memory>

#include "emulator/module/ControlServer.h"
#include "emulator/module/ModuleEmulator.h"

namespace {

struct PreloadedModule {
    std::unique_ptr<emu::ModuleEmulator> module;
    std::unique_ptr<emu::ControlServer> server;
};

PreloadedModule* g_preloaded = nullptr;

__attribute__((constructor)) void plugPreloadedModule() {
    const char* state = std::getenv("TRF_EMULATOR_STATE");
    if (state == nullptr || *state == '\0') {
        return;
    }
    g_preloaded = new PreloadedModule();
    g_preloaded->module = std::make_unique<emu::ModuleEmulator>(emu::ModuleIdentity(), state);
    const char* control = std::getenv("TRF_EMULATOR_CONTROL");
    if (control != nullptr && *control != '\0') {
        g_preloaded->server =
            std::make_unique<emu::ControlServer>(g_preloaded->module->commands(), control);
    }
}

}  // namespace
