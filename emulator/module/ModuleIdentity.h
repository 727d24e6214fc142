#ifndef EMULATOR_MODULE_MODULEIDENTITY_H
#define EMULATOR_MODULE_MODULEIDENTITY_H

#include <array>
#include <cstdint>
#include <string>

#include "emulator/module/ModuleFrame.h"

namespace emu {

// USB identities of the emulated products.
struct UsbIdentity {
    uint16_t vendorId;
    uint16_t productId;
};

// One identity per built-in USB device type, and the loader the modules restart into.
inline constexpr UsbIdentity kRoroBootloader{0x1C7A, 0x1000};
inline constexpr UsbIdentity kCommon80Module{0x2F0A, 0x8020};
inline constexpr UsbIdentity kTR387CModule{0x2F0A, 0x1058};
inline constexpr UsbIdentity kCommon96Module{0x2F0A, 0x8050};
inline constexpr UsbIdentity kCommon160Module{0x33A7, 0x2636};
inline constexpr UsbIdentity kModuleLoader{0x2F0A, 0x8001};

// What a module says about itself. Defaults describe a match-on-chip module of
// product line 1 at firmware level 16, which offers every capability.
struct ModuleIdentity {
    UsbIdentity usb = kCommon80Module;
    // Whether the interface offers the interrupt endpoint that signals a ready reply.
    bool interruptIn = false;
    // Version field as the module sends it (the host reads the first byte plus one).
    std::array<uint8_t, 4> version{0x00, 0x00, 0x00, 0x10};
    uint8_t slotIndexEnd = 100;
    uint8_t slotIndexStart = 0;
    std::array<uint8_t, 32> serialNumber = defaultSerialNumber();
    Bytes chipId = defaultChipId();
    uint16_t productId = 0x0004;
    uint8_t enrollTouches = 10;
    std::string versionText = "TR560-EMU|1.0.16";
    std::array<uint8_t, 16> channelIv{0x49, 0x56, 0x2D, 0x45, 0x4D, 0x55, 0x2D, 0x30,
                                      0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38};

    static Bytes defaultChipId() {
        const std::string text = "CHIP-EMU-001";
        return Bytes(text.begin(), text.end());
    }

    // "SN" then digits; byte 22 (the identification's seventh character) is '2'.
    static std::array<uint8_t, 32> defaultSerialNumber() {
        const char text[] = "SN-EMULATED-0001TR560-2000000001";
        std::array<uint8_t, 32> serial{};
        std::copy(text, text + 32, serial.begin());
        return serial;
    }
};

}  // namespace emu

#endif
