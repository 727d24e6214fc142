// The smart keys' enrolment worker on their own lines, the serial key and the USB key,
// while every answer of the key comes later than the worker waits for one: the worker
// reads on for the state answer it gave up on, so it publishes the key's state; and
// disconnected, the connection reads that answer away before it closes, so the next
// connection's first command reads its own answer.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "emulator/serial/SerialDevice.h"
#include "emulator/serial/SerialModuleFirmware.h"
#include "tests/unit/cosapi/KeyLineSupport.h"
#include "tests/unit/cosapi/RoutedDeviceType.h"

namespace {

using emu::Bytes;

// A smart key in an enrolment or a match: it lists finger 1, takes the start, answers
// every state request "no finger yet" and reads data objects ("80 CA 00 t": A0 t).
class EnrollingKey {
  public:
    Bytes answer(const Bytes& apdu) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_requests;
        }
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
    // The requests the key has read.
    unsigned requests() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_asked;
    unsigned m_stateRequests = 0;
    unsigned m_requests = 0;
};

// The key's data object of tag 07, read with a raw command: whether it succeeded with its
// own answer.
bool readsDataObject(cosapitest::RoutedConnection& connection) {
    const unsigned char command[] = {0x80, 0xCA, 0x00, 0x07, 0x02};
    unsigned char reply[64] = {};
    unsigned long length = sizeof(reply);
    const COSAPI_RET ret = COSAPI_SendCommand(connection.handle(), connection.ctx(), command,
                                              sizeof(command), reply, &length);
    EXPECT_EQ(ret, cosret::OK);
    return ret == cosret::OK && Bytes(reply, reply + length) == (Bytes{0xA0, 0x07, 0x90, 0x00});
}

// The key on its line, each answer coming `answerTime` after its command.
class WorkerKeyLine {
  public:
    virtual ~WorkerKeyLine() = default;
    virtual emu::UserDevice& line() = 0;
};

class SerialWorkerKey : public WorkerKeyLine {
  public:
    SerialWorkerKey(EnrollingKey& key, std::chrono::milliseconds answerTime) {
        m_firmware.setHandler([&key](const Bytes& apdu) { return key.answer(apdu); });
        m_line.setAnswerTime(answerTime);
    }
    emu::UserDevice& line() override { return m_line; }

  private:
    emu::SerialModuleFirmware m_firmware;
    emu::SerialDevice m_line{m_firmware};
};

class USBWorkerKey : public WorkerKeyLine {
  public:
    USBWorkerKey(EnrollingKey& key, std::chrono::milliseconds answerTime)
        : m_line(false, [&key](const Bytes& apdu) { return key.answer(apdu); }) {
        m_line.setAnswerTime(answerTime);
    }
    emu::UserDevice& line() override { return m_line; }

  private:
    keyline::KeyLine m_line;
};

struct WorkerRow {
    const char* name;
    bool usb;
    unsigned answerMs;  // later than the worker's 500 ms, within what the calls wait
};

class KeyWorkerLine : public ::testing::TestWithParam<WorkerRow> {
  protected:
    void SetUp() override {
        const WorkerRow& row = GetParam();
        if (row.usb) {
            line = std::make_unique<USBWorkerKey>(key, std::chrono::milliseconds(row.answerMs));
        } else {
            line = std::make_unique<SerialWorkerKey>(key, std::chrono::milliseconds(row.answerMs));
        }
    }
    std::unique_ptr<cosapitest::RoutedConnection> connect() {
        const bool usb = GetParam().usb;
        return std::make_unique<cosapitest::RoutedConnection>(
            line->line(), usb ? 0x69 : 0x14, usb ? USB_ADV_SKF_KEY : SERIAL_ADV_SKF_KEY, "key",
            4000);
    }

    EnrollingKey key;
    std::unique_ptr<WorkerKeyLine> line;
};

TEST_P(KeyWorkerLine, TheWorkerPublishesTheStateThatCameLate) {
    const std::unique_ptr<cosapitest::RoutedConnection> enrolling = connect();
    ASSERT_EQ(COSAPI_EnrollFP(enrolling->handle(), enrolling->ctx(), nullptr), cosret::OK);
    // Bounded only so that a worker that never publishes fails the test.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    _COSAPI_FPRecord record{};
    COSAPI_RET state = cosret::DEV_WAITING;
    while (state == cosret::DEV_WAITING && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        state = COSAPI_GetEnrollFPState(enrolling->handle(), enrolling->ctx(), &record);
    }
    EXPECT_EQ(state, cosret::DEV_FP_NO_FINGER);
}

TEST_P(KeyWorkerLine, TheNextConnectionReadsItsOwnAnswer) {
    {
        const std::unique_ptr<cosapitest::RoutedConnection> enrolling = connect();
        ASSERT_EQ(COSAPI_EnrollFP(enrolling->handle(), enrolling->ctx(), nullptr), cosret::OK);
        ASSERT_TRUE(key.awaitStateRequest());
    }
    const std::unique_ptr<cosapitest::RoutedConnection> next = connect();
    EXPECT_TRUE(readsDataObject(*next));
}

// The match's worker reads the state answer it gave up on itself: the connection owes the
// key nothing more, and its next call goes out at once, with no wait for an answer first.
TEST_P(KeyWorkerLine, AfterTheWorkerReadItsLateAnswerTheNextCallGoesOut) {
    const std::unique_ptr<cosapitest::RoutedConnection> matching = connect();
    _COSAPI_VerifyFPMessage any{};
    ASSERT_EQ(COSAPI_VerifyFP(matching->handle(), matching->ctx(), &any), cosret::OK);
    // Bounded only so that a worker that never publishes fails the test.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    COSAPI_RET state = cosret::DEV_WAITING;
    while (state == cosret::DEV_WAITING && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        unsigned long count = 0;
        state = COSAPI_GetVerifyFPState(matching->handle(), matching->ctx(), nullptr, &count);
    }
    ASSERT_EQ(state, cosret::DEV_FP_NO_FINGER);
    const unsigned before = key.requests();
    EXPECT_TRUE(readsDataObject(*matching));
    EXPECT_EQ(key.requests() - before, 1u);
}

INSTANTIATE_TEST_SUITE_P(StateAnswersLate, KeyWorkerLine,
                         ::testing::Values(WorkerRow{"serial_after_600ms", false, 600},
                                           WorkerRow{"serial_after_1500ms", false, 1500},
                                           WorkerRow{"usb_after_600ms", true, 600},
                                           WorkerRow{"usb_after_1500ms", true, 1500}),
                         [](const ::testing::TestParamInfo<WorkerRow>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
