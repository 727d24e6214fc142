#ifndef TESTS_UNIT_TRANSPORT_HIDTESTSUPPORT_H
#define TESTS_UNIT_TRANSPORT_HIDTESTSUPPORT_H

#include "COSAPI/protocol/BaseAPIEx_HIDKey.h"
#include "emulator/devices/HidReportFirmware.h"
#include "tests/unit/transport/DeviceTestSupport.h"

namespace hidtest {

using devicetest::Bytes;

// The key's layout without the trailer byte.
inline emu::HidReportLayout withoutTrailer() {
    emu::HidReportLayout layout = emu::HidReportLayout::key();
    layout.trailer = false;
    return layout;
}

// A HID device of the given layout; each test says through `handler` how it answers a
// frame (by default it echoes it).
class HidTest : public devicetest::DeviceTest<emu::HidReportFirmware> {
  protected:
    explicit HidTest(emu::HidReportLayout layout = emu::HidReportLayout::key())
        : DeviceTest(emu::HidReportFirmware(
              layout, [this](const Bytes& frame) { return handler(frame); })) {}

    // A byte stream out and back; the reply's bytes land in `answer`.
    COSAPI_RET stream(BaseAPIEx_HIDKey& transport, ProtocalParam_HIDKey& param, const Bytes& frame,
                      Bytes* answer = nullptr) {
        CmdSet_BinStream command;
        command.compose(frame.data(), frame.size());
        CmdSet_BinStream reply;
        reply.resetInData();
        COSAPI_RET ret =
            transport.sendCommand(device(), &ctx, nullptr, nullptr, &param, &command, &reply);
        if (answer != nullptr) {
            answer->assign(reply.m_inData.get(), reply.m_inData.get() + reply.m_inDataLen);
        }
        return ret;
    }

    emu::FrameHandler handler = [](const Bytes& frame) { return frame; };
};

// The legacy key's layout.
class HidLegacyTest : public HidTest {
  protected:
    HidLegacyTest() : HidTest(emu::HidReportLayout::legacy()) {}
};

}  // namespace hidtest

#endif
