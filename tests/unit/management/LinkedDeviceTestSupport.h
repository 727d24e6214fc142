#ifndef TESTS_UNIT_MANAGEMENT_LINKEDDEVICETESTSUPPORT_H
#define TESTS_UNIT_MANAGEMENT_LINKEDDEVICETESTSUPPORT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "emulator/devices/FrameFirmware.h"
#include "emulator/devices/LinkedFingerModule.h"
#include "emulator/devices/MessageDevice.h"

namespace linkeddevice {

using Bytes = emu::Bytes;

// The channel key the tests install, and the module's half of the channel once it holds
// that key with the IV it handed out at set-up.
inline const Bytes kChannelKey = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87,
                                  0x98, 0xA9, 0xBA, 0xCB, 0xDC, 0xED, 0xFE, 0x0F};

inline emu::ChannelKeys sharedKeys(const emu::ModuleIdentity& identity) {
    emu::ChannelKeys keys;
    std::copy(kChannelKey.begin(), kChannelKey.end(), keys.key.begin());
    keys.iv = identity.channelIv;
    return keys;
}

// A match-on-chip module behind a message link whose firmware `Firmware` reads module
// packets through a handler (`makeFirmware(handler)`). The module answers as the
// emulated module does unless a test silences a command; the bodies it read (command
// byte, then data, deciphered) are kept.
template <class Firmware>
class LinkedDeviceTest : public ::testing::Test {
  protected:
    template <class Make>
    explicit LinkedDeviceTest(Make makeFirmware)
        : firmware(makeFirmware(
              emu::modulePacketAnswers([this](const Bytes& body) { return answerBody(body); },
                                       sharedKeys(module.module().identity())))) {}

    void SetUp() override {
        link = std::make_unique<emu::MessageDevice>(firmware);
        ASSERT_NE(link->device(), nullptr);
    }
    void TearDown() override { link.reset(); }

    void* device() const { return link->device(); }
    // The command bytes the module read, in order.
    Bytes commands() const {
        Bytes sent;
        for (const Bytes& body : bodies) {
            sent.push_back(body.empty() ? 0 : body[0]);
        }
        return sent;
    }
    // The module stays silent to `command`.
    void silence(uint8_t command) { silent.push_back(command); }

    emu::LinkedFingerModule module;
    std::vector<Bytes> bodies;
    std::vector<uint8_t> silent;
    Firmware firmware;
    std::unique_ptr<emu::MessageDevice> link;
    _cosDeviceContext ctx{};

  private:
    std::optional<Bytes> answerBody(const Bytes& body) {
        bodies.push_back(body);
        if (!body.empty() && std::find(silent.begin(), silent.end(), body[0]) != silent.end()) {
            return std::nullopt;
        }
        return module.answer(body);
    }
};

}  // namespace linkeddevice

#endif
