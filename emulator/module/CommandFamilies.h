#ifndef EMULATOR_MODULE_COMMANDFAMILIES_H
#define EMULATOR_MODULE_COMMANDFAMILIES_H

#include <memory>

namespace emu {

class FingerprintFamily;
class ModuleEmulator;

// Each family of module commands registers its command handlers on the module's
// firmware and its verbs on the control commands. Every emulated module runs them all.
void installManagementFamily(ModuleEmulator& module);
// Enrolment, matching and the slots of a match-on-chip module; the module keeps the
// family for its finger controls.
std::unique_ptr<FingerprintFamily> installFingerprintFamily(ModuleEmulator& module);
// Image capture for a host that matches: frames of the presented finger from the
// synthetic generator and the sensor parameters. It reads the fingerprint family's
// finger and wraps its abort, so it is installed after it.
void installCaptureFamily(ModuleEmulator& module);
// The Secure Device Connection Protocol commands; they watch the state answers of the
// fingerprint family, so they are installed after it.
void installSecureFamily(ModuleEmulator& module);
// The loader the module restarts into: serial number, version and the firmware update.
void installLoaderFamily(ModuleEmulator& module);
// The firmware log the host reads in blocks, and the write-back of the serial number.
void installFirmwareLogFamily(ModuleEmulator& module);
// The sensor chip's boot loader, which a module plugged with the boot loader's USB
// identity runs: the firmware download in raw frames.
void installBootLoaderFamily(ModuleEmulator& module);

}  // namespace emu

#endif
