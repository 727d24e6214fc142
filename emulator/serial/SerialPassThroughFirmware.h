#ifndef EMULATOR_SERIAL_SERIALPASSTHROUGHFIRMWARE_H
#define EMULATOR_SERIAL_SERIALPASSTHROUGHFIRMWARE_H

#include <functional>
#include <optional>

#include "emulator/serial/SerialFirmware.h"

namespace emu {

// A device that answers each block the host writes with one block; by default it
// sends the block back.
class SerialPassThroughFirmware : public SerialFirmware {
  public:
    using Handler = std::function<std::optional<Bytes>(const Bytes& block)>;

    void setHandler(Handler handler) { m_handler = std::move(handler); }

    void receive(Bytes& input, std::vector<Bytes>& replies) override {
        if (input.empty()) {
            return;
        }
        const std::optional<Bytes> answer = m_handler(input);
        input.clear();
        if (answer) {
            replies.push_back(*answer);
        }
    }

  private:
    Handler m_handler = [](const Bytes& block) { return std::optional<Bytes>(block); };
};

}  // namespace emu

#endif
