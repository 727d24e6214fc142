#ifndef EMULATOR_SERIAL_SERIALFIRMWARE_H
#define EMULATOR_SERIAL_SERIALFIRMWARE_H

#include <cstdint>
#include <vector>

namespace emu {

using Bytes = std::vector<uint8_t>;

// The firmware of a device on a serial line: it reads the host's byte stream in its
// own protocol and answers each message it reads.
class SerialFirmware {
  public:
    virtual ~SerialFirmware() = default;
    // Takes every whole message off the front of `input` (with any bytes before it
    // that open no message) and appends the answer of each to `replies`; a message
    // left without answer appends nothing. An incomplete message stays in `input`.
    virtual void receive(Bytes& input, std::vector<Bytes>& replies) = 0;
};

}  // namespace emu

#endif
