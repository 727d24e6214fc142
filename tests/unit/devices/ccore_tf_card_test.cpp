/*
 * Checks the PIN object and the device object of the CCore TF card against an emulated link. The
 * fixture supplies canned replies through answerWith or handler, the objects under test send
 * through one shared transport, and sent() reads the frames back from the link's log for
 * comparison with hex text. Return codes are checked beside the frames, so a refusal made before
 * sending can be told from one the card gave. A test that counts frames afresh calls link->clear()
 * first.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "COSAPI/devices/AuthAPI_CCoreTF.h"
#include "COSAPI/devices/DevAPI_CCoreTF.h"
#include "tests/unit/transport/DeviceTestSupport.h"

namespace {

using devicetest::Bytes;
using devicetest::hex;
using devicetest::pattern;
using devicetest::ToHex;

constexpr unsigned char kPinType = 1;

// A CCore TF card that answers every APDU with `handler`'s bytes (by default 9000).
class CCoreTFTest : public devicetest::FrameDeviceTest {
  protected:
    CCoreTFTest() { answerWith(hex("9000")); }

    // What the card received, one frame per call, as hex.
    std::vector<std::string> sent() const {
        // Rebuilt from the link's log on every call, so index 0 is the oldest frame since the last
        // link->clear().
        std::vector<std::string> frames;
        for (const emu::HostCall& call : link->calls()) {
            frames.push_back(ToHex(call.out));
        }
        return frames;
    }

    // Declared ahead of auth and dev, which receive its address, so it is constructed before them
    // and destroyed after them.
    BaseAPIEx_CCore transport;
    AuthAPI_CCoreTF auth{&transport};
    DevAPI_CCoreTF dev{&transport};
};

const Bytes kCardPin = hex("31323334");
const Bytes kNewPin = hex("353637383930");

struct PinLayout {
    const char* name;
    // A std::function rather than a plain function pointer, because the two reading entries
    // capture count and state by reference.
    std::function<COSAPI_RET(AuthAPI_CCoreTF&, void*, const _cosDeviceContext*)> call;
    const char* apdu;
};

TEST_F(CCoreTFTest, EachPinOperationSendsItsOneApdu) {
    unsigned long count = 0;
    unsigned char state = 0;
    // A frame is a 4-byte header, then 00 and a two-byte big-endian data length, then the data.
    // initPIN sends 0A, the PIN length and the PIN, 1+1+4 = 6 bytes. changePIN sends the old PIN
    // behind its length, then 0A and the new PIN behind its length, 1+4+1+1+6 = 13 = 0x0D.
    const PinLayout layouts[] = {
        {"initPIN",
         [](AuthAPI_CCoreTF& a, void* d, const _cosDeviceContext* c) {
             return a.initPIN(d, c, kPinType, kCardPin.data(), kCardPin.size());
         },
         "808A0000 000006 0A 04 31323334"},
        {"verifyPIN",
         [](AuthAPI_CCoreTF& a, void* d, const _cosDeviceContext* c) {
             // Type 7 leaves the header at 80200000, so the PIN type does not reach the card here.
             return a.verifyPIN(d, c, 7, kCardPin.data(), kCardPin.size());
         },
         "80200000 000004 31323334"},
        {"changePIN",
         [](AuthAPI_CCoreTF& a, void* d, const _cosDeviceContext* c) {
             return a.changePIN(d, c, kPinType, kCardPin.data(), kCardPin.size(), kNewPin.data(),
                                kNewPin.size());
         },
         "808A0100 00000D 04 31323334 0A 06 353637383930"},
        {"getRetryCount",
         [&](AuthAPI_CCoreTF& a, void* d, const _cosDeviceContext* c) {
             // Shares the 80200000 header with verifyPIN and differs by its zero data length.
             return a.getRetryCount(d, c, kPinType, &count);
         },
         "80200000 000000"},
        {"getPINInitState",
         [&](AuthAPI_CCoreTF& a, void* d, const _cosDeviceContext* c) {
             return a.getPINInitState(d, c, kPinType, &state);
         },
         "808C0000 000000"},
        {"clearPINState",
         [](AuthAPI_CCoreTF& a, void* d, const _cosDeviceContext* c) {
             return a.clearPINState(d, c, kPinType);
         },
         "808E0000"},
    };
    for (const PinLayout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        link->clear();
        answerWith(hex("05 9000"));
        // rfind from position 0 is a prefix test. A new entry that reads a byte needs a name
        // starting with "get", or it is given the bare 9000 and fails on the missing byte.
        const bool readsByte = std::string(layout.name).rfind("get", 0) == 0;
        if (!readsByte) {
            answerWith(hex("9000"));
        }
        EXPECT_EQ(layout.call(auth, device(), &ctx), cosret::OK);
        ASSERT_EQ(sent().size(), 1u);
        // Going through hex and back to text drops the spaces and evens out letter case, so the
        // table can be written in groups.
        EXPECT_EQ(sent()[0], ToHex(hex(layout.apdu)));
        // The card's refusal comes back as its library code.
        answerWith(hex("6982"));
        EXPECT_EQ(layout.call(auth, device(), &ctx), cosret::DEV_NEED_PIN);
    }
    // Read after the 6982 calls as well, so this also shows that a refused query leaves the
    // earlier 5 in place.
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(state, 5u);
}

TEST_F(CCoreTFTest, AWrongPinComesBackAsAFailedVerification) {
    // In ISO 7816, 63C2 means a failed verification with two tries left; the caller gets the
    // failure code without that number.
    answerWith(hex("63C2"));
    EXPECT_EQ(auth.verifyPIN(device(), &ctx, kPinType, kCardPin.data(), kCardPin.size()),
              cosret::DEV_PIN_VERIFY_FAIL);
}

TEST_F(CCoreTFTest, BadPinsAreRefusedWithTheParserCodeAndNothingIsSent) {
    const Bytes longest(32, 0x39);
    const Bytes tooLong(33, 0x39);
    struct Case {
        const char* name;
        const unsigned char* pin;
        unsigned long length;
    };
    // The null case has a plausible length and the empty case a valid pointer, so each entry
    // breaks a single condition.
    const Case bad[] = {
        {"null", nullptr, 4},
        {"empty", kCardPin.data(), 0},
        {"33 bytes", tooLong.data(), tooLong.size()},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(auth.initPIN(device(), &ctx, kPinType, c.pin, c.length),
                  cosret::RECVPARSER_INVALID);
        EXPECT_EQ(auth.verifyPIN(device(), &ctx, kPinType, c.pin, c.length),
                  cosret::RECVPARSER_INVALID);
        EXPECT_EQ(auth.changePIN(device(), &ctx, kPinType, c.pin, c.length, kNewPin.data(),
                                 kNewPin.size()),
                  cosret::RECVPARSER_INVALID);
        // The old PIN is valid here, so the refusal must come from the new one.
        EXPECT_EQ(auth.changePIN(device(), &ctx, kPinType, kCardPin.data(), kCardPin.size(), c.pin,
                                 c.length),
                  cosret::RECVPARSER_INVALID);
    }
    EXPECT_TRUE(link->calls().empty());
    // 32 bytes is the longest PIN accepted, and it shows up as 0020 in the length field.
    ASSERT_EQ(auth.verifyPIN(device(), &ctx, kPinType, longest.data(), longest.size()), cosret::OK);
    EXPECT_EQ(sent().at(0), ToHex(hex("80200000 000020")) + ToHex(longest));
}

TEST_F(CCoreTFTest, OneByteAnswersMustHoldExactlyOneByte) {
    for (const char* answer : {"0203 9000", "9000"}) {
        SCOPED_TRACE(answer);
        answerWith(hex(answer));
        // 77 is a marker that neither answer contains, so finding it afterwards proves that a
        // rejected reply did not touch the output.
        unsigned long count = 77;
        unsigned char state = 77;
        EXPECT_EQ(auth.getRetryCount(device(), &ctx, kPinType, &count), cosret::IN_DATA_INVALID);
        EXPECT_EQ(auth.getPINInitState(device(), &ctx, kPinType, &state), cosret::IN_DATA_INVALID);
        EXPECT_EQ(count, 77u);
        EXPECT_EQ(state, 77u);
    }
    // FF must widen to 255, which fails if the byte is ever read as signed.
    answerWith(hex("FF 9000"));
    unsigned long count = 0;
    ASSERT_EQ(auth.getRetryCount(device(), &ctx, kPinType, &count), cosret::OK);
    EXPECT_EQ(count, 255u);
}

TEST_F(CCoreTFTest, MissingMembersOutputsAndLinksAreReported) {
    EXPECT_EQ(auth.getRetryCount(device(), &ctx, kPinType, nullptr), cosret::ARGUMENTBAD);
    EXPECT_EQ(auth.getPINInitState(device(), &ctx, kPinType, nullptr), cosret::ARGUMENTBAD);
    EXPECT_TRUE(link->calls().empty());
    AuthAPI_CCoreTF orphan(nullptr);
    EXPECT_EQ(orphan.verifyPIN(device(), &ctx, kPinType, kCardPin.data(), kCardPin.size()),
              cosret::BASEAPI_INVALID);
    EXPECT_EQ(orphan.clearPINState(device(), &ctx, kPinType), cosret::BASEAPI_INVALID);
    // Even without a transport the result is NOT_SUPPORTED, not BASEAPI_INVALID, so this operation
    // is refused whatever the link.
    EXPECT_EQ(orphan.reloadPIN(device(), &ctx, 0, nullptr, 0, 0, nullptr, 0),
              cosret::NOT_SUPPORTED);
    // A failure of the link itself, with no status word from the card, maps to its own library
    // code.
    link->failNextCall(devio::TIMEOUT);
    EXPECT_EQ(auth.clearPINState(device(), &ctx, kPinType), cosret::DEV_TIMEOUT);
}

TEST_F(CCoreTFTest, TheCardPublishesNoInformationAndSendsNothingForIt) {
    // Starts with bits set so that the zero below has to be written by the call.
    unsigned int mask = 0xFFFF;
    EXPECT_EQ(dev.getSupportedDevInfo(nullptr), cosret::ARGUMENTBAD);
    ASSERT_EQ(dev.getSupportedDevInfo(&mask), cosret::OK);
    EXPECT_EQ(mask, 0u);
    _COSAPI_DevInfo info{};
    EXPECT_EQ(dev.getDeviceInfo(device(), &ctx, 0, &info), cosret::OK);
    for (unsigned int flag : {0x8u, 0x10u, 0x8000u, 0x80000000u}) {
        EXPECT_EQ(dev.getDeviceInfo(device(), &ctx, flag, &info), cosret::NOT_SUPPORTED);
    }
    EXPECT_EQ(dev.getDeviceInfo(device(), &ctx, 0, nullptr), cosret::ARGUMENTBAD);
    // Covers the information queries above; initdevice runs after this check.
    EXPECT_TRUE(link->calls().empty());
    EXPECT_EQ(dev.initdevice(device(), &ctx, nullptr, 512), cosret::OK);
    DevAPI_CCoreTF orphan(nullptr);
    EXPECT_EQ(orphan.getDeviceInfo(device(), &ctx, 0, &info), cosret::BASEAPI_INVALID);
    EXPECT_EQ(orphan.initdevice(device(), &ctx, nullptr, 512), cosret::BASEAPI_INVALID);
}

TEST_F(CCoreTFTest, RawBytesGoOutUnchangedAndTheWholeReplyComesBack) {
    const Bytes command = pattern(40);
    handler = [](const Bytes&) { return hex("0A0B0C 9000"); };
    unsigned long length = 0;
    // A null reply buffer asks for the size, and the command is still sent. The length is 5
    // because the two status bytes count: 3 + 2.
    ASSERT_EQ(dev.sendCommand(device(), &ctx, command.data(), command.size(), nullptr, &length),
              cosret::OK);
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(sent().at(0), ToHex(command));
    unsigned char reply[8] = {};
    // One byte short of the 5 needed; the length stays at the caller's 4 and is not raised to the
    // required size.
    length = 4;
    EXPECT_EQ(dev.sendCommand(device(), &ctx, command.data(), command.size(), reply, &length),
              cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 4u);
    length = sizeof(reply);
    ASSERT_EQ(dev.sendCommand(device(), &ctx, command.data(), command.size(), reply, &length),
              cosret::OK);
    EXPECT_EQ(ToHex(Bytes(reply, reply + length)), ToHex(hex("0A0B0C9000")));
    // Empties the log so that the check below sees just the two refused calls.
    link->clear();
    EXPECT_EQ(dev.sendCommand(device(), &ctx, nullptr, 1ul, reply, &length),
              cosret::BASEAPI_INVALID);
    EXPECT_EQ(dev.sendCommand(device(), &ctx, command.data(), command.size(), reply, nullptr),
              cosret::BASEAPI_INVALID);
    EXPECT_TRUE(link->calls().empty());
}

}  // namespace
