#ifndef EMULATOR_SERIAL_SERIALTEXTFIRMWARE_H
#define EMULATOR_SERIAL_SERIALTEXTFIRMWARE_H

#include <functional>
#include <optional>
#include <string>

#include "emulator/serial/SerialFirmware.h"

namespace emu {

// A serial loader that speaks in lines: each command is U, its text and a line feed;
// each answer is U, the upper-case hex of its data and status word, and a line feed.
class SerialTextFirmware : public SerialFirmware {
  public:
    // The characters between U and the line feed to the answer's data and status
    // word; none: the loader stays silent.
    using Handler = std::function<std::optional<Bytes>(const std::string& line)>;

    // Answers every line with status word 90 00 alone.
    SerialTextFirmware();

    void setHandler(Handler handler) { m_handler = std::move(handler); }

    void receive(Bytes& input, std::vector<Bytes>& replies) override;

    // The answer line of data and status word.
    static Bytes write(const Bytes& answer);

    const std::vector<std::string>& lines() const { return m_lines; }

  private:
    Handler m_handler;
    std::vector<std::string> m_lines;
};

}  // namespace emu

#endif
