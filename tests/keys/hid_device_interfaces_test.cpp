/*
 * Checks information queries, challenges, serial number writes and raw commands of several DevAPI
 * classes, and the framing each one asks of its transport. The device is a script: a test queues
 * answers, calls a class, then compares the recorded requests and the caller's buffers. Five of
 * the classes share one BaseAPIEx_HIDKey object, while the Talven and wallet classes have
 * transports of their own. All requests land in the same record, so counts add up within a test
 * until reset() is called.
 */
#include <cstring>
#include <functional>

#include "COSAPI/devices/DevAPI_5813Talven.h"
#include "COSAPI/devices/DevAPI_HIDEWallet.h"
#include "COSAPI/devices/DevAPI_HIDFido.h"
#include "COSAPI/devices/DevAPI_HIDKey.h"
#include "COSAPI/devices/DevAPI_HIDLegacyKey.h"
#include "COSAPI/devices/DevAPI_HIDMultiCard.h"
#include "COSAPI/devices/DevAPI_ModuleKey.h"
#include "tests/keys/KeyTestSupport.h"

namespace {

using namespace keytest;

const Bytes kVNRK = {'V', 'N', 'R', 'K'};

// Bytes 0, 1, 2, ... of `n`.
Bytes ascending(size_t n, uint8_t first = 0) {
    // `first` shifts the run and the cast wraps after FF. ascending(17, 0x10) gives 10 up to 20,
    // so a byte's value tells its place in the reply.
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<uint8_t>(first + i);
    }
    return bytes;
}

// The transports come before the device classes because those are constructed with their
// addresses.
class HIDDeviceTest : public KeyTest {
  protected:
    void SetUp() override {
        KeyTest::SetUp();
        // A channel key is set, so a command that passes it shows.
        transport.m_curCryptParam = &transport.m_cryptParam;
        // A filler that is neither zero nor text shows which bytes of the structure a call wrote,
        // cleared or left alone.
        std::memset(&info, 0xEE, sizeof(info));
    }

    BaseAPIEx_HIDKey transport;
    BaseAPIEx_HIDEWallet walletTransport;
    BaseAPIEx_5813Talven talvenTransport;
    DevAPI_HIDKey key{&transport};
    DevAPI_HIDLegacyKey legacy{&transport};
    DevAPI_HIDFido fido{&transport};
    DevAPI_ModuleKey moduleKey{&transport};
    DevAPI_HIDMultiCard multiCard{&transport};
    DevAPI_5813Talven talven{&talvenTransport};
    DevAPI_HIDEWallet wallet{&walletTransport};
    _COSAPI_DevInfo info{};
};

// In the tests here 0x8 asks for the serial number, 0x10 for the COS version and 0x8000 for the
// firmware text. The module key's mask is their sum: 0x8000 + 0x10 + 0x8 = 0x8018.
TEST_F(HIDDeviceTest, EachClassOffersItsOwnInformationFields) {
    const std::vector<std::pair<DevAPI*, unsigned int>> cases = {
        {&key, 0x8},        {&legacy, 0x8}, {&fido, 0},   {&moduleKey, 0x8018},
        {&multiCard, 0x10}, {&talven, 0},   {&wallet, 0},
    };
    for (const auto& [api, expected] : cases) {
        // Starts with all bits set, so that a mask of 0 proves the call wrote it.
        unsigned int mask = 0xFFFFFFFF;
        EXPECT_EQ(api->getSupportedDevInfo(&mask), cosret::OK);
        EXPECT_EQ(mask, expected);
        EXPECT_EQ(api->getSupportedDevInfo(nullptr), cosret::ARGUMENTBAD);
        // A field outside the mask is refused before anything is sent.
        EXPECT_EQ(api->getDeviceInfo(device, &ctx, 0x200000, &info), cosret::NOT_SUPPORTED);
    }
    EXPECT_EQ(script().requestCount(), 0u);
    // Asking for no fields succeeds on a class that supports some, and is refused by the two
    // classes whose mask is 0. Neither needs the device.
    EXPECT_EQ(key.getDeviceInfo(device, &ctx, 0, &info), cosret::OK);
    EXPECT_EQ(key.getDeviceInfo(device, &ctx, 0x10, &info), cosret::NOT_SUPPORTED);
    EXPECT_EQ(key.getDeviceInfo(device, &ctx, 0x8, nullptr), cosret::ARGUMENTBAD);
    EXPECT_EQ(fido.getDeviceInfo(device, &ctx, 0, &info), cosret::NOT_SUPPORTED);
    EXPECT_EQ(talven.getDeviceInfo(device, &ctx, 0, &info), cosret::NOT_SUPPORTED);
    EXPECT_EQ(script().requestCount(), 0u);
}

TEST_F(HIDDeviceTest, KeySerialNumberIsEightReplyBytesInACleanField) {
    script().push(KeyAnswer::reply(ascending(17, 0x10)));
    ASSERT_EQ(key.getDeviceInfo(device, &ctx, 0x8, &info), cosret::OK);
    const auto requests = script().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(hexOf(requests[0].apdu), "80 30 00 00 00 00 19");
    EXPECT_EQ(requests[0].crypt, nullptr);
    EXPECT_EQ(requests[0].framing.sendPrefix, kVNRK);
    EXPECT_EQ(requests[0].framing.channel, 0xC0);
    EXPECT_EQ(requests[0].framing.reportSize, 64u);
    // The serial number is the eight reply bytes from offset 9. The reply starts at 0x10, so they
    // run from 0x19 to 0x20, and the other 24 bytes of the field must be zero instead of the 0xEE
    // filler.
    Bytes expected(32, 0);
    for (int i = 0; i < 8; ++i) {
        expected[i] = static_cast<uint8_t>(0x19 + i);
    }
    EXPECT_EQ(Bytes(info.pbSerialNumber, info.pbSerialNumber + 32), expected);

    // Sixteen bytes are one short of the 9 + 8 = 17 that the serial number needs.
    script().push(KeyAnswer::reply(ascending(16)));
    EXPECT_EQ(key.getDeviceInfo(device, &ctx, 0x8, &info), cosret::RECEIVE_DATA_INVALID);
    script().push(KeyAnswer::status(0x6A82));
    EXPECT_NE(key.getDeviceInfo(device, &ctx, 0x8, &info), cosret::OK);
}

// The serial number sits at offset 9 here too, but it is stored as hex digits: eight bytes become
// sixteen characters and a terminator.
TEST_F(HIDDeviceTest, LegacySerialNumberIsText) {
    Bytes reply(17, 0);
    const Bytes serial = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    std::copy(serial.begin(), serial.end(), reply.begin() + 9);
    script().push(KeyAnswer::reply(reply));
    ASSERT_EQ(legacy.getDeviceInfo(device, &ctx, 0x8, &info), cosret::OK);
    EXPECT_STREQ(reinterpret_cast<const char*>(info.pbSerialNumber), "0123456789ABCDEF");
    const auto requests = script().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(hexOf(requests[0].apdu), "80 30 00 00 19");
    // `legacy` and `key` share one transport object, yet their requests differ in prefixes,
    // channel use and report size, so the framing has to be supplied with each command.
    EXPECT_EQ(requests[0].framing.sendPrefix, Bytes{0xF1});
    EXPECT_EQ(requests[0].framing.recvPrefix, Bytes{0xF2});
    EXPECT_EQ(requests[0].framing.useChannel, 0);
    EXPECT_EQ(requests[0].framing.reportSize, 255u);

    // The same short reply that `key` reports as RECEIVE_DATA_INVALID gives UNKOWN in this class.
    script().push(KeyAnswer::reply(ascending(16)));
    EXPECT_EQ(legacy.getDeviceInfo(device, &ctx, 0x8, &info), cosret::UNKOWN);
}

// Fields are fetched in a fixed order: COS version, serial number, firmware text. Three bytes
// cannot fill the four-byte version, so the call ends there and 80 39 is never sent.
TEST_F(HIDDeviceTest, ModuleKeyStopsAtItsFirstBadReply) {
    script().push(KeyAnswer::reply({1, 2, 3}));
    EXPECT_EQ(moduleKey.getDeviceInfo(device, &ctx, 0x18, &info), cosret::RECEIVE_DATA_INVALID);
    EXPECT_EQ(sent(), std::vector<std::string>{"80 3A 00 00 00 00 00"});

    script().reset();
    const std::string text = "TRF module key 1.2";
    // One answer per query, in the order the queries go out. The version reply has five bytes on
    // purpose: only the first four are kept.
    script().push({KeyAnswer::reply({9, 8, 7, 6, 5}), KeyAnswer::reply({0xA1, 0xA2, 0xA3}),
                   KeyAnswer::reply(Bytes(text.begin(), text.end()))});
    ASSERT_EQ(moduleKey.getDeviceInfo(device, &ctx, 0x8018, &info), cosret::OK);
    EXPECT_EQ(sent(), (std::vector<std::string>{"80 3A 00 00 00 00 00", "80 39 00 00 00 00 00",
                                                "FE 77 00 00 00 00 00"}));
    EXPECT_EQ(Bytes(info.pbCOSVersion, info.pbCOSVersion + 4), (Bytes{9, 8, 7, 6}));
    // The three serial bytes are followed by zeros up to offset 7, while offset 8 still holds the
    // 0xEE filler. A short serial number therefore clears eight bytes, not the whole field.
    EXPECT_EQ(Bytes(info.pbSerialNumber, info.pbSerialNumber + 9),
              (Bytes{0xA1, 0xA2, 0xA3, 0, 0, 0, 0, 0, 0xEE}));
    EXPECT_EQ(std::string(info.szFirmwareVersion), text);
}

// The serial number may fill its 32 bytes completely, as it is not text. The firmware text stops
// at 127, which leaves the last byte of its field for the terminator.
TEST_F(HIDDeviceTest, ModuleKeyRepliesAreBoundedByTheirFields) {
    struct Case {
        unsigned int flag;
        size_t length;
        COSAPI_RET expected;
    };
    const std::vector<Case> cases = {
        {0x8, 32, cosret::OK},
        {0x8, 33, cosret::RECEIVE_DATA_INVALID},
        {0x8000, 127, cosret::OK},
        {0x8000, 128, cosret::RECEIVE_DATA_INVALID},
    };
    for (const Case& c : cases) {
        // Each call takes exactly one answer, refused or not, so nothing is left over for the next
        // case.
        script().push(KeyAnswer::reply(Bytes(c.length, 'x')));
        EXPECT_EQ(moduleKey.getDeviceInfo(device, &ctx, c.flag, &info), c.expected)
            << c.flag << " " << c.length;
    }
    // Still holds after the refused 128-byte reply, which came last.
    EXPECT_EQ(info.szFirmwareVersion[127], '\0');
}

// The zeros must come from the call itself, since SetUp filled the field with 0xEE, and no answer
// is scripted that could supply them.
TEST_F(HIDDeviceTest, MultiCardVersionIsZeroWithoutACommand) {
    ASSERT_EQ(multiCard.getDeviceInfo(device, &ctx, 0x10, &info), cosret::OK);
    EXPECT_EQ(Bytes(info.pbCOSVersion, info.pbCOSVersion + 4), Bytes(4, 0));
    EXPECT_EQ(script().requestCount(), 0u);
}

// The size of the challenge is known only from the reply, so the command goes out even when the
// buffer turns out too short. The retry is a new command and needs an answer of its own.
TEST_F(HIDDeviceTest, ChallengeFitsTheCallersBufferOrIsRefused) {
    unsigned char out[8] = {};
    unsigned long length = 4;
    script().push(KeyAnswer::reply(ascending(8, 1)));
    EXPECT_EQ(key.getChallenge(device, &ctx, out, &length), cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(sent(), std::vector<std::string>{"00 FA 00 00 00"});
    length = sizeof(out);
    script().push(KeyAnswer::reply(ascending(8, 1)));
    ASSERT_EQ(key.getChallenge(device, &ctx, out, &length), cosret::OK);
    EXPECT_EQ(Bytes(out, out + length), ascending(8, 1));
    EXPECT_EQ(key.getChallenge(device, &ctx, nullptr, &length), cosret::ARGUMENTBAD);
    EXPECT_EQ(key.getChallenge(device, &ctx, out, nullptr), cosret::ARGUMENTBAD);
}

TEST_F(HIDDeviceTest, SerialNumberWriteIsOneShortApdu) {
    const unsigned char data[3] = {1, 2, 3};
    // Goes through the base class, the way code that holds only a DevAPI pointer reaches the
    // override.
    DevAPI& api = key;
    script().push(KeyAnswer::reply());
    EXPECT_EQ(api.writeSN(device, &ctx, data, 3UL), cosret::OK);
    EXPECT_EQ(sent(), std::vector<std::string>{"80 38 00 00 03 01 02 03"});
    script().push(KeyAnswer::status(0x6982));
    EXPECT_NE(api.writeSN(device, &ctx, data, 3UL), cosret::OK);
    // Neither the overlong data nor the null pointer may reach the device: the count below stays
    // at the two writes already made.
    const Bytes tooLong(257, 0);
    EXPECT_EQ(key.writeSN(device, &ctx, tooLong.data(), tooLong.size()), cosret::ARGUMENTBAD);
    EXPECT_EQ(key.writeSN(device, &ctx, nullptr, 3), cosret::ARGUMENTBAD);
    EXPECT_EQ(script().requestCount(), 2u);
}

// The length byte must describe the data: 256 bytes would go out under Lc 00.
TEST_F(HIDDeviceTest, SerialNumberWriteFitsItsLengthByte) {
    const Bytes longest(255, 0x5A);
    script().push(KeyAnswer::reply());
    ASSERT_EQ(key.writeSN(device, &ctx, longest.data(), longest.size()), cosret::OK);
    ASSERT_EQ(script().requestCount(), 1u);
    const Bytes apdu = script().requests().at(0).apdu;
    // Five header bytes and the data, with nothing after them.
    ASSERT_EQ(apdu.size(), 5u + 255u);
    EXPECT_EQ(apdu[4], 0xFF);

    const Bytes oneMore(256, 0x5A);
    EXPECT_EQ(key.writeSN(device, &ctx, oneMore.data(), oneMore.size()), cosret::ARGUMENTBAD);
    EXPECT_EQ(script().requestCount(), 1u);
}

TEST_F(HIDDeviceTest, RawCommandsPassUnchangedAndFitTheCallersBuffer) {
    const Bytes command = {0x80, 0xCA, 0x00, 0x00, 0x02};
    for (DevAPI* api : std::vector<DevAPI*>{&key, &legacy}) {
        script().reset();
        // The reply comes back whole, its status word too, whatever that says.
        script().setDefault(KeyAnswer::reply({0xAA, 0xBB, 0xCC}, 0x6A82));
        unsigned char out[5] = {};
        // The whole reply is five bytes, three of data and two of status word, so room for two is
        // refused and length stays as it was.
        unsigned long length = 2;
        EXPECT_EQ(api->sendCommand(device, &ctx, command.data(), command.size(), out, &length),
                  cosret::BUFFER_TOO_SMALL);
        EXPECT_EQ(length, 2u);
        // Without a buffer the value in length is not treated as room: 2 goes in and the needed 5
        // comes out. The next call relies on that 5, which is exactly the size of `out`.
        EXPECT_EQ(api->sendCommand(device, &ctx, command.data(), command.size(), nullptr, &length),
                  cosret::OK);
        EXPECT_EQ(length, 5u);
        EXPECT_EQ(api->sendCommand(device, &ctx, command.data(), command.size(), out, &length),
                  cosret::OK);
        EXPECT_EQ(Bytes(out, out + 5), (Bytes{0xAA, 0xBB, 0xCC, 0x6A, 0x82}));
        const auto requests = script().requests();
        // All three calls were sent, the refused one too, because the reply's size is only known
        // afterwards.
        ASSERT_EQ(requests.size(), 3u);
        EXPECT_EQ(requests[0].cmdSet, "CMDSET_BINSTREAM");
        EXPECT_EQ(requests[0].apdu, command);
        EXPECT_EQ(requests[0].crypt, nullptr);
        EXPECT_EQ(api->sendCommand(device, &ctx, nullptr, 5UL, out, &length),
                  cosret::BASEAPI_INVALID);
        EXPECT_EQ(api->sendCommand(device, &ctx, command.data(), command.size(), out,
                                   static_cast<unsigned long*>(nullptr)),
                  cosret::BASEAPI_INVALID);
    }
    // `legacy` ran last in the loop, so the final request has to carry its prefix.
    EXPECT_EQ(script().requests().back().framing.sendPrefix, Bytes{0xF1});
}

TEST_F(HIDDeviceTest, FidoFrameIsRebuiltAroundTheReplyPayload) {
    // The caller's frame is a four-byte prefix, the command byte 83, a two-byte length 00 02 and
    // the payload AA BB. Only the payload goes out as data; the first five bytes move into the
    // framing. The reply gets the same five bytes and a fresh length, so three bytes come back as
    // a frame of ten.
    const Bytes frame = {0x00, 0x00, 0x00, 0x01, 0x83, 0x00, 0x02, 0xAA, 0xBB};
    script().push(KeyAnswer::raw({0x01, 0x02, 0x03}));
    unsigned char out[16] = {};
    unsigned long length = sizeof(out);
    ASSERT_EQ(fido.sendCommand(device, &ctx, frame.data(), frame.size(), out, &length), cosret::OK);
    EXPECT_EQ(hexOf(Bytes(out, out + length)), "00 00 00 01 83 00 03 01 02 03");
    const auto requests = script().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].apdu, (Bytes{0xAA, 0xBB}));
    EXPECT_EQ(requests[0].framing.sendPrefix, (Bytes{0, 0, 0, 1}));
    EXPECT_EQ(requests[0].framing.recvPrefix, (Bytes{0, 0, 0, 1}));
    EXPECT_EQ(requests[0].framing.useChannel, 1);
    EXPECT_EQ(requests[0].framing.channel, 0x83);
    EXPECT_EQ(requests[0].framing.channelPos, 4u);
    EXPECT_EQ(requests[0].crypt, nullptr);

    script().push(KeyAnswer::raw({0x01, 0x02, 0x03}));
    // One byte less than the 7 + 3 = 10 that the rebuilt frame needs.
    length = 9;
    EXPECT_EQ(fido.sendCommandEx(device, &ctx, 2u, frame.data(), frame.size(), out, &length),
              cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 9u);
    // Six bytes do not even hold the seven-byte frame header.
    EXPECT_EQ(fido.sendCommand(device, &ctx, frame.data(), 6UL, out, &length), cosret::ARGUMENTBAD);
    EXPECT_EQ(fido.sendCommandEx(device, &ctx, 1u, frame.data(), frame.size(), out, &length),
              cosret::NOT_SUPPORTED);
    // The value 1 was just refused as NOT_SUPPORTED, so a different code here shows that the null
    // frame is noticed first.
    EXPECT_EQ(fido.sendCommandEx(device, &ctx, 1u, nullptr, frame.size(), out, &length),
              cosret::BASEAPI_INVALID);
    // The complete exchange and the one whose reply did not fit reached the device; the three bad
    // calls after them did not.
    EXPECT_EQ(script().requestCount(), 2u);
}

TEST_F(HIDDeviceTest, TalvenRepliesAreBoundedByTheCallersLength) {
    const Bytes command = {0x01, 0x02};
    script().setDefault(KeyAnswer::raw(ascending(6)));
    unsigned char out[6] = {};
    // One byte short of the six-byte reply, and left unchanged by the refusal.
    unsigned long length = 5;
    EXPECT_EQ(talven.sendCommand(device, &ctx, command.data(), command.size(), out, &length),
              cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 5u);
    length = sizeof(out);
    ASSERT_EQ(talven.sendCommand(device, &ctx, command.data(), command.size(), out, &length),
              cosret::OK);
    EXPECT_EQ(Bytes(out, out + length), ascending(6));
    // With neither buffer nor length the command is still sent and the reply is dropped.
    EXPECT_EQ(talven.sendCommand(device, &ctx, command.data(), command.size(), nullptr,
                                 static_cast<unsigned long*>(nullptr)),
              cosret::OK);
    const auto requests = script().requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].framing.kind, "talven");
    EXPECT_EQ(requests[0].framing.frameKind, 1136);
    EXPECT_EQ(requests[0].apdu, command);
    // Numbers follow each other, so no two commands of one object share one.
    EXPECT_EQ(requests[1].framing.sequence,
              static_cast<uint16_t>(requests[0].framing.sequence + 1));
    // The addition is done in int, so the cast brings it back to 16 bits: a first number of 0xFFFF
    // would be followed by 0 and 1. The refused first call used up a number as well.
    EXPECT_EQ(requests[2].framing.sequence,
              static_cast<uint16_t>(requests[0].framing.sequence + 2));
    // A buffer whose size is not given is never written.
    EXPECT_EQ(talven.sendCommand(device, &ctx, command.data(), command.size(), out,
                                 static_cast<unsigned long*>(nullptr)),
              cosret::ARGUMENTBAD);
    // A null command is ARGUMENTBAD here, while `key` and `legacy` answer BASEAPI_INVALID.
    EXPECT_EQ(talven.sendCommand(device, &ctx, nullptr, 2UL, nullptr, &length),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(script().requestCount(), 3u);
}

// Arguments are otherwise valid, so the missing transport is the only reason for the refusals.
// With a transport, initdevice succeeds without sending anything, as the final count of zero
// shows.
TEST_F(HIDDeviceTest, MissingTransportIsRefused) {
    DevAPI_HIDKey orphanKey(nullptr);
    DevAPI_HIDFido orphanFido(nullptr);
    DevAPI_5813Talven orphanTalven(nullptr);
    DevAPI_HIDEWallet orphanWallet(nullptr);
    const unsigned char name[4] = {'d', 'e', 'v', 0};
    for (DevAPI* api :
         std::vector<DevAPI*>{&orphanKey, &orphanFido, &orphanTalven, &orphanWallet}) {
        EXPECT_EQ(api->initdevice(device, &ctx, name, 4), cosret::BASEAPI_INVALID);
    }
    EXPECT_EQ(key.initdevice(device, &ctx, name, 4), cosret::OK);
    EXPECT_EQ(orphanKey.getDeviceInfo(device, &ctx, 0x8, &info), cosret::BASEAPI_INVALID);
    unsigned long length = 0;
    unsigned char out[1];
    EXPECT_EQ(orphanKey.getChallenge(device, &ctx, out, &length), cosret::BASEAPI_INVALID);
    EXPECT_EQ(orphanTalven.sendCommand(device, &ctx, name, 4UL, out, &length),
              cosret::BASEAPI_INVALID);
    EXPECT_EQ(script().requestCount(), 0u);
}

}  // namespace
