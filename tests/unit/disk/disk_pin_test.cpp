/*
 * Drives the PIN objects of four disk kinds against an emulated disk and checks both the returned
 * code and the bytes that reached the disk. A call runs from the auth object through its transport
 * to the link, and the firmware emulator records the commands it accepts, so a test can tell a
 * refusal on the host from one by the disk. The fixtures store the PINs and fix the channel key
 * before a test body starts, and the auth object's channel flag has to match that key. The
 * emulated disk remembers tries and verified PINs between calls, so the order of calls inside a
 * test matters.
 */
#include <gtest/gtest.h>

#include "COSAPI/disk/AuthAPI_FPDiskBase.h"
#include "COSAPI/disk/AuthAPI_FPDiskVRKO.h"
#include "COSAPI/disk/AuthAPI_Safe2Disk.h"
#include "COSAPI/disk/AuthAPI_VexoDisk.h"
#include "COSAPI/protocol/DiskTunnel.h"
#include "tests/unit/disk/DiskApiTestSupport.h"

namespace {

using disktest::Bytes;
using disktest::DiskApiTest;
using disktest::hex;
using disktest::kPin;
using disktest::ToHex;

// The fingerprint disk's PIN object without its reply parser object.
class ParserLessAuth : public AuthAPI_FPDiskBase {
  public:
    // The object is built as usual with its channel flag on, and then loses its parser, so the
    // parser is the one difference from a working object.
    explicit ParserLessAuth(BaseAPIEx_VexoTR* transport) : AuthAPI_FPDiskBase(transport, true) {
        m_link.m_recvParser.reset();
    }
};

// The emulated disk holds the TR key here, so the auth objects need true as their channel flag to
// be understood. PIN type 0 is stored as 31 32 33 34.
class FPDiskPinTest : public DiskApiTest {
  protected:
    FPDiskPinTest() : DiskApiTest(disktest::kTRKey) { disk->state.setPin(0, kPin); }
    BaseAPIEx_VexoTR transport;
};

// The counterpart without a channel key: passing std::nullopt makes the emulated disk take its
// sectors in the clear, which matches a channel flag of false.
class PlainFPDiskPinTest : public DiskApiTest {
  protected:
    PlainFPDiskPinTest() : DiskApiTest(std::nullopt) { disk->state.setPin(0, kPin); }
    BaseAPIEx_VexoTR transport;
};

// Stores two PINs, because this disk tells them apart by type: the administrator's under type 1
// (the single byte AA) and the user's under type 2.
class VRKOPinTest : public DiskApiTest {
  protected:
    VRKOPinTest() : DiskApiTest(disktest::kTRKey, vrko()) {
        disk->state.setPin(1, hex("AA"));
        disk->state.setPin(2, kPin);
    }
    // Static because it is called for the base class's argument, before the members of this
    // fixture exist. The flag makes the emulated disk read the first data byte of a PIN command as
    // the PIN type.
    static emu::DiskSetup vrko() {
        emu::DiskSetup setup;
        setup.pinTypeByte = true;
        return setup;
    }
    // Declared before auth, which keeps a pointer to it; members are destroyed in reverse order,
    // so the transport outlives its user.
    BaseAPIEx_VexoTR transport;
    AuthAPI_FPDiskVRKO auth{&transport};
};

// With no transport, the supported operations report that first, even though the device, context
// and buffers are null as well. An operation the disk kind lacks answers NOT_SUPPORTED instead, so
// support is decided ahead of the transport check.
TEST(DiskPinChecks, NoTransportComesBeforeEveryOtherCheck) {
    AuthAPI_FPDiskBase base(nullptr, true);
    AuthAPI_FPDiskVRKO vrko(nullptr);
    AuthAPI_Safe2Disk safe(nullptr);
    AuthAPI_VexoDisk vexo(nullptr);
    for (AuthAPI* auth : std::initializer_list<AuthAPI*>{&base, &vrko, &safe, &vexo}) {
        // A null PIN with length 4 would be a bad argument on a working object; the missing
        // transport has to win over it.
        EXPECT_EQ(auth->verifyPIN(nullptr, nullptr, 0, nullptr, 4), cosret::BASEAPI_INVALID);
        EXPECT_EQ(auth->changePIN(nullptr, nullptr, 0, nullptr, 1, nullptr, 1),
                  cosret::BASEAPI_INVALID);
        EXPECT_EQ(auth->getRetryCount(nullptr, nullptr, 0, nullptr), cosret::BASEAPI_INVALID);
        EXPECT_EQ(auth->getPINInitState(nullptr, nullptr, 0, nullptr), cosret::BASEAPI_INVALID);
        EXPECT_EQ(auth->getPINVerifyState(nullptr, nullptr, 0, nullptr), cosret::BASEAPI_INVALID);
        EXPECT_EQ(auth->initPIN(nullptr, nullptr, 0, kPin.data(), 4), cosret::NOT_SUPPORTED);
        EXPECT_EQ(auth->clearPINState(nullptr, nullptr, 0), cosret::NOT_SUPPORTED);
    }
    // The same call separates the two kinds: the VRKO object implements reloading and so reaches
    // the transport check, while the base object turns it down outright.
    EXPECT_EQ(vrko.reloadPIN(nullptr, nullptr, 1, nullptr, 0, 2, nullptr, 3),
              cosret::BASEAPI_INVALID);
    EXPECT_EQ(base.reloadPIN(nullptr, nullptr, 1, nullptr, 0, 2, nullptr, 0),
              cosret::NOT_SUPPORTED);
}

// Verification stops on the host when the parser is gone, whereas changing the PIN still goes
// through to the disk and succeeds.
TEST_F(FPDiskPinTest, OnlyVerificationNeedsTheReplyParser) {
    ParserLessAuth auth(&transport);
    EXPECT_EQ(auth.verifyPIN(device(), &ctx, 0, kPin.data(), kPin.size()),
              cosret::RECVPARSER_INVALID);
    EXPECT_TRUE(commands().empty());
    const Bytes next = hex("35");
    EXPECT_EQ(auth.changePIN(device(), &ctx, 0, kPin.data(), kPin.size(), next.data(), 1),
              cosret::OK);
    ASSERT_EQ(commands().size(), 1u);
    EXPECT_EQ(commands()[0].command, 0x54);
    // The change command carries the old PIN, a separator byte ff and the new PIN: 31323334, ff,
    // 35.
    EXPECT_EQ(ToHex(commands()[0].data), "31323334ff35");
}

// Checks the link's own call list rather than the recorded commands, which proves that a bad
// argument stops the call before any traffic at all, not just before a complete command.
TEST_F(FPDiskPinTest, BadArgumentsSendNothing) {
    AuthAPI_FPDiskBase auth(&transport, true);
    EXPECT_EQ(auth.getRetryCount(device(), &ctx, 0, nullptr), cosret::ARGUMENTBAD);
    EXPECT_EQ(auth.getPINInitState(device(), &ctx, 0, nullptr), cosret::ARGUMENTBAD);
    EXPECT_EQ(auth.getPINVerifyState(device(), &ctx, 0, nullptr), cosret::ARGUMENTBAD);
    EXPECT_EQ(auth.verifyPIN(device(), &ctx, 0, nullptr, 4), cosret::ARGUMENTBAD);
    // The PIN is the whole data here, and data comes only with a length.
    EXPECT_EQ(auth.verifyPIN(device(), &ctx, 0, kPin.data(), 0), cosret::ARGUMENTBAD);
    // The old and the new PIN are checked separately, so each call spoils just one of them.
    EXPECT_EQ(auth.changePIN(device(), &ctx, 0, nullptr, 2, kPin.data(), 4), cosret::ARGUMENTBAD);
    EXPECT_EQ(auth.changePIN(device(), &ctx, 0, kPin.data(), 4, nullptr, 2), cosret::ARGUMENTBAD);
    EXPECT_TRUE(link->calls().empty());
}

// The request byte is the PIN type shifted up four bits with 1 in the low half: type 0 gives 01
// and type 2 gives 21.
TEST_F(FPDiskPinTest, VerifyStateAsksWithTheTypeInTheHighHalf) {
    AuthAPI_FPDiskBase auth(&transport, true);
    // Starts at a value that is neither 0 nor 1, so the 0 expected below must have been written by
    // the call.
    unsigned char verified = 7;
    ASSERT_EQ(auth.getPINVerifyState(device(), &ctx, 0, &verified), cosret::OK);
    EXPECT_EQ(verified, 0);
    // Type 9 has no PIN on the disk, yet this succeeds and marks type 0 as verified, because the
    // type is not sent.
    ASSERT_EQ(auth.verifyPIN(device(), &ctx, 9, kPin.data(), kPin.size()), cosret::OK);
    ASSERT_EQ(auth.getPINVerifyState(device(), &ctx, 0, &verified), cosret::OK);
    EXPECT_EQ(verified, 1);
    // The verified mark belongs to one type: type 2 still reads 0 after type 0 has been verified.
    EXPECT_EQ(auth.getPINVerifyState(device(), &ctx, 2, &verified), cosret::OK);
    EXPECT_EQ(verified, 0);
    ASSERT_EQ(commands().size(), 4u);
    EXPECT_EQ(ToHex(commands()[0].data), "01");
    // The PIN type goes nowhere in a verification of this disk.
    EXPECT_EQ(commands()[1].command, 0x53);
    EXPECT_EQ(ToHex(commands()[1].data), "31323334");
    EXPECT_EQ(ToHex(commands()[3].data), "21");
}

// One wrong attempt takes the count from 5 to 4 and leaves the PIN initialized. Both queries that
// follow send a command without data.
TEST_F(FPDiskPinTest, AWrongPinCostsATry) {
    AuthAPI_FPDiskBase auth(&transport, true);
    const Bytes wrong = hex("39");
    EXPECT_EQ(auth.verifyPIN(device(), &ctx, 0, wrong.data(), 1), cosret::DEV_PIN_VERIFY_FAIL);
    unsigned long retries = 0;
    unsigned char initialized = 0;
    ASSERT_EQ(auth.getRetryCount(device(), &ctx, 0, &retries), cosret::OK);
    ASSERT_EQ(auth.getPINInitState(device(), &ctx, 0, &initialized), cosret::OK);
    EXPECT_EQ(retries, 4u);
    EXPECT_EQ(initialized, 1);
    ASSERT_EQ(commands().size(), 3u);
    EXPECT_EQ(commands()[1].command, 0x52);
    EXPECT_TRUE(commands()[1].data.empty());
    EXPECT_TRUE(commands()[2].data.empty());
}

// The reply's first byte is the initialization state, inverted (00 means initialized, 01 means
// not), and its second byte is the retry count. Each query demands just the bytes it uses: the
// one-byte reply 00 satisfies the state query but is too short for the count.
TEST_F(FPDiskPinTest, PinInformationOfEveryLength) {
    struct Case {
        const char* reply;
        COSAPI_RET count;
        unsigned long retries;
        COSAPI_RET init;
        unsigned char initialized;
    };
    const Case cases[] = {
        {"0005", cosret::OK, 5, cosret::OK, 1},
        {"01FF", cosret::OK, 255, cosret::OK, 0},
        {"00", cosret::DATA_LEN_ERROR, 99, cosret::OK, 1},
        {"", cosret::DATA_LEN_ERROR, 99, cosret::DATA_LEN_ERROR, 9},
    };
    AuthAPI_FPDiskBase auth(&transport, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        disk->onCommand = [&](const emu::DiskCommand& command) {
            return disktest::answerOk(command, hex(c.reply));
        };
        // These starting values come back unchanged where the table lists 99 or 9, which shows
        // that a reply of the wrong length leaves the caller's variable alone.
        unsigned long retries = 99;
        unsigned char initialized = 9;
        EXPECT_EQ(auth.getRetryCount(device(), &ctx, 3, &retries), c.count);
        EXPECT_EQ(auth.getPINInitState(device(), &ctx, 3, &initialized), c.init);
        EXPECT_EQ(retries, c.retries);
        EXPECT_EQ(initialized, c.initialized);
    }
}

// Status 0F is reported as a locked PIN by a query and by a verification alike, and the query's
// output keeps its old value of 5.
TEST_F(FPDiskPinTest, OtherDiskStatusesComeBackMapped) {
    AuthAPI_FPDiskBase auth(&transport, true);
    // D3 is the verify command 53 with its top bit set.
    disk->onCommand = [](const emu::DiskCommand&) { return emu::DiskAnswer{0xD3, 0x0F, {}}; };
    unsigned char verified = 5;
    EXPECT_EQ(auth.getPINVerifyState(device(), &ctx, 0, &verified), cosret::DEV_PIN_LOCKED);
    EXPECT_EQ(verified, 5);
    EXPECT_EQ(auth.verifyPIN(device(), &ctx, 0, kPin.data(), 4), cosret::DEV_PIN_LOCKED);
}

// A busy answer leads to another read. Two busy answers and the real one make 3 reads for the
// verification, three and the real one make 4 for the count, hence 7 in total; busyAnswers() adds
// up over both calls, giving 5.
TEST_F(FPDiskPinTest, BusyAnswersAreReadAgainWithAndWithoutControlRecord) {
    AuthAPI_FPDiskBase auth(&transport, true);
    firmware.answerBusy(2);
    EXPECT_EQ(auth.verifyPIN(device(), &ctx, 0, kPin.data(), kPin.size()), cosret::OK);
    firmware.answerBusy(3);
    unsigned long retries = 0;
    EXPECT_EQ(auth.getRetryCount(device(), &ctx, 0, &retries), cosret::OK);
    EXPECT_EQ(firmware.busyAnswers(), 5u);
    EXPECT_EQ(disktest::callsIn(*link, devdir::BULK_READ).size(), 7u);
    // A disk that stays busy is given up after the transport's limit.
    EXPECT_EQ(protocol::kDiskIdleLimitMs, 15000u);
}

// Both objects share one transport, so the flag given to the auth object, not the transport,
// decides whether a sector is enciphered.
TEST_F(FPDiskPinTest, TheChannelFlagChoosesTheCipher) {
    AuthAPI_FPDiskBase keyed(&transport, true);
    EXPECT_EQ(keyed.verifyPIN(device(), &ctx, 0, kPin.data(), kPin.size()), cosret::OK);
    AuthAPI_FPDiskBase plain(&transport, false);
    // The disk holds the key: a plain sector is no command to it.
    EXPECT_NE(plain.verifyPIN(device(), &ctx, 0, kPin.data(), kPin.size()), cosret::OK);
    EXPECT_EQ(firmware.refusedSectors(), 1u);
    // The refused sector is counted apart and does not appear among the commands, so just the
    // keyed verification is listed.
    EXPECT_EQ(commands().size(), 1u);
}

TEST_F(PlainFPDiskPinTest, WithoutTheFlagEveryPinCommandIsPlain) {
    AuthAPI_FPDiskBase auth(&transport, false);
    unsigned long retries = 0;
    unsigned char state = 0;
    const Bytes next = hex("3637");
    EXPECT_EQ(auth.verifyPIN(device(), &ctx, 0, kPin.data(), kPin.size()), cosret::OK);
    EXPECT_EQ(auth.getRetryCount(device(), &ctx, 0, &retries), cosret::OK);
    EXPECT_EQ(auth.getPINInitState(device(), &ctx, 0, &state), cosret::OK);
    EXPECT_EQ(auth.getPINVerifyState(device(), &ctx, 0, &state), cosret::OK);
    EXPECT_EQ(auth.changePIN(device(), &ctx, 0, kPin.data(), 4, next.data(), 2), cosret::OK);
    ASSERT_EQ(commands().size(), 5u);
    // Looks at the raw outgoing bytes, since the recorded commands would read the same with or
    // without a cipher. The sector starts 17 bytes into the buffer and its two length bytes come
    // first, which puts the lead at 17 + 2; the size check must precede the indexing.
    for (const emu::HostCall& call : disktest::callsIn(*link, devdir::WRITE)) {
        // Sector length, then the lead 55 AA in the clear.
        ASSERT_GE(call.out.size(), 17u + 4u);
        EXPECT_EQ(call.out[17 + 2], 0x55);
        EXPECT_EQ(call.out[17 + 3], 0xAA);
    }
}

// Every command here starts with 02, the user's type. A change then appends the old PIN, the ff
// separator and the new PIN, so an empty old PIN leaves 02 directly followed by ff.
TEST_F(VRKOPinTest, TheTypeByteLeadsTheData) {
    EXPECT_EQ(auth.verifyPIN(device(), &ctx, 2, kPin.data(), kPin.size()), cosret::OK);
    // The type byte alone: an empty PIN, which is wrong.
    EXPECT_EQ(auth.verifyPIN(device(), &ctx, 2, nullptr, 0), cosret::DEV_PIN_VERIFY_FAIL);
    const Bytes next = hex("3536");
    EXPECT_EQ(auth.changePIN(device(), &ctx, 2, kPin.data(), 4, next.data(), 2), cosret::OK);
    EXPECT_EQ(auth.changePIN(device(), &ctx, 2, nullptr, 0, next.data(), 2),
              cosret::DEV_PIN_VERIFY_FAIL);
    unsigned long retries = 0;
    EXPECT_EQ(auth.getRetryCount(device(), &ctx, 2, &retries), cosret::OK);
    EXPECT_EQ(retries, 4u);
    ASSERT_EQ(commands().size(), 5u);
    EXPECT_EQ(ToHex(commands()[0].data), "0231323334");
    EXPECT_EQ(ToHex(commands()[1].data), "02");
    EXPECT_EQ(ToHex(commands()[2].data), "0231323334ff3536");
    EXPECT_EQ(ToHex(commands()[3].data), "02ff3536");
    EXPECT_EQ(ToHex(commands()[4].data), "02");
}

// Reloading depends on state in the disk: the administrator's PIN is passed to the call but not
// sent with it, so an earlier verification has to unlock the operation.
TEST_F(VRKOPinTest, ReloadSendsTheUserTypeAndTheNewPin) {
    const Bytes admin = hex("AA");
    const Bytes fresh = hex("393939");
    // The disk takes a new user PIN only after the administrator's is verified.
    EXPECT_EQ(auth.reloadPIN(device(), &ctx, 1, admin.data(), 1, 2, fresh.data(), 3),
              cosret::DEV_STATE_INVALID);
    ASSERT_EQ(auth.verifyPIN(device(), &ctx, 1, admin.data(), 1), cosret::OK);
    EXPECT_EQ(auth.reloadPIN(device(), &ctx, 1, admin.data(), 1, 2, fresh.data(), 3), cosret::OK);
    EXPECT_EQ(auth.reloadPIN(device(), &ctx, 1, admin.data(), 1, 2, nullptr, 3),
              cosret::ARGUMENTBAD);
    // The refused reload, the verification and the accepted reload make three; the call with a
    // null new PIN was stopped on the host.
    ASSERT_EQ(commands().size(), 3u);
    EXPECT_EQ(commands()[2].command, 0x58);
    EXPECT_EQ(ToHex(commands()[2].data), "02393939");
    // Verifying with 393939 proves that the reload really replaced the stored PIN.
    EXPECT_EQ(auth.verifyPIN(device(), &ctx, 2, fresh.data(), 3), cosret::OK);
}

// The secure and Vexo disks' PIN commands travel under their transport's own key.
TEST(DiskPinChannels, SafeAndVexoDisksUseTheirTransportKey) {
    struct Case {
        emu::DiskKey key;
        bool vexo;
    };
    // The disk, firmware and link are built anew for each key, as the firmware takes its key on
    // construction; this also gives the second round an untouched retry count.
    for (const Case& c : {Case{disktest::kTRKey, false}, Case{disktest::kVexoKey, true}}) {
        SCOPED_TRACE(c.vexo);
        auto disk = std::make_shared<disktest::ScriptedDisk>();
        disk->state.setPin(0, kPin);
        emu::DiskFirmware firmware(disk, c.key);
        emu::MessageDevice link(firmware);
        BaseAPIEx_SafeDisk safeTransport;
        BaseAPIEx_Vexo vexoTransport;
        AuthAPI_Safe2Disk safe(&safeTransport);
        AuthAPI_VexoDisk vexo(&vexoTransport);
        // The cast gives both branches of the conditional a common type; without it the two
        // unrelated object types could not be combined into one reference.
        AuthAPI& auth = c.vexo ? static_cast<AuthAPI&>(vexo) : safe;
        unsigned long retries = 0;
        EXPECT_EQ(auth.verifyPIN(link.device(), nullptr, 0, kPin.data(), 4), cosret::OK);
        EXPECT_EQ(auth.getRetryCount(link.device(), nullptr, 0, &retries), cosret::OK);
        EXPECT_EQ(retries, 5u);
        // A wrong key would show up here as a refused sector, so zero confirms that each transport
        // used the key its disk holds.
        EXPECT_EQ(firmware.refusedSectors(), 0u);
        ASSERT_EQ(firmware.commands().size(), 2u);
        EXPECT_TRUE(firmware.commands()[1].data.empty());
    }
}

}  // namespace
