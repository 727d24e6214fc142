#ifndef EMULATOR_DEVICES_LINKEDFINGERMODULE_H
#define EMULATOR_DEVICES_LINKEDFINGERMODULE_H

#include <memory>
#include <optional>

#include "emulator/module/FingerprintFamily.h"
#include "emulator/module/ModuleEmulator.h"

namespace emu {

// A match-on-chip module reached over a serial line, HID reports or a mass-storage
// interface. The USB module's finger model answers the command bodies, so fingers,
// slots and touches behave as there; the image upload in blocks is answered here: 0x46
// takes the image of the finger on the sensor, 0x47 00 00 answers its number of blocks
// ("no finger" while none lies there) and 0x47 01 k its block k; 0xF2 ends the upload.
class LinkedFingerModule {
  public:
    static constexpr size_t kBlockSize = 3400;

    explicit LinkedFingerModule(ModuleIdentity identity = ModuleIdentity());

    // Plain command body (command byte and data) to plain reply body (status, then
    // data); none when the module stays silent.
    std::optional<Bytes> answer(const Bytes& body);

    FingerprintFamily& fingers() { return m_module->fingers(); }
    ModuleEmulator& module() { return *m_module; }

  private:
    Bytes prepareBlocks();
    Bytes blockStep(const Bytes& data);

    std::unique_ptr<ModuleEmulator> m_module;
    std::optional<Bytes> m_upload;  // the image of the upload begun
};

}  // namespace emu

#endif
