#ifndef EMULATOR_MODULE_CAPTUREFAMILY_H
#define EMULATOR_MODULE_CAPTUREFAMILY_H

#include <cstdint>
#include <string>

#include "emulator/module/FingerprintFamily.h"
#include "emulator/module/ModuleIdentity.h"
#include "emulator/synthetic/Finger.h"

namespace emu {

// The raw frame of a module's sensor: `width` x `height` bytes, row by row, each cell
// spanning `pitch` pixels of the synthetic whole print.
struct SensorFrame {
    int width = 0;
    int height = 0;
    double pitch = 1.0;
};

// The sensor of the module that answers as `usb`.
SensorFrame sensorFrameOf(const UsbIdentity& usb);

// The synthetic finger that a finger name stands for (FNV-1a of the name), and the seed
// of its index-th touch.
uint64_t fingerSeed(const std::string& finger);
uint64_t touchSeed(const std::string& finger, uint64_t index);

// The frame of the touch of a seed: the touch is taken across the frame's rows, so a
// host that turns the frame a quarter (transposes it) sees the print upright. A
// partial touch covers the sensor only in part. Empty when the generator refuses the
// sizes.
Bytes touchFrame(const fpsynth::Finger& finger, uint64_t touchSeed, TouchQuality quality,
                 const SensorFrame& sensor);

}  // namespace emu

#endif
