// When the emulated bus is preloaded into a real program, these settings plug a
// module on it before the program starts:
//   TRF_EMULATOR_STATE    the module's state file (created with the defaults when absent)
//   TRF_EMULATOR_CONTROL  the control socket to serve
//   TRF_EMULATOR_COMMANDS control commands run before the program starts, separated by
//                         ';' (faults for programs that end before anyone could connect)
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "emulator/module/ControlServer.h"
#include "emulator/module/ModuleEmulator.h"

namespace {

struct PreloadedModule {
    std::unique_ptr<emu::ModuleEmulator> module;
    std::unique_ptr<emu::ControlServer> server;
};

PreloadedModule* g_preloaded = nullptr;

void runStartCommands(emu::ControlCommands& commands, const char* lines) {
    std::istringstream in(lines);
    std::string line;
    while (std::getline(in, line, ';')) {
        const std::string answer = commands.execute(line);
        if (answer.rfind("ok", 0) != 0) {
            std::fprintf(stderr, "emulator: %s: %s\n", line.c_str(), answer.c_str());
        }
    }
}

__attribute__((constructor)) void plugPreloadedModule() {
    const char* state = std::getenv("TRF_EMULATOR_STATE");
    if (state == nullptr || *state == '\0') {
        return;
    }
    g_preloaded = new PreloadedModule();
    g_preloaded->module = std::make_unique<emu::ModuleEmulator>(emu::ModuleIdentity(), state);
    const char* startCommands = std::getenv("TRF_EMULATOR_COMMANDS");
    if (startCommands != nullptr) {
        runStartCommands(g_preloaded->module->commands(), startCommands);
    }
    const char* control = std::getenv("TRF_EMULATOR_CONTROL");
    if (control != nullptr && *control != '\0') {
        g_preloaded->server =
            std::make_unique<emu::ControlServer>(g_preloaded->module->commands(), control);
    }
}

}  // namespace
