#ifndef EMULATOR_MODULE_MODULESTATEFILE_H
#define EMULATOR_MODULE_MODULESTATEFILE_H

#include <string>

#include "emulator/module/ModuleIdentity.h"

namespace emu {

// Keeps a module's identity in a small text file ("key value" lines, bytes in hex),
// so that a restarted program finds the same module, and whether the module runs its
// loader ("loader 1": it starts in the loader, as one whose update was cut short does).
bool loadModuleState(const std::string& path, ModuleIdentity& identity, bool* inLoader = nullptr);
bool saveModuleState(const std::string& path, const ModuleIdentity& identity,
                     bool inLoader = false);

}  // namespace emu

#endif
