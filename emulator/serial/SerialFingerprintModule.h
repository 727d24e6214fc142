#ifndef EMULATOR_SERIAL_SERIALFINGERPRINTMODULE_H
#define EMULATOR_SERIAL_SERIALFINGERPRINTMODULE_H

#include <mutex>

#include "emulator/module/ModuleEmulator.h"
#include "emulator/serial/SerialModuleFirmware.h"

namespace emu {

class SerialDevice;

// A fingerprint module on a serial line that runs the command families of the emulated
// USB module: the same slots, data area, fingers, captures and held state requests.
// Commands travel in the serial module packet, under the channel key the host handed
// over once it has; a held request's late answer goes out on the line of the attached
// device.
class SerialFingerprintModule : public SerialModuleFirmware {
  public:
    explicit SerialFingerprintModule(ModuleIdentity identity = ModuleIdentity());
    ~SerialFingerprintModule() override;

    // The line that carries late answers; null detaches it (they are then dropped).
    void attach(SerialDevice* line);

    ModuleEmulator& module() { return m_module; }
    FingerprintFamily& fingers() { return m_module.fingers(); }

  private:
    void sendLate(const Bytes& frame);

    ModuleEmulator m_module;
    std::mutex m_lineMutex;
    SerialDevice* m_line = nullptr;
};

}  // namespace emu

#endif
