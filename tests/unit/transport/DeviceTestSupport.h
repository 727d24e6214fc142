#ifndef TESTS_UNIT_TRANSPORT_DEVICETESTSUPPORT_H
#define TESTS_UNIT_TRANSPORT_DEVICETESTSUPPORT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "COSAPI/DeviceContext.h"
#include "COSAPI/protocol/ReplyStep.h"
#include "emulator/devices/FrameFirmware.h"
#include "emulator/devices/MessageDevice.h"
#include "emulator/devices/UserDevice.h"
#include "emulator/module/ModuleFrame.h"
#include "tests/unit/protocol/frame_test_util.h"

// Tests of the transports whose devices sit behind an emulated message link.
namespace devicetest {

using crypto_test::Bytes;
using crypto_test::ToHex;
using frame_test::hex;

// `n` bytes that differ from their neighbours and from zero.
inline Bytes pattern(size_t n, unsigned char seed = 1) {
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<unsigned char>(1 + (seed + i) % 251);
    }
    return bytes;
}

// A reply block of the TF card: magic, sequence, status, length, checksum, payload.
inline Bytes cardReply(uint16_t sequence, uint16_t status, const Bytes& payload) {
    Bytes block{'E', 'F', 'A', 'S'};
    for (uint16_t field : {sequence, status, static_cast<uint16_t>(payload.size()), uint16_t{0}}) {
        block.push_back(static_cast<unsigned char>(field >> 8));
        block.push_back(static_cast<unsigned char>(field));
    }
    block.insert(block.end(), payload.begin(), payload.end());
    const unsigned sum = ~std::accumulate(block.begin(), block.end(), 0u) & 0xFFFF;
    block[10] = static_cast<unsigned char>(sum >> 8);
    block[11] = static_cast<unsigned char>(sum);
    return block;
}

// The data a reply set received.
inline Bytes replyData(const CmdSet& reply) {
    return Bytes(reply.m_inData.get(), reply.m_inData.get() + reply.m_inDataLen);
}

// The channel key both sides hold once it is agreed.
struct SharedKey {
    CmdCryptParam host;
    emu::ChannelKeys device;

    SharedKey() {
        const Bytes key = pattern(16, 7);
        const Bytes iv = pattern(16, 99);
        frame_test::InstallKey(host, key, iv);
        std::copy(key.begin(), key.end(), device.key.begin());
        std::copy(iv.begin(), iv.end(), device.iv.begin());
    }
};

// The calls of the host in one direction.
inline std::vector<emu::HostCall> callsIn(const emu::MessageDevice& device, int32_t direction) {
    std::vector<emu::HostCall> found;
    for (const emu::HostCall& call : device.calls()) {
        if (call.control.direction == direction) {
            found.push_back(call);
        }
    }
    return found;
}

// The calls of the host's exchanges: the reads with which a link drops what waits before
// each command (they wait ReplyStep::kDrainWait) left out.
inline std::vector<emu::HostCall> exchangeCalls(const emu::MessageDevice& device) {
    std::vector<emu::HostCall> found;
    for (const emu::HostCall& call : device.calls()) {
        const bool drain = call.control.direction != devdir::WRITE &&
                           call.control.timeoutEnabled != 0 &&
                           call.control.timeout == protocol::ReplyStep::kDrainWait;
        if (!drain) {
            found.push_back(call);
        }
    }
    return found;
}

// A line that keeps nothing of what passes it: a write comes back in the room the write
// offers, any other call gets the bytes of `answer`. What a test then finds in freed
// memory was left there by the library.
class PassingLine : public emu::UserDevice {
  public:
    explicit PassingLine(const Bytes& answer)
        : UserDevice(0x7E5C, "passing-line"), m_answer(answer) {}

    DEVIO_RET exchange(const _deviceContext* control, const unsigned char* out, size_t outLength,
                       unsigned char* in, size_t* inLength) override {
        if (in == nullptr || inLength == nullptr) {
            return devio::OK;
        }
        const bool write = control->direction == devdir::WRITE;
        *inLength = std::min(*inLength, write ? outLength : m_answer.size());
        std::copy_n(write ? out : m_answer.data(), *inLength, in);
        return devio::OK;
    }

  private:
    const Bytes& m_answer;
};

// A device of the given firmware on the emulated link, connected through the I/O layer.
template <class Firmware>
class DeviceTest : public ::testing::Test {
  protected:
    explicit DeviceTest(Firmware made) : firmware(std::move(made)) {}
    void SetUp() override {
        link = std::make_unique<emu::MessageDevice>(firmware);
        ASSERT_NE(link->device(), nullptr);
    }
    void TearDown() override { link.reset(); }

    void* device() const { return link->device(); }

    Firmware firmware;
    std::unique_ptr<emu::MessageDevice> link;
    _cosDeviceContext ctx{};
};

// A device that takes each call's bytes as one frame and answers through `handler`
// (by default it echoes the frame).
class FrameDeviceTest : public DeviceTest<emu::FrameFirmware> {
  protected:
    FrameDeviceTest()
        : DeviceTest(emu::FrameFirmware([this](const Bytes& frame) { return handler(frame); })) {}

    // The device answers every frame with `answer`.
    void answerWith(const Bytes& answer) {
        handler = [answer](const Bytes&) { return answer; };
    }

    emu::FrameHandler handler = [](const Bytes& frame) { return frame; };
};

}  // namespace devicetest

#endif
