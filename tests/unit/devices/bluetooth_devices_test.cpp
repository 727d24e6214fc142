/*
 * Runs the Bluetooth keyboard and printer classes against an emulated link that records each host
 * call and answers through a handler. Raw commands pass through the device classes unchanged,
 * while the printer configuration is wrapped into a module packet, sealed if the transport holds a
 * key, and answered by a status byte. The tests compare the recorded calls with the returned
 * codes, and an empty call list proves that a request was refused before sending. Both device
 * classes and the printer interface share one transport object.
 */
#include <gtest/gtest.h>

#include <memory>

#include "COSAPI/devices/DevAPI_Bluetooth.h"
#include "COSAPI/devices/PrinterAPI_BluetoothPrinter.h"
#include "tests/unit/transport/DeviceTestSupport.h"

namespace {

using devicetest::Bytes;
using devicetest::hex;
using devicetest::pattern;
using devicetest::ToHex;

// A Bluetooth keyboard or printer; each test says through `handler` how it answers.
class BluetoothDevicesTest : public devicetest::FrameDeviceTest {
  protected:
    // Declared before the objects that receive its address, so it is destroyed after them.
    BaseAPIEx_Bluetooth transport;
    DevAPI_BluetoothKeyboard keyboard{&transport};
    DevAPI_BluetoothPrinter printerDevice{&transport};
    PrinterAPI_BluetoothPrinter printer{&transport};
};

// Each of the three calls sends the command again, even the one with a null reply that only learns
// the length. A buffer of 4 for 5 bytes gives BUFFER_TOO_SMALL and leaves the length at 4, so the
// needed size has to come from a call without a buffer.
TEST_F(BluetoothDevicesTest, BothDevicesPassRawBytesThroughUnchanged) {
    const Bytes command = pattern(33);
    handler = [](const Bytes&) { return hex("0102030405"); };
    // The element type is spelled out because the two pointers have different types and could not
    // be deduced as one list.
    for (DevAPI* dev : std::initializer_list<DevAPI*>{&keyboard, &printerDevice}) {
        // The link is shared by both devices; without clearing, the second round would count the
        // calls of the first.
        link->clear();
        unsigned long length = 0;
        ASSERT_EQ(
            dev->sendCommand(device(), &ctx, command.data(), command.size(), nullptr, &length),
            cosret::OK);
        EXPECT_EQ(length, 5u);
        unsigned char reply[5] = {};
        length = 4;
        EXPECT_EQ(dev->sendCommand(device(), &ctx, command.data(), command.size(), reply, &length),
                  cosret::BUFFER_TOO_SMALL);
        EXPECT_EQ(length, 4u);
        length = sizeof(reply);
        ASSERT_EQ(dev->sendCommand(device(), &ctx, command.data(), command.size(), reply, &length),
                  cosret::OK);
        EXPECT_EQ(ToHex(Bytes(reply, reply + length)), "0102030405");
        const std::vector<emu::HostCall> calls = link->calls();
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_EQ(calls[0].out, command);
        // The room offered to the link does not depend on the caller's buffer: this first call had
        // none.
        EXPECT_EQ(calls[0].capacity, 102400u);
    }
}

// An empty command is legal as long as its pointer is not null. A null command, a null length or a
// missing transport is refused without traffic.
TEST_F(BluetoothDevicesTest, AnEmptyCommandIsSentAndMissingArgumentsAreRefused) {
    const unsigned char none = 0;
    unsigned long length = 0;
    link->queue(hex("AA"));
    ASSERT_EQ(keyboard.sendCommand(device(), &ctx, &none, 0ul, nullptr, &length), cosret::OK);
    EXPECT_EQ(length, 1u);
    EXPECT_TRUE(link->calls().at(0).out.empty());
    // Clears the earlier, successful call so that the empty list below speaks for the refused
    // calls alone.
    link->clear();
    EXPECT_EQ(keyboard.sendCommand(device(), &ctx, nullptr, 1ul, nullptr, &length),
              cosret::BASEAPI_INVALID);
    EXPECT_EQ(keyboard.sendCommand(device(), &ctx, &none, 1ul, nullptr, nullptr),
              cosret::BASEAPI_INVALID);
    DevAPI_BluetoothKeyboard orphan(nullptr);
    EXPECT_EQ(orphan.sendCommand(device(), &ctx, &none, 1ul, nullptr, &length),
              cosret::BASEAPI_INVALID);
    EXPECT_EQ(orphan.initdevice(device(), &ctx, nullptr, 512), cosret::BASEAPI_INVALID);
    EXPECT_TRUE(link->calls().empty());
    // An error of the I/O layer reaches the caller as it is, with the devio code.
    link->failNextCall(devio::TIMEOUT);
    EXPECT_EQ(keyboard.sendCommand(device(), &ctx, &none, 1ul, nullptr, &length), devio::TIMEOUT);
}

TEST_F(BluetoothDevicesTest, NoInformationIsOffered) {
    for (DevAPI* dev : std::initializer_list<DevAPI*>{&keyboard, &printerDevice}) {
        // Starts non-zero so that the 0 must have been written by the call.
        unsigned int mask = 5;
        EXPECT_EQ(dev->getSupportedDevInfo(nullptr), cosret::ARGUMENTBAD);
        ASSERT_EQ(dev->getSupportedDevInfo(&mask), cosret::OK);
        EXPECT_EQ(mask, 0u);
        _COSAPI_DevInfo info{};
        // Even a request for no information at all, mask 0, is answered with NOT_SUPPORTED.
        // Initialising, by contrast, succeeds without sending anything.
        EXPECT_EQ(dev->getDeviceInfo(device(), &ctx, 0, &info), cosret::NOT_SUPPORTED);
        EXPECT_EQ(dev->getDeviceInfo(device(), &ctx, 0x8, &info), cosret::NOT_SUPPORTED);
        EXPECT_EQ(dev->initdevice(device(), &ctx, nullptr, 512), cosret::OK);
    }
    char buffer[16];
    EXPECT_EQ(printer.getPrinterConfig(device(), &ctx, buffer, sizeof(buffer)),
              cosret::NOT_SUPPORTED);
    EXPECT_TRUE(link->calls().empty());
}

// The configuration text becomes the body of a single packet, and the one byte in the answer
// decides the return code.
TEST_F(BluetoothDevicesTest, TheConfigurationGoesOutAsOneModuleCommand) {
    Bytes seen;
    unsigned char status = 0x00;
    // The handler receives the unwrapped body and returns the answer's body. It captures by
    // reference, so changing the status variable later changes what the printer answers without
    // installing a new handler.
    handler = emu::modulePacketAnswers([&](const Bytes& body) {
        seen = body;
        return Bytes{status};
    });
    ASSERT_EQ(printer.setPrinterConfig(device(), &ctx, "density=3"), cosret::OK);
    ASSERT_EQ(link->calls().size(), 1u);
    // The module's own packet builder makes the same packet of the same body.
    EXPECT_EQ(seen, hex("50 64656E736974793D33"));
    EXPECT_EQ(ToHex(link->calls()[0].out), ToHex(emu::buildPacket(seen, nullptr)));
    // The printer's status is the result.
    const struct {
        unsigned char status;
        COSAPI_RET expected;
    } statuses[] = {{0xF6, cosret::DEV_STORAGE_ERROR}, {0xFC, cosret::COMMAND_INVALID}};
    for (const auto& s : statuses) {
        status = s.status;
        EXPECT_EQ(printer.setPrinterConfig(device(), &ctx, "x"), s.expected);
    }
}

// With a key set on the transport, the same command is sent sealed. The host and device halves
// come from one shared key, so the emulator can open the packet and see the plain body 50 61 62.
TEST_F(BluetoothDevicesTest, TheConfigurationGoesOutSealedUnderAChannelKey) {
    devicetest::SharedKey key;
    Bytes seen;
    handler = emu::modulePacketAnswers(
        [&](const Bytes& body) {
            seen = body;
            return hex("E3");
        },
        key.device);
    transport.m_curCryptParam = &key.host;
    EXPECT_EQ(printer.setPrinterConfig(device(), &ctx, "ab"), cosret::DEV_OP_CANCEL);
    EXPECT_EQ(seen, hex("50 6162"));
    // The byte at offset 5 of the packet is 1 when it is sealed.
    EXPECT_EQ(link->calls().at(0).out.at(5), 1);
}

// Empty or null text and a missing transport are caught before sending, which is why the call list
// is checked ahead of the last case. That one does send, and an answer that is not a valid packet
// is reported as bad data, not as a printer status.
TEST_F(BluetoothDevicesTest, BadConfigurationsAreRefusedBeforeAnythingIsSent) {
    EXPECT_EQ(printer.setPrinterConfig(device(), &ctx, ""), cosret::ARGUMENTBAD);
    EXPECT_EQ(printer.setPrinterConfig(device(), &ctx, nullptr), cosret::ARGUMENTBAD);
    PrinterAPI_BluetoothPrinter orphan(nullptr);
    EXPECT_EQ(orphan.setPrinterConfig(device(), &ctx, "a"), cosret::BASEAPI_INVALID);
    EXPECT_TRUE(link->calls().empty());
    answerWith(hex("EF01FFFF00 00 0001 00 1234"));
    EXPECT_EQ(printer.setPrinterConfig(device(), &ctx, "a"), cosret::RECEIVE_DATA_INVALID);
}

}  // namespace
