/*
 * Cuts the host's byte stream into text lines and answers them in hex. Each pass of receive drops
 * what precedes the lead character, takes the text up to the line feed, logs it and passes it to
 * the handler. A line without its end stays in the input for the next call.
 */
#include "emulator/serial/SerialTextFirmware.h"

#include <algorithm>

namespace emu {

namespace {

constexpr uint8_t kLead = 'U';
constexpr uint8_t kEnd = '\n';

}  // namespace

SerialTextFirmware::SerialTextFirmware()
    : m_handler([](const std::string&) {
          return std::optional<Bytes>(Bytes{0x90, 0x00});
      }) {}

Bytes SerialTextFirmware::write(const Bytes& answer) {
    static const char kDigits[] = "0123456789ABCDEF";
    // Two digits per byte, high half first: 90 00 becomes U9000 and a line feed.
    Bytes line{kLead};
    for (uint8_t byte : answer) {
        line.push_back(static_cast<uint8_t>(kDigits[byte >> 4]));
        line.push_back(static_cast<uint8_t>(kDigits[byte & 0x0F]));
    }
    line.push_back(kEnd);
    return line;
}

void SerialTextFirmware::receive(Bytes& input, std::vector<Bytes>& replies) {
    for (;;) {
        const auto lead = std::find(input.begin(), input.end(), kLead);
        // With no lead in the input this erases everything, the search below then finds no end
        // either, and the loop stops. Past that check the first byte is therefore the lead, which
        // begin() + 1 skips. A second U before the line feed is plain text.
        input.erase(input.begin(), lead);
        const auto end = std::find(input.begin(), input.end(), kEnd);
        if (end == input.end()) {
            return;
        }
        const std::string line(input.begin() + 1, end);
        input.erase(input.begin(), end + 1);
        m_lines.push_back(line);
        const std::optional<Bytes> answer = m_handler(line);
        if (answer) {
            replies.push_back(write(*answer));
        }
    }
}

}  // namespace emu
