/*
 * Checks the device side of the same five SKF key kinds: device information, firmware erase, raw
 * commands and connection set-up. A table row supplies the class, the transport and the expected
 * command sets, and the tests compare the recorded requests with it. Device information is the
 * most involved path: flags are checked first, one command fetches the reply, the asked fields are
 * filled from it or from fixed values, and the version text follows through a second command.
 * Blocks are filled with 0xEE beforehand, so the tests can also see which fields a call left
 * alone.
 */
#include <cstring>
#include <functional>
#include <memory>

#include "COSAPI/devices/DevAPI_SKFKeys.h"
#include "COSAPI/devices/SKFKeyFamilyValues.h"
#include "tests/keys/KeyTestSupport.h"

namespace {

using namespace keytest;

// The flags the key offers, joined: 0x8, 0x10, 0x800, 0x1000, 0x8000, 0x20000 and 0x100000. A flag
// outside this mask makes the whole request fail.
constexpr unsigned int kAllInfo = 0x129818;
constexpr const char* kInfoCommand = "80 04 00 00 00 00 00";

// One row of the parameter table. Information and raw commands have separate command sets and
// channel flags, because a kind may send the two differently.
struct DevKind {
    const char* name;
    std::function<std::unique_ptr<DevAPI>(Transports&, bool)> make;
    std::function<const CmdCryptParam*(Transports&)> channel;
    const char* framing;
    const char* infoSet;
    bool infoChannel;  // 80 04 passes the transport's channel parameter
    const char* rawSet;
    bool rawChannel;  // the pass-through passes it
    bool clears;      // clearCOS erases the firmware
};

// Takes a pointer to a member of Transports instead of a transport, since the table is built
// before any fixture exists. The device made later points into the Transports it is given and must
// not outlive it.
template <class Api, class Transport>
std::function<std::unique_ptr<DevAPI>(Transports&, bool)> deviceMaker(
    Transport Transports::*member) {
    return [member](Transports& t, bool with) {
        return std::make_unique<Api>(with ? &(t.*member) : nullptr);
    };
}

// The parameter is read when the returned function is called, not when the table is built, so the
// result belongs to the current test's transport.
template <class Transport>
std::function<const CmdCryptParam*(Transports&)> channelOf(Transport Transports::*member) {
    return [member](Transports& t) { return (t.*member).m_curCryptParam; };
}

// Serial differs most: both its information and raw commands carry the channel, and it has a raw
// command set of its own. Serial and UartUKey are the two rows whose clearCOS is not offered.
std::vector<DevKind> devKinds() {
    return {
        {"HID", deviceMaker<DevAPI_SKFKey>(&Transports::hid), channelOf(&Transports::hid), "hid",
         "CMDSET_UKEYEX", false, "CMDSET_BINSTREAM", false, true},
        {"SPI", deviceMaker<DevAPI_SKFSPIKey>(&Transports::spi), channelOf(&Transports::spi), "spi",
         "CMDSET_UKEYEX", false, "CMDSET_BINSTREAM", false, true},
        {"Serial", deviceMaker<DevAPI_SKFSerial>(&Transports::serial),
         channelOf(&Transports::serial), "serial", "CMDSET_UKEYEX", true, "CMDSET_UKEYBIN", true,
         false},
        {"UKey", deviceMaker<DevAPI_SKFUKey>(&Transports::wbf), channelOf(&Transports::wbf), "wbf",
         "CMDSET_UKEYEX", false, "CMDSET_BINSTREAM", false, true},
        {"UartUKey", deviceMaker<DevAPI_SKFUartUKey>(&Transports::wbf), channelOf(&Transports::wbf),
         "wbf", "CMDSET_UARTUKEYEX", false, "CMDSET_BINSTREAM", false, false},
    };
}

// The key's SKF device information: `n` bytes, each different from its neighbours.
Bytes infoReply(size_t n = 234) {
    Bytes reply(n);
    for (size_t i = 0; i < n; ++i) {
        // The step 7 is odd, so the values repeat only after 256 bytes and all 234 differ. A field
        // read from a wrong offset therefore shows up at once: byte 198 is 0x6D and byte 199 is
        // 0x74.
        reply[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    return reply;
}

// A block whose every byte shows whether it was written.
_COSAPI_DevInfo untouched() {
    _COSAPI_DevInfo info;
    std::memset(&info, 0xEE, sizeof(info));
    return info;
}

Bytes bytesAt(const uint8_t* data, size_t n) {
    return Bytes(data, data + n);
}

class SKFKeyDeviceTest : public KeyTest, public ::testing::WithParamInterface<DevKind> {
  protected:
    void SetUp() override {
        KeyTest::SetUp();
        transports.holdChannelKeys();
        dev = GetParam().make(transports, true);
    }

    // The one request's set, channel and framing.
    void expectRequest(const KeyRequest& request, const char* cmdSet, bool withChannel) {
        EXPECT_EQ(request.op, keydouble::SendOp::Command);
        EXPECT_EQ(request.cmdSet, cmdSet);
        // Compares the pointer itself: the request must carry this transport's own parameter, not
        // just a non-null one.
        EXPECT_EQ(request.crypt, withChannel ? GetParam().channel(transports) : nullptr);
        EXPECT_FALSE(request.control);
        EXPECT_EQ(request.device, device);
        EXPECT_EQ(request.context.timeout, 777u);
        EXPECT_EQ(request.framing.kind, GetParam().framing);
        expectSKFKeyFraming(request.framing);
    }

    // Must stay above dev, which is built on a pointer into it and so has to be destroyed first.
    Transports transports;
    std::unique_ptr<DevAPI> dev;
};

// A request that mixes a known flag with an unknown one, such as 0x8 | 0x4, is refused as a whole.
// The serial number stays at 0xEE although its flag was set.
TEST_P(SKFKeyDeviceTest, PublishesItsMaskAndRefusesOtherFlagsWithNothingSent) {
    unsigned int mask = 0;
    EXPECT_EQ(dev->getSupportedDevInfo(nullptr), cosret::ARGUMENTBAD);
    ASSERT_EQ(dev->getSupportedDevInfo(&mask), cosret::OK);
    EXPECT_EQ(mask, kAllInfo);
    for (unsigned int flags : {0x2u, 0x4u, 0x10000u, 0x40000u, 0x80000u, 0x200000u, 0x8u | 0x4u,
                               kAllInfo | 0x80000000u}) {
        SCOPED_TRACE(flags);
        _COSAPI_DevInfo info = untouched();
        EXPECT_EQ(dev->getDeviceInfo(device, &ctx, flags, &info), cosret::NOT_SUPPORTED);
        EXPECT_EQ(bytesAt(info.pbSerialNumber, 32), Bytes(32, 0xEE));
    }
    EXPECT_EQ(script().requestCount(), 0u);
}

TEST_P(SKFKeyDeviceTest, MissingTransportOrBlockFailsBeforeAnythingIsSent) {
    _COSAPI_DevInfo info{};
    EXPECT_EQ(dev->getDeviceInfo(device, &ctx, 0x8, nullptr), cosret::ARGUMENTBAD);
    // From here on the device has no transport, which is reported as BASEAPI_INVALID. The kinds
    // that do not offer the erase answer NOT_SUPPORTED even then.
    dev = GetParam().make(transports, false);
    const unsigned char command[] = {0x00, 0x84, 0x00, 0x00, 0x08};
    unsigned long length = 16;
    unsigned char out[16];
    const unsigned char name[] = "/dev/key0";
    EXPECT_EQ(dev->getDeviceInfo(device, &ctx, 0x8, &info), cosret::BASEAPI_INVALID);
    EXPECT_EQ(dev->initdevice(device, &ctx, name, sizeof(name)), cosret::BASEAPI_INVALID);
    EXPECT_EQ(dev->sendCommand(device, &ctx, command, sizeof(command), out, &length),
              cosret::BASEAPI_INVALID);
    EXPECT_EQ(dev->clearCOS(device, &ctx),
              GetParam().clears ? cosret::BASEAPI_INVALID : cosret::NOT_SUPPORTED);
    EXPECT_EQ(script().requestCount(), 0u);
}

// A flag combination and the groups of fields it must fill. The two enrolment counts share one
// entry, because either 0x20000 or 0x100000 fills both.
struct FlagCase {
    unsigned int flags;
    bool serial, version, indexEnd, startIndex, counts;
};

// The information command goes out even with no flag set. Serial number and version are copied
// from the reply; the finger index range and the enrolment counts are fixed values that do not
// depend on it.
TEST_P(SKFKeyDeviceTest, FillsTheAskedFieldsFromTheReplyOffsetsAndTheFixedValues) {
    const Bytes reply = infoReply();
    // The 32 bytes at offsets 164 to 195. The version takes only two bytes, 198 and 199, and the
    // rest of its four-byte field is set to zero.
    const Bytes serial(reply.begin() + 164, reply.begin() + 196);
    const Bytes version{reply[198], reply[199], 0, 0};
    const std::vector<FlagCase> cases = {
        {0x0, false, false, false, false, false},
        {0x8, true, false, false, false, false},
        {0x10, false, true, false, false, false},
        {0x800, false, false, true, false, false},
        {0x1000, false, false, false, true, false},
        {0x20000, false, false, false, false, true},
        {0x100000, false, false, false, false, true},
        {0x8 | 0x10 | 0x800 | 0x1000 | 0x20000 | 0x100000, true, true, true, true, true},
    };
    ctx.timeout = 777;
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.flags);
        script().reset();
        script().push(KeyAnswer::reply(reply));
        _COSAPI_DevInfo info = untouched();
        ASSERT_EQ(dev->getDeviceInfo(device, &ctx, c.flags, &info), cosret::OK);
        ASSERT_EQ(sent(), std::vector<std::string>{kInfoCommand});
        expectRequest(script().requests()[0], GetParam().infoSet, GetParam().infoChannel);
        EXPECT_EQ(bytesAt(info.pbSerialNumber, 32), c.serial ? serial : Bytes(32, 0xEE));
        EXPECT_EQ(bytesAt(info.pbCOSVersion, 4), c.version ? version : Bytes(4, 0xEE));
        EXPECT_EQ(info.dwFPIndexEnd, c.indexEnd ? 10u : 0xEEEEEEEEu);
        EXPECT_EQ(info.dwFPStartIndex, c.startIndex ? 0u : 0xEEEEEEEEu);
        EXPECT_EQ(info.dwMaxEnrollCount, c.counts ? 10u : 0xEEEEEEEEu);
        EXPECT_EQ(info.dwMinEnrollCount, c.counts ? 8u : 0xEEEEEEEEu);
        EXPECT_EQ(static_cast<unsigned char>(info.szFirmwareVersion[0]), 0xEE);
    }
}

// The limit is the end of the last asked field: 164 + 32 = 196 bytes for the serial number and 200
// for the version. An empty reply is enough when only fixed values are asked. With 199 bytes and
// 0x10 | 0x800 even the fixed field stays unwritten, so lengths have to be checked before the
// first write.
TEST_P(SKFKeyDeviceTest, AReplyTooShortForAnAskedFieldWritesNothing) {
    struct ShortCase {
        size_t length;
        unsigned int flags;
        COSAPI_RET result;
    };
    const std::vector<ShortCase> cases = {
        {0, 0x8, cosret::RECEIVE_DATA_INVALID},
        {195, 0x8, cosret::RECEIVE_DATA_INVALID},
        {196, 0x8, cosret::OK},
        {199, 0x10, cosret::RECEIVE_DATA_INVALID},
        {199, 0x10 | 0x800, cosret::RECEIVE_DATA_INVALID},
        {200, 0x10, cosret::OK},
        {0, 0x800 | 0x20000, cosret::OK},
    };
    for (const ShortCase& c : cases) {
        SCOPED_TRACE(c.length);
        script().reset();
        script().push(KeyAnswer::reply(infoReply(c.length)));
        _COSAPI_DevInfo info = untouched();
        EXPECT_EQ(dev->getDeviceInfo(device, &ctx, c.flags, &info), c.result);
        if (c.result != cosret::OK) {
            EXPECT_EQ(bytesAt(reinterpret_cast<const uint8_t*>(&info), sizeof(info)),
                      Bytes(sizeof(info), 0xEE));
        }
    }
}

// The first two replies carry complete data beside a failing status word, and that data must be
// ignored. The version text is asked for as well, but one request shows that the failure stops the
// call before the second command.
TEST_P(SKFKeyDeviceTest, StatusWordsAndTransportFailuresComeBackWithNothingWritten) {
    const std::vector<std::pair<KeyAnswer, COSAPI_RET>> cases = {
        {KeyAnswer::reply(infoReply(), 0x6A81), cosret::NOT_SUPPORTED},
        {KeyAnswer::reply(infoReply(), 0x6982), cosret::DEV_NEED_PIN},
        {KeyAnswer::fail(cosret::COMMUNICATE_FAIL), cosret::COMMUNICATE_FAIL},
    };
    for (const auto& c : cases) {
        script().reset();
        script().push(c.first);
        _COSAPI_DevInfo info = untouched();
        EXPECT_EQ(dev->getDeviceInfo(device, &ctx, 0x8 | 0x800 | 0x8000, &info), c.second);
        EXPECT_EQ(script().requestCount(), 1u);
        EXPECT_EQ(bytesAt(reinterpret_cast<const uint8_t*>(&info), sizeof(info)),
                  Bytes(sizeof(info), 0xEE));
    }
}

TEST_P(SKFKeyDeviceTest, VersionTextComesFromModuleCommandA9ThroughTheChannel) {
    ctx.timeout = 777;
    // The longest text that fits: 127 characters and the closing zero byte take 128. The second
    // command passes the channel for each kind, including those that send the information command
    // without it.
    const std::string text(127, 'v');
    script().push(
        {KeyAnswer::reply(infoReply()), KeyAnswer::module(0x00, Bytes(text.begin(), text.end()))});
    _COSAPI_DevInfo info = untouched();
    ASSERT_EQ(dev->getDeviceInfo(device, &ctx, 0x8000, &info), cosret::OK);
    EXPECT_EQ(sent(), (std::vector<std::string>{kInfoCommand, "A9"}));
    expectRequest(script().requests()[1], "CMDSET_SMODULE", true);
    EXPECT_EQ(std::string(info.szFirmwareVersion), text);
    EXPECT_EQ(bytesAt(info.pbSerialNumber, 32), Bytes(32, 0xEE));
}

// The text is fetched last, after the other fields have been written. When it fails, the caller
// gets an error together with a filled serial number, unlike a short information reply, which
// leaves the block untouched.
TEST_P(SKFKeyDeviceTest, AVersionTextWithoutRoomForItsZeroByteFailsAfterTheOtherFields) {
    const Bytes reply = infoReply();
    const std::vector<std::pair<KeyAnswer, COSAPI_RET>> cases = {
        {KeyAnswer::module(0x00, Bytes(128, 'v')), cosret::RECEIVE_DATA_INVALID},
        {KeyAnswer::module(0xE7), cosret::DEV_FP_NO_FINGER},
        {KeyAnswer::fail(cosret::DEV_TIMEOUT), cosret::DEV_TIMEOUT},
    };
    for (const auto& c : cases) {
        script().reset();
        script().push({KeyAnswer::reply(reply), c.first});
        _COSAPI_DevInfo info = untouched();
        EXPECT_EQ(dev->getDeviceInfo(device, &ctx, 0x8 | 0x8000, &info), c.second);
        EXPECT_EQ(bytesAt(info.pbSerialNumber, 32),
                  Bytes(reply.begin() + 164, reply.begin() + 196));
        EXPECT_EQ(static_cast<unsigned char>(info.szFirmwareVersion[0]), 0xEE);
    }
}

TEST_P(SKFKeyDeviceTest, ClearCOSSendsTheEraseGuardWithoutChannelOrIsNotOffered) {
    ctx.timeout = 777;
    // Queued for each kind. Where the erase is not offered it has to stay unused; elsewhere the
    // status word 6985 must come back as DEV_STATE_INVALID.
    script().push(KeyAnswer::reply({}, 0x6985));
    if (!GetParam().clears) {
        EXPECT_EQ(dev->clearCOS(device, &ctx), cosret::NOT_SUPPORTED);
        EXPECT_EQ(script().requestCount(), 0u);
        return;
    }
    EXPECT_EQ(dev->clearCOS(device, &ctx), cosret::DEV_STATE_INVALID);
    const Bytes guard(skf_key_family::kEraseGuard, skf_key_family::kEraseGuard + 32);
    // The length byte 20 is hexadecimal for the 32 guard bytes that follow it.
    ASSERT_EQ(sent(), std::vector<std::string>{"80 ED 00 00 00 00 20 " + hexOf(guard)});
    expectRequest(script().requests()[0], "CMDSET_UKEYEX", false);
    script().push(KeyAnswer::reply());
    EXPECT_EQ(dev->clearCOS(device, &ctx), cosret::OK);
}

// The status word is left for the caller to read: the reply ends in 6A 82, yet the call returns OK
// and hands out all five bytes, those two included.
TEST_P(SKFKeyDeviceTest, RawCommandsPassUnchangedAndTheirReplyComesBackWhole) {
    ctx.timeout = 777;
    const Bytes command{0x00, 0x84, 0x00, 0x00, 0x08};
    const Bytes answer{0x11, 0x22, 0x33, 0x6A, 0x82};
    script().setDefault(KeyAnswer::raw(answer));
    unsigned char out[8] = {};
    unsigned long length = sizeof(out);
    ASSERT_EQ(dev->sendCommand(device, &ctx, command.data(), command.size(), out, &length),
              cosret::OK);
    EXPECT_EQ(bytesAt(out, length), answer);
    ASSERT_EQ(script().requestCount(), 1u);
    EXPECT_EQ(script().requests()[0].apdu, command);
    expectRequest(script().requests()[0], GetParam().rawSet, GetParam().rawChannel);

    // A null output buffer asks for the size. Only the reply can tell it, so asking already runs
    // the command on the key.
    unsigned long needed = 0;
    EXPECT_EQ(dev->sendCommand(device, &ctx, command.data(), command.size(), nullptr, &needed),
              cosret::OK);
    EXPECT_EQ(needed, answer.size());
    // One byte too little. The length keeps the caller's 4 here and does not report the 5 that
    // would be needed; the size query is the way to learn that.
    unsigned long shortLength = answer.size() - 1;
    EXPECT_EQ(dev->sendCommand(device, &ctx, command.data(), command.size(), out, &shortLength),
              cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(shortLength, answer.size() - 1);
}

// A null command or length gives BASEAPI_INVALID, the same code as a missing transport, although
// the transport is present here.
TEST_P(SKFKeyDeviceTest, RawCommandWithoutCommandOrLengthIsRefusedWithNothingSent) {
    const unsigned char command[] = {0x00, 0x84, 0x00, 0x00, 0x08};
    unsigned char out[8];
    unsigned long length = sizeof(out);
    EXPECT_EQ(dev->sendCommand(device, &ctx, static_cast<const unsigned char*>(nullptr), 5ul, out,
                               &length),
              cosret::BASEAPI_INVALID);
    EXPECT_EQ(dev->sendCommand(device, &ctx, command, sizeof(command), out,
                               static_cast<unsigned long*>(nullptr)),
              cosret::BASEAPI_INVALID);
    EXPECT_EQ(script().requestCount(), 0u);
}

// Names the tests after the row; the names have to stay unique and free of spaces and punctuation
// for GoogleTest to accept them.
INSTANTIATE_TEST_SUITE_P(Kinds, SKFKeyDeviceTest, ::testing::ValuesIn(devKinds()),
                         [](const ::testing::TestParamInfo<DevKind>& info) {
                             return std::string(info.param.name);
                         });

// A HID transport that shows what the connection set-up hands it.
class NamedMutexHIDKey : public BaseAPIEx_HIDKey {
  public:
    COSAPI_RET initCommunicateMutex(const unsigned char* name, unsigned long length) override {
        seen.assign(name, name + length);
        return result;
    }

    Bytes seen;
    COSAPI_RET result = cosret::OK;
};

// The length 12 counts the characters of the name without the closing zero byte, and it must reach
// the transport as given. A mutex failure becomes the result of initdevice itself, and set-up
// sends no command to the key.
TEST_F(KeyTest, SKFKeySetUpPreparesTheTransportsMutexForTheDeviceName) {
    NamedMutexHIDKey transport;
    DevAPI_SKFKey dev(&transport);
    const unsigned char name[] = "/dev/hidraw3";
    EXPECT_EQ(dev.initdevice(device, &ctx, name, 12), cosret::OK);
    EXPECT_EQ(transport.seen, Bytes(name, name + 12));
    transport.result = cosret::MUTEX_ERROR;
    EXPECT_EQ(dev.initdevice(device, &ctx, name, 12), cosret::MUTEX_ERROR);
    EXPECT_EQ(script().requestCount(), 0u);
}

// Both calls must send the same command, guard bytes included, which the comparison of the two
// strings covers. The 20 characters checked afterwards are the seven header bytes in hexadecimal
// with the spaces between them.
TEST_F(KeyTest, SKFSPIKeyClearUserCOSIsItsFirmwareErase) {
    BaseAPIEx_SPIKey transport;
    DevAPI_SKFSPIKey dev(&transport);
    script().push({KeyAnswer::reply(), KeyAnswer::reply()});
    EXPECT_EQ(dev.clearUserCOS(device, &ctx), cosret::OK);
    EXPECT_EQ(dev.clearCOS(device, &ctx), cosret::OK);
    const std::vector<std::string> apdus = sent();
    ASSERT_EQ(apdus.size(), 2u);
    EXPECT_EQ(apdus[0], apdus[1]);
    EXPECT_EQ(apdus[0].substr(0, 20), "80 ED 00 00 00 00 20");
}

}  // namespace
