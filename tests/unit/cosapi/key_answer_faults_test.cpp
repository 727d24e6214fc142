// The keys on their links through the public calls: after one answer that comes late,
// twice or never, also with a new connection right after the call that gave up, every
// later COSAPI_SendCommand fails or returns its own answer, and the key is in step again
// without a reconnect.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "emulator/devices/HidReportFirmware.h"
#include "emulator/devices/MessageDevice.h"
#include "emulator/serial/SerialDevice.h"
#include "emulator/serial/SerialModuleFirmware.h"
#include "tests/unit/cosapi/AnswerFaultTable.h"
#include "tests/unit/cosapi/RoutedDeviceType.h"

namespace {

using answerfault::Milliseconds;
using emu::Bytes;

// The key's answer to a command: "80 CA 00 t" reads the data object of tag t, A0 t;
// anything else is refused.
std::optional<Bytes> dataObjectAnswer(const Bytes& apdu) {
    if (apdu.size() < 4 || apdu[0] != 0x80 || apdu[1] != 0xCA) {
        return Bytes{0x6D, 0x00};
    }
    return Bytes{0xA0, apdu[3], 0x90, 0x00};
}

// A key behind the SPI byte stream: every packet is "VNRK" C0, a 2-byte length and the
// command; the answer goes back in a packet of the same form.
class SpiKeyFirmware : public emu::SerialFirmware {
  public:
    void receive(Bytes& input, std::vector<Bytes>& replies) override {
        const Bytes prefix{'V', 'N', 'R', 'K', 0xC0};
        while (input.size() >= prefix.size() + 2) {
            if (!std::equal(prefix.begin(), prefix.end(), input.begin())) {
                input.erase(input.begin());
                continue;
            }
            const size_t length = static_cast<size_t>(input[5] << 8 | input[6]);
            if (input.size() < 7 + length) {
                return;
            }
            const Bytes command(input.begin() + 7, input.begin() + 7 + length);
            input.erase(input.begin(), input.begin() + 7 + static_cast<std::ptrdiff_t>(length));
            const Bytes answer = *dataObjectAnswer(command);
            Bytes packet = prefix;
            packet.push_back(static_cast<uint8_t>(answer.size() >> 8));
            packet.push_back(static_cast<uint8_t>(answer.size()));
            packet.insert(packet.end(), answer.begin(), answer.end());
            replies.push_back(packet);
        }
    }
};

// The n-th command reads the data object of tag n + 1.
answerfault::Call dataObjectReads(cosapitest::RoutedConnection& key) {
    return [&key](unsigned n, bool* own) {
        const uint8_t tag = static_cast<uint8_t>(n + 1);
        const unsigned char command[] = {0x80, 0xCA, 0x00, tag, 0x02};
        unsigned char reply[64] = {};
        unsigned long length = sizeof(reply);
        const COSAPI_RET ret =
            COSAPI_SendCommand(key.handle(), key.ctx(), command, sizeof(command), reply, &length);
        *own = Bytes(reply, reply + length) == Bytes{0xA0, tag, 0x90, 0x00};
        return ret;
    };
}

using KeyAnswerFaults = ::testing::TestWithParam<answerfault::Row>;

TEST_P(KeyAnswerFaults, SPIKey) {
    SpiKeyFirmware firmware;
    emu::SerialDevice line(firmware);
    cosapitest::RoutedConnection key(line, 0x77, SPI_SKF_KEY, "spi-key");
    // The hunt pauses 100 ms before its first read, which waits the caller's 300 ms.
    answerfault::runRow(line, GetParam(), Milliseconds(400), dataObjectReads(key),
                        [&key] { key.reconnect(); });
}

TEST_P(KeyAnswerFaults, LegacyHIDKey) {
    emu::HidReportFirmware firmware(emu::HidReportLayout::legacy(), dataObjectAnswer);
    emu::MessageDevice line(firmware);
    cosapitest::RoutedConnection key(line, 0x2D, HID_LEGACY_KEY, "/dev/hidraw-legacy-key");
    answerfault::runRow(line, GetParam(), Milliseconds(300), dataObjectReads(key),
                        [&key] { key.reconnect(); });
}

TEST_P(KeyAnswerFaults, HIDKey) {
    // The smart key's own channel; its core takes the report after each reply away.
    emu::HidReportLayout layout = emu::HidReportLayout::key();
    layout.channelByte = 0xD0;
    layout.trailer = false;
    emu::HidReportFirmware firmware(layout, dataObjectAnswer);
    emu::MessageDevice line(firmware);
    cosapitest::RoutedConnection key(line, 0x15, HID_SKF_KEY, "/dev/hidraw-smart-key");
    answerfault::runRow(line, GetParam(), Milliseconds(300), dataObjectReads(key),
                        [&key] { key.reconnect(); });
}

TEST_P(KeyAnswerFaults, SerialKey) {
    emu::SerialModuleFirmware firmware;
    firmware.setHandler(dataObjectAnswer);
    emu::SerialDevice line(firmware);
    cosapitest::RoutedConnection key(line, 0x14, SERIAL_ADV_SKF_KEY, "serial");
    answerfault::runRow(line, GetParam(), Milliseconds(300), dataObjectReads(key),
                        [&key] { key.reconnect(); });
}

INSTANTIATE_TEST_SUITE_P(Rows, KeyAnswerFaults, ::testing::ValuesIn(answerfault::connectionRows()),
                         answerfault::rowName);

}  // namespace
