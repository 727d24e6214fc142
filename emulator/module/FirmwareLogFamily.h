#ifndef EMULATOR_MODULE_FIRMWARELOGFAMILY_H
#define EMULATOR_MODULE_FIRMWARELOGFAMILY_H

#include <cstddef>
#include <cstdint>

namespace emu {

// The room of the module's firmware log and its contents at start: every byte of the
// log is a function of its offset, so a host's copy can be checked byte for byte.
inline constexpr size_t kFirmwareLogRoom = 64 * 1024;
constexpr uint8_t firmwareLogByte(size_t offset) {
    return static_cast<uint8_t>((offset * 37u + (offset >> 10)) & 0xFFu);
}

}  // namespace emu

#endif
