/*
 * Drives three lock module APIs, one over HID and two over a serial line, against emulated
 * firmware, and checks the result codes together with the bytes that reached the module. A fixture
 * holds the transport, the API object bound to it and the canned answer. A test sets the answer
 * first, then calls the API, then reads the frames or packages that the firmware recorded. The
 * handlers look at the answer fields when a request arrives, so a test can change them between two
 * calls. Refusal tests compare the traffic as well, which tells an argument check from an error
 * that the module reported.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "COSAPI/management/DevAPI_HIDLockFPModule.h"
#include "COSAPI/management/DevAPI_SerialLock2FPModule.h"
#include "COSAPI/management/DevAPI_SerialLockFPModule.h"
#include "COSAPI/management/LockModuleFamilyValues.h"
#include "COSAPI/management/WBFFamilyValues.h"
#include "emulator/serial/SerialLockFirmware.h"
#include "tests/unit/transport/HidTestSupport.h"
#include "tests/unit/transport/SerialTestSupport.h"

namespace {

using hidtest::Bytes;
using hidtest::withoutTrailer;

// The guard is a reference to an array of four, so a guard word of another length does not
// compile. `head` is taken by value and the caller's bytes stay unchanged.
Bytes withGuard(Bytes head, const uint8_t (&guard)[4]) {
    head.insert(head.end(), guard, guard + 4);
    return head;
}

// The closing zero of the string is left out, so the replies built from this carry bare text.
Bytes textBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The HID lock module answers each APDU with `data` and the status word `sw`. It sends
// no report after its reply: reading one would wait for ever.
class HIDLockModuleTest : public hidtest::HidTest {
  protected:
    HIDLockModuleTest() : HidTest(withoutTrailer()) {
        // The status word goes out high byte first behind the data: with two data bytes and 0x9000
        // the reply is four bytes long and ends in 0x90, 0x00.
        handler = [this](const Bytes&) {
            Bytes reply = data;
            reply.push_back(static_cast<uint8_t>(sw >> 8));
            reply.push_back(static_cast<uint8_t>(sw));
            return reply;
        };
    }
    // Reads into the shared `info`, which is not cleared between calls; the bounds test relies on
    // that to see what a refused read leaves behind.
    COSAPI_RET readVersion(unsigned int flags = devinfo::FIRMWARE_VERSION) {
        return api.getDeviceInfo(device(), &ctx, flags, &info);
    }

    // Declared ahead of `api` so that the transport is destroyed after the object that points to
    // it.
    BaseAPIEx_HIDKey transport;
    DevAPI_HIDLockFPModule api{&transport};
    _COSAPI_DevInfo info{};
    Bytes data;
    // 0x9000 is the ISO 7816 status word for success; a test that wants a refusal overwrites it.
    uint16_t sw = 0x9000;
};

TEST_F(HIDLockModuleTest, VersionTextFromItsApdu) {
    data = textBytes("LOCK-418 2.1");
    ASSERT_EQ(readVersion(), cosret::OK);
    EXPECT_STREQ(info.szFirmwareVersion, "LOCK-418 2.1");
    EXPECT_EQ(firmware.frames(), (std::vector<Bytes>{{0x80, 0xFB, 0x00, 0x00, 0x00}}));
    // 0x8000 has a single bit set, so this module offers one kind of information.
    unsigned int mask = 0;
    ASSERT_EQ(api.getSupportedDevInfo(&mask), cosret::OK);
    EXPECT_EQ(mask, 0x8000u);
}

// The longest text accepted is 127 characters; one more makes the reply invalid.
TEST_F(HIDLockModuleTest, VersionTextBounds) {
    data = Bytes(127, 'v');
    ASSERT_EQ(readVersion(), cosret::OK);
    EXPECT_EQ(std::string(info.szFirmwareVersion), std::string(127, 'v'));
    data = Bytes(128, 'w');
    EXPECT_EQ(readVersion(), cosret::RECEIVE_DATA_INVALID);
    // The refused text would have begun with 'w': the first character shows that the earlier
    // result was not overwritten.
    EXPECT_EQ(info.szFirmwareVersion[0], 'v');
    // A reply of nothing but the status word is a valid, empty text, and it has to replace the 127
    // characters that are still in `info`.
    data.clear();
    ASSERT_EQ(readVersion(), cosret::OK);
    EXPECT_STREQ(info.szFirmwareVersion, "");
}

TEST_F(HIDLockModuleTest, RefusedVersionReadIsTheModulesStatus) {
    // The exact error code is left open here; what counts is that the refusal comes through, and
    // that it is not answered by a second attempt.
    sw = 0x6A80;
    EXPECT_NE(readVersion(), cosret::OK);
    EXPECT_EQ(firmware.frames().size(), 1u);
}

// Flags of zero ask for nothing and succeed, the serial number is not on offer, and a null
// destination is a bad argument. The empty frame list at the end covers these calls together, so
// they are settled before an exchange starts.
TEST_F(HIDLockModuleTest, WithoutTheVersionFlagNothingIsSent) {
    EXPECT_EQ(readVersion(0), cosret::OK);
    EXPECT_EQ(readVersion(devinfo::SERIAL_NUMBER), cosret::NOT_SUPPORTED);
    EXPECT_EQ(api.getDeviceInfo(device(), &ctx, devinfo::FIRMWARE_VERSION, nullptr),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(api.getSupportedDevInfo(nullptr), cosret::ARGUMENTBAD);
    EXPECT_TRUE(firmware.frames().empty());
}

TEST_F(HIDLockModuleTest, ToLoaderSendsTheGuardWordWithItsOwnTimeout) {
    ASSERT_EQ(api.toLoader(device(), &ctx, 0ul, 0ul, 1), cosret::OK);
    // The last byte of the APDU header, 0x04, is the length of the guard word that follows it,
    // which makes a command of 5 + 4 = 9 bytes.
    EXPECT_EQ(firmware.frames(), (std::vector<Bytes>{withGuard({0x80, 0xFE, 0x00, 0x00, 0x04},
                                                               lock_family::kToLoaderGuard)}));
    // The limit of 1000 has to be switched on as well as set in the calls made for the exchange.
    for (const emu::HostCall& call : devicetest::exchangeCalls(*link)) {
        EXPECT_EQ(call.control.timeoutEnabled, 1);
        EXPECT_EQ(call.control.timeout, 1000u);
    }
    // Form 3 is refused by this module; the frame count stays at the one sent by form 1.
    EXPECT_EQ(api.toLoader(device(), &ctx, 0ul, 0ul, 3), cosret::ARGUMENTBAD);
    EXPECT_EQ(firmware.frames().size(), 1u);
}

TEST_F(HIDLockModuleTest, ClearErasesTheFirmware) {
    ASSERT_EQ(api.clearCOS(device(), &ctx), cosret::OK);
    EXPECT_EQ(firmware.frames(), (std::vector<Bytes>{{0x80, 0x1A, 0x00, 0x00, 0x00}}));
    // From here on the module refuses, and clearUserCOS has to hand that on as a failure.
    sw = 0x6982;
    EXPECT_NE(api.clearUserCOS(device(), &ctx), cosret::OK);
}

TEST_F(HIDLockModuleTest, RawApduGoesOutAsItStandsAndTheWholeReplyComesBack) {
    data = {0x11, 0x22};
    const unsigned char command[] = {0x80, 0xCA, 0x00, 0x00, 0x02};
    // A null reply buffer asks for the size: two data bytes and two status bytes give 4. The
    // command still goes to the module, as the recorded frame shows.
    unsigned long length = 0;
    ASSERT_EQ(api.sendCommand(device(), &ctx, command, 5ul, nullptr, &length), cosret::OK);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(firmware.frames().back(), Bytes(command, command + 5));
    unsigned char reply[4] = {};
    // One byte less than needed. The length keeps the caller's 3 and is not raised to the required
    // 4, so it must be set again before the next call.
    length = 3;
    EXPECT_EQ(api.sendCommand(device(), &ctx, command, 5ul, reply, &length),
              cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 3u);
    length = sizeof(reply);
    ASSERT_EQ(api.sendCommand(device(), &ctx, command, 5ul, reply, &length), cosret::OK);
    EXPECT_EQ(Bytes(reply, reply + length), (Bytes{0x11, 0x22, 0x90, 0x00}));
}

TEST_F(HIDLockModuleTest, CommandSetTypes) {
    // Two header bytes, four address bytes, the identifier 0x01, the length 0x0003 and one content
    // byte, 0xFB. The length already counts the two sum bytes that the packet does not hold yet: 1
    // + 2 = 3.
    const Bytes packet = {0xEF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x03, 0xFB};
    unsigned long length = 0;
    // Type 4 takes a packet without its sum. The sum runs from the identifier on: 0x01 + 0x00 +
    // 0x03 + 0xFB = 0xFF, sent as 0x00, 0xFF.
    ASSERT_EQ(api.sendCommandEx(device(), &ctx, 4u, packet.data(), 10ul, nullptr, &length),
              cosret::OK);
    // The framing appends the packet's sum.
    EXPECT_EQ(firmware.frames().back(),
              (Bytes{0xEF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x03, 0xFB, 0x00, 0xFF}));
    // Type 2 sends the bytes unchanged: these three are no whole packet, and nothing is appended
    // to them.
    ASSERT_EQ(api.sendCommandEx(device(), &ctx, 2u, packet.data(), 3ul, nullptr, &length),
              cosret::OK);
    EXPECT_EQ(firmware.frames().back(), (Bytes{0xEF, 0x01, 0xFF}));
    // Taken before the refused calls and compared after them: an unsupported type, a null command
    // and a null length must not add a frame.
    const size_t sent = firmware.frames().size();
    EXPECT_EQ(api.sendCommandEx(device(), &ctx, 3u, packet.data(), 10ul, nullptr, &length),
              cosret::NOT_SUPPORTED);
    EXPECT_EQ(api.sendCommandEx(device(), &ctx, 2u, nullptr, 10ul, nullptr, &length),
              cosret::BASEAPI_INVALID);
    EXPECT_EQ(api.sendCommand(device(), &ctx, packet.data(), 10ul, nullptr, nullptr),
              cosret::BASEAPI_INVALID);
    EXPECT_EQ(firmware.frames().size(), sent);
}

TEST_F(HIDLockModuleTest, MissingTransport) {
    // The device and context are valid, which leaves the null transport as the cause of the
    // errors.
    DevAPI_HIDLockFPModule orphan(nullptr);
    const unsigned char command[] = {0x80};
    unsigned long length = 0;
    EXPECT_EQ(orphan.getDeviceInfo(device(), &ctx, devinfo::FIRMWARE_VERSION, &info),
              cosret::BASEAPI_INVALID);
    EXPECT_EQ(orphan.toLoader(device(), &ctx, 0ul, 0ul, 1), cosret::BASEAPI_INVALID);
    EXPECT_EQ(orphan.clearCOS(device(), &ctx), cosret::BASEAPI_INVALID);
    EXPECT_EQ(orphan.sendCommand(device(), &ctx, command, 1ul, nullptr, &length),
              cosret::BASEAPI_INVALID);
    EXPECT_TRUE(firmware.frames().empty());
}

// A lock module on a serial line: every package gets an acknowledgement with `code` and
// `data`.
template <class Api>
class SerialLockTest : public serialtest::SerialTest<emu::SerialLockFirmware> {
  protected:
    void SetUp() override {
        SerialTest::SetUp();
        // The acknowledgement repeats the request's address. Its content is `code` followed by
        // `data`, so code 0x00 with data 0x42 gives the content 0x00, 0x42.
        firmware.setHandler([this](const emu::LockPacket& request) {
            emu::LockPacket ack;
            ack.address = request.address;
            ack.identifier = emu::SerialLockFirmware::kAcknowledgement;
            ack.content = {code};
            ack.content.insert(ack.content.end(), data.begin(), data.end());
            return std::optional<emu::LockPacket>(ack);
        });
    }
    // The contents (instruction and data) of the packages the module read.
    std::vector<Bytes> contents() const {
        // Address and identifier are dropped here; a test that needs them reads
        // `firmware.packets()` itself.
        std::vector<Bytes> found;
        for (const emu::LockPacket& packet : firmware.packets()) {
            found.push_back(packet.content);
        }
        return found;
    }

    BaseAPIEx_SerialLockFPModule transport;
    Api api{&transport};
    // 0x00 reports success; another value stands for a refusal by the module.
    uint8_t code = 0x00;
    Bytes data;
};

using SerialLockModuleTest = SerialLockTest<DevAPI_SerialLockFPModule>;

TEST_F(SerialLockModuleTest, BaudCodesAreTheRateIn9600s) {
    const struct {
        // The code is the rate divided by 9600 with the remainder dropped: 115200 / 9600 = 12 =
        // 0x0C, and 10000 / 9600 gives 1, so a rate between the steps is accepted and rounded
        // down.
        unsigned int baud;
        uint8_t code;
    } cases[] = {{9600, 0x01}, {19200, 0x02}, {57600, 0x06}, {115200, 0x0C}, {10000, 0x01}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.baud);
        // The four parameters after the rate have no place in the package: the expected content
        // ends with the baud code, whatever they are.
        ASSERT_EQ(api.switchSerialParameter(device(), &ctx, c.baud, 1, 2, 3, 4), cosret::OK);
        EXPECT_EQ(contents().back(), (Bytes{0x0E, 0x04, c.code}));
    }
}

TEST_F(SerialLockModuleTest, RatesOutsideTheLineAreRefusedUnsent) {
    // The values sit just outside both ends of the accepted range, 9600 to 115200, with one
    // further out on either side.
    for (unsigned int baud : {0u, 9599u, 115201u, 230400u}) {
        EXPECT_EQ(api.switchSerialParameter(device(), &ctx, baud, 0, 0, 0, 0), cosret::ARGUMENTBAD)
            << baud;
    }
    EXPECT_EQ(writes(), 0u);
}

TEST_F(SerialLockModuleTest, RefusedBaudSwitchIsTheModulesCode) {
    // The rate itself is valid, so the failure can come from the acknowledgement alone.
    code = 0x01;
    EXPECT_NE(api.switchSerialParameter(device(), &ctx, 57600, 0, 0, 0, 0), cosret::OK);
}

TEST_F(SerialLockModuleTest, ToLoaderAndClear) {
    // Both commands are bare instruction bytes with their data, without the APDU header that the
    // HID module needs.
    ASSERT_EQ(api.toLoader(device(), &ctx, 0ul, 0ul, 1), cosret::OK);
    ASSERT_EQ(api.clearCOS(device(), &ctx, 0ul), cosret::OK);
    EXPECT_EQ(contents(),
              (std::vector<Bytes>{withGuard({0xFE}, lock_family::kToLoaderGuard), {0x1A, 0x01}}));
    // The test sets no address, and the package goes to 0xFF in the four address bytes.
    EXPECT_EQ(firmware.packets()[0].address, (std::array<uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(api.toLoader(device(), &ctx, 0ul, 0ul, 3), cosret::ARGUMENTBAD);
    EXPECT_EQ(firmware.packets().size(), 2u);
}

// Unlike the other two modules, this one answers NOT_SUPPORTED even when the flags are zero.
TEST_F(SerialLockModuleTest, TellsNothingAboutItself) {
    _COSAPI_DevInfo info{};
    for (unsigned int flags : {0u, devinfo::FIRMWARE_VERSION, devinfo::SERIAL_NUMBER}) {
        EXPECT_EQ(api.getDeviceInfo(device(), &ctx, flags, &info), cosret::NOT_SUPPORTED);
    }
    // Starts at a value other than zero, so that the zero read back proves the mask was written.
    unsigned int mask = 7;
    ASSERT_EQ(api.getSupportedDevInfo(&mask), cosret::OK);
    EXPECT_EQ(mask, 0u);
    EXPECT_EQ(writes(), 0u);
}

TEST_F(SerialLockModuleTest, RawPackets) {
    data = {0x42};
    const Bytes packet = {0xEF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x03, 0x1D};
    unsigned long length = 0;
    // The packet goes in without its sum. The size asked for is 2 + 4 + 1 + 2 + 1 + 1 = 11, the
    // last byte being the 0x42 set above.
    ASSERT_EQ(api.sendCommand(device(), &ctx, packet.data(), 10ul, nullptr, &length), cosret::OK);
    // The acknowledgement without its sum: header, address, identifier, length, code, data.
    EXPECT_EQ(length, 11u);
    EXPECT_EQ(contents().back(), (Bytes{0x1D}));
    // Type 1 is the framed packet on this line; type 4, which the HID module takes, is refused
    // before it is sent.
    ASSERT_EQ(api.sendCommandEx(device(), &ctx, 1u, packet.data(), 10ul, nullptr, &length),
              cosret::OK);
    EXPECT_EQ(firmware.packets().size(), 2u);
    EXPECT_EQ(api.sendCommandEx(device(), &ctx, 4u, packet.data(), 10ul, nullptr, &length),
              cosret::NOT_SUPPORTED);
    EXPECT_EQ(api.sendCommandEx(device(), &ctx, 1u, packet.data(), 10ul, nullptr, nullptr),
              cosret::BASEAPI_INVALID);
    EXPECT_EQ(firmware.packets().size(), 2u);
}

TEST_F(SerialLockModuleTest, MissingTransport) {
    DevAPI_SerialLockFPModule orphan(nullptr);
    // 9600 is a valid rate, so the range check cannot be what refuses this call.
    EXPECT_EQ(orphan.switchSerialParameter(device(), &ctx, 9600, 0, 0, 0, 0),
              cosret::BASEAPI_INVALID);
    EXPECT_EQ(orphan.toLoader(device(), &ctx, 0ul, 0ul, 1), cosret::BASEAPI_INVALID);
    EXPECT_EQ(orphan.clearCOS(device(), &ctx), cosret::BASEAPI_INVALID);
    EXPECT_EQ(writes(), 0u);
}

using SerialLock2ModuleTest = SerialLockTest<DevAPI_SerialLock2FPModule>;

TEST_F(SerialLock2ModuleTest, VersionTextFromTheModule) {
    data = textBytes("LOCK2 3.0.1");
    _COSAPI_DevInfo info{};
    ASSERT_EQ(api.getDeviceInfo(device(), &ctx, devinfo::FIRMWARE_VERSION, &info), cosret::OK);
    EXPECT_STREQ(info.szFirmwareVersion, "LOCK2 3.0.1");
    EXPECT_EQ(contents(), (std::vector<Bytes>{{0xFB}}));
    // One character too many: the read fails and the text from the first read stays in place.
    data = Bytes(128, 'x');
    EXPECT_EQ(api.getDeviceInfo(device(), &ctx, devinfo::FIRMWARE_VERSION, &info),
              cosret::RECEIVE_DATA_INVALID);
    EXPECT_STREQ(info.szFirmwareVersion, "LOCK2 3.0.1");
}

TEST_F(SerialLock2ModuleTest, OtherFlagsSendNothing) {
    _COSAPI_DevInfo info{};
    // Zero flags succeed here without traffic, as they do for the HID module.
    EXPECT_EQ(api.getDeviceInfo(device(), &ctx, 0, &info), cosret::OK);
    EXPECT_EQ(api.getDeviceInfo(device(), &ctx, devinfo::SERIAL_NUMBER, &info),
              cosret::NOT_SUPPORTED);
    EXPECT_EQ(writes(), 0u);
}

TEST_F(SerialLock2ModuleTest, ToLoaderWithTheModulesGuardWordAndNoClearOrBaud) {
    ASSERT_EQ(api.toLoader(device(), &ctx, 0ul, 0ul, 1), cosret::OK);
    // The instruction is the same 0xFE as for the other serial module, but the guard word comes
    // from the other family's values.
    EXPECT_EQ(contents(), (std::vector<Bytes>{withGuard({0xFE}, wbf_family::kToLoaderGuard)}));
    EXPECT_EQ(api.toLoader(device(), &ctx, 0ul, 0ul, 3), cosret::ARGUMENTBAD);
    EXPECT_EQ(api.clearCOS(device(), &ctx), cosret::NOT_SUPPORTED);
    EXPECT_EQ(api.switchSerialParameter(device(), &ctx, 9600, 0, 0, 0, 0), cosret::NOT_SUPPORTED);
    EXPECT_EQ(firmware.packets().size(), 1u);
}

}  // namespace
