// The serial smart key's enrolment worker on its line: disconnected while the key's state
// answers come late, the connection reads its answer away before it closes, so the next
// connection's first command reads its own answer.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "emulator/serial/SerialDevice.h"
#include "emulator/serial/SerialModuleFirmware.h"
#include "tests/unit/cosapi/RoutedDeviceType.h"

namespace {

using emu::Bytes;

// A serial smart key in an enrolment: it lists finger 1, takes the start, answers every
// state request "no finger yet" and reads data objects ("80 CA 00 t": A0 t).
class EnrollingSerialKey {
  public:
    std::optional<Bytes> answer(const Bytes& apdu) {
        if (apdu.size() < 4 || apdu[0] != 0x80) {
            return Bytes{0x6D, 0x00};
        }
        switch (apdu[1]) {
            case 0xF6:
                return Bytes{0x01, 0x90, 0x00};
            case 0xF5: {
                std::lock_guard<std::mutex> lock(m_mutex);
                ++m_stateRequests;
                m_asked.notify_all();
                return Bytes{0xF4, 0x90, 0x00};
            }
            case 0xCA:
                return Bytes{0xA0, apdu[3], 0x90, 0x00};
            default:
                return Bytes{0x90, 0x00};
        }
    }
    // Whether the worker has asked for the state.
    bool awaitStateRequest() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_asked.wait_for(lock, std::chrono::seconds(20),
                                [this] { return m_stateRequests != 0; });
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_asked;
    unsigned m_stateRequests = 0;
};

class SerialKeyWorker : public ::testing::TestWithParam<int> {};

TEST_P(SerialKeyWorker, TheNextConnectionReadsItsOwnAnswer) {
    EnrollingSerialKey key;
    emu::SerialModuleFirmware firmware;
    firmware.setHandler([&key](const Bytes& apdu) { return key.answer(apdu); });
    emu::SerialDevice line(firmware);
    // Every answer comes this long after its command: later than the worker waits for
    // one, within what the caller's calls wait.
    line.setAnswerTime(std::chrono::milliseconds(GetParam()));
    {
        cosapitest::RoutedConnection enrolling(line, 0x14, SERIAL_ADV_SKF_KEY, "serial", 4000);
        ASSERT_EQ(COSAPI_EnrollFP(enrolling.handle(), enrolling.ctx(), nullptr), cosret::OK);
        ASSERT_TRUE(key.awaitStateRequest());
    }
    cosapitest::RoutedConnection next(line, 0x14, SERIAL_ADV_SKF_KEY, "serial", 4000);
    const unsigned char command[] = {0x80, 0xCA, 0x00, 0x07, 0x02};
    unsigned char reply[64] = {};
    unsigned long length = sizeof(reply);
    EXPECT_EQ(
        COSAPI_SendCommand(next.handle(), next.ctx(), command, sizeof(command), reply, &length),
        cosret::OK);
    EXPECT_EQ(Bytes(reply, reply + length), (Bytes{0xA0, 0x07, 0x90, 0x00}));
}

INSTANTIATE_TEST_SUITE_P(StateAnswersLate, SerialKeyWorker, ::testing::Values(600, 1500),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "after_" + std::to_string(info.param) + "ms";
                         });

}  // namespace
