#ifndef EMULATOR_MODULE_MODULESTATEFILE_H
#define EMULATOR_MODULE_MODULESTATEFILE_H

#include <string>

#include "emulator/module/ModuleIdentity.h"

namespace emu {

// Keeps a module's identity in a small text file ("key value" lines, bytes in hex),
// so that a restarted program finds the same module.
bool loadModuleState(const std::string& path, ModuleIdentity& identity);
bool saveModuleState(const std::string& path, const ModuleIdentity& identity);

}  // namespace emu

#endif
