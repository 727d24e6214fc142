#ifndef FUZZ_HARNESS_MESSAGELINK_H
#define FUZZ_HARNESS_MESSAGELINK_H

#include <algorithm>

#include "COSAPI/protocol/CmdCryptParam.h"
#include "emulator/devices/FrameFirmware.h"
#include "emulator/devices/MessageDevice.h"

// The emulated message link for the targets whose input is what a device answers:
// the device reads nothing the host writes and answers only what a target queues.
namespace fuzzing {

// A device that keeps nothing of what it is sent, so a long run does not grow.
class SilentFirmware : public emu::DeviceFirmware {
  public:
    void receive(const _deviceContext&, const emu::Bytes&, std::vector<emu::Bytes>&) override {}
};

inline emu::MessageDevice& silentLink() {
    static SilentFirmware* firmware = new SilentFirmware;
    static emu::MessageDevice* link = new emu::MessageDevice(*firmware);
    return *link;
}

// The channel key the encrypted seeds are made with, on both sides.
inline constexpr unsigned char kLinkKey[16] = {0, 1, 2,  3,  4,  5,  6,  7,
                                               8, 9, 10, 11, 12, 13, 14, 15};
inline constexpr unsigned char kLinkIv = 0xA5;

inline const CmdCryptParam* linkHostKey() {
    static CmdCryptParam* record = [] {
        auto* crypt = new CmdCryptParam;
        crypt->m_key.reset(new unsigned char[128]());
        crypt->m_iv.reset(new unsigned char[128]());
        std::copy(kLinkKey, kLinkKey + sizeof(kLinkKey), crypt->m_key.get());
        std::fill(crypt->m_iv.get(), crypt->m_iv.get() + 16, kLinkIv);
        crypt->m_keyLen = 16;
        crypt->m_ivLen = 16;
        return crypt;
    }();
    return record;
}

inline emu::ChannelKeys linkDeviceKey() {
    emu::ChannelKeys keys;
    std::copy(kLinkKey, kLinkKey + sizeof(kLinkKey), keys.key.begin());
    keys.iv.fill(kLinkIv);
    return keys;
}

}  // namespace fuzzing

#endif
