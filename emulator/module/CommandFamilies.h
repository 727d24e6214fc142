#ifndef EMULATOR_MODULE_COMMANDFAMILIES_H
#define EMULATOR_MODULE_COMMANDFAMILIES_H

namespace emu {

class ModuleEmulator;

// Each family of module commands registers its command handlers on the module's
// firmware and its verbs on the control commands. Every emulated module runs them all.
void installManagementFamily(ModuleEmulator& module);
// The loader the module restarts into: serial number, version and the firmware update.
void installLoaderFamily(ModuleEmulator& module);

}  // namespace emu

#endif
