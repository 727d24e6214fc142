/*
 * Exercises the tax-control disk's operations and checks the APDU each one builds, how the reply
 * is cut up, and which errors stop a call early. The fixture replaces the emulated disk's answer
 * with one assembled from replyData and sw, so a test sets these two fields, calls an operation
 * and then reads the APDU back through apdus(). The disk does not interpret the APDUs, which means
 * that a result depends on the scripted reply and the host code alone. Further tests remove the
 * transport or the parser to fix the order of the host's checks.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "COSAPI/disk/TaxAPI_TaxDisk.h"
#include "COSAPI/protocol/RecvParser_SKF.h"
#include "tests/unit/disk/DiskApiTestSupport.h"

namespace {

using disktest::answerOk;
using disktest::Bytes;
using disktest::DiskApiTest;
using disktest::hex;
using disktest::ToHex;

class ParserLessTax : public TaxAPI_TaxDisk {
  public:
    // Removes the parser after normal construction, leaving a usable transport, so the parser
    // check can be reached on its own.
    explicit ParserLessTax(BaseAPIEx_VexoTR* transport) : TaxAPI_TaxDisk(transport) {
        m_link.m_recvParser.reset();
    }
};

// A tax-control disk under the channel key that answers every APDU with `replyData`
// and the status word `sw`.
class TaxDiskTest : public DiskApiTest {
  protected:
    TaxDiskTest() : DiskApiTest(disktest::kTRKey) {
        // The lambda holds this and reads replyData and sw when a command arrives, so a test may
        // change them between two calls.
        disk->onCommand = [this](const emu::DiskCommand& c) {
            Bytes data = replyData;
            // The status word follows the data with its high byte first: 0x9000 ends the reply
            // with 90 00.
            data.push_back(static_cast<unsigned char>(sw >> 8));
            data.push_back(static_cast<unsigned char>(sw));
            return answerOk(c, data);
        };
    }
    // The APDUs the disk received, in hex.
    std::vector<std::string> apdus() const {
        std::vector<std::string> out;
        for (const emu::DiskCommand& c : commands()) {
            // The APDU is the data of disk command 00; another command code would mean the
            // operation bypassed that wrapping. The check reports a mismatch but still lets the
            // list be built.
            EXPECT_EQ(c.command, 0x00);
            out.push_back(ToHex(c.data));
        }
        return out;
    }

    BaseAPIEx_VexoTR transport;
    TaxAPI_TaxDisk tax{&transport};
    Bytes replyData;
    // The success status, so a test that is not about status words can leave it as it is.
    unsigned short sw = 0x9000;
};

using TaxCall = std::function<COSAPI_RET(TaxAPI&, void*, const _cosDeviceContext*)>;

// Runs a table of calls, each paired with the APDU it must produce. The hex reads as class 80,
// instruction, two parameter bytes, a length byte and then the data: exporting keys with type 2
// gives 80 a4 02 00 00.
TEST_F(TaxDiskTest, EachOperationSendsItsApdu) {
    // Static storage lets the table's lambdas without a capture list use these variables. Where a
    // length is also an output, the lambda sets it back to the full capacity first, because the
    // previous call has overwritten it.
    static unsigned char out[300];
    static unsigned long outLength;
    static unsigned int state;
    static unsigned char mode;
    // Sixty-four bytes, which is why the key's APDU has 40 as its length byte.
    const Bytes key(64, 0x11);
    const Bytes data = hex("a1a2a3");
    const struct {
        std::string apdu;
        TaxCall call;
    } cases[] = {
        {"8084000008", [](TaxAPI& t, void* d, auto c) { return t.getChallenge(d, c, out, 8); }},
        {"80a0000040" + ToHex(key),
         [&](TaxAPI& t, void* d, auto c) {
             // The operation takes a non-const pointer, so the constant key needs the cast.
             return t.initKey(d, c, const_cast<unsigned char*>(key.data()), 64);
         }},
        {"80a2000000",
         [](TaxAPI& t, void* d, auto c) {
             outLength = sizeof(out);
             return t.readProtectPubKey(d, c, out, &outLength);
         }},
        {"80a4020000",
         [](TaxAPI& t, void* d, auto c) {
             outLength = sizeof(out);
             return t.exportKeys(d, c, 2, out, &outLength);
         }},
        {"80a6000003a1a2a3",
         [&](TaxAPI& t, void* d, auto c) {
             outLength = sizeof(out);
             return t.internalAuth(d, c, data.data(), data.size(), out, &outLength);
         }},
        {"80a8000003a1a2a3",
         [&](TaxAPI& t, void* d, auto c) {
             outLength = sizeof(out);
             return t.openDiskOnline(d, c, data.data(), data.size(), out, &outLength);
         }},
        {"80ac000003a1a2a3",
         [&](TaxAPI& t, void* d, auto c) {
             outLength = sizeof(out);
             return t.openDiskOffline(d, c, data.data(), data.size(), out, &outLength);
         }},
        {"80ae000003a1a2a3",
         [&](TaxAPI& t, void* d, auto c) {
             // These two bytes must not turn up in the APDU, which ends after a1a2a3. The first
             // number passed selects the instruction: 0 gives ae here and 3 gives af in the next
             // entry.
             const unsigned char ignored[2] = {0xEE, 0xEE};
             return t.externalAuth(d, c, 0, ignored, 2, data.data(), data.size());
         }},
        {"80af000003a1a2a3",
         [&](TaxAPI& t, void* d, auto c) {
             return t.externalAuth(d, c, 3, nullptr, 0, data.data(), data.size());
         }},
        {"80b0000000", [](TaxAPI& t, void* d, auto c) { return t.getAuthState(d, c, 1, &state); }},
        {"80b6000000", [](TaxAPI& t, void* d, auto c) { return t.clearAuthState(d, c); }},
        {"80b800000102", [](TaxAPI& t, void* d, auto c) { return t.setWorkMode(d, c, 2); }},
        {"80ba000001", [](TaxAPI& t, void* d, auto c) { return t.getWorkMode(d, c, &mode); }},
    };
    // One reply serves the whole table, so it has to satisfy the most demanding entry, the
    // challenge of 8 bytes.
    replyData = hex("0507090b0d0f1113");
    for (const auto& c : cases) {
        // Comparing with the count from before the call shows that an operation sends exactly one
        // command; the assertion also guards the use of the last APDU below.
        const size_t before = commands().size();
        EXPECT_EQ(c.call(tax, device(), &ctx), cosret::OK) << c.apdu;
        ASSERT_EQ(commands().size(), before + 1) << c.apdu;
        EXPECT_EQ(apdus().back(), c.apdu);
    }
    EXPECT_EQ(firmware.refusedSectors(), 0u);
}

// Each call breaks one host-side rule, and the command list stays empty to the end, so these
// checks all come before sending.
TEST_F(TaxDiskTest, RefusalsSendNothing) {
    unsigned char out[8];
    unsigned long outLength = sizeof(out);
    unsigned int state = 0;
    // One byte more than 255, the largest value the APDU's single length byte can express.
    const Bytes big(256, 0x01);
    const Bytes key(64, 0x11);
    EXPECT_EQ(tax.getChallenge(device(), &ctx, nullptr, 8), cosret::ARGUMENTBAD);
    EXPECT_EQ(tax.getChallenge(device(), &ctx, out, 256), cosret::ARGUMENTBAD);
    // One below and one above the required 64: the key length must match exactly, and the buffer
    // behind the pointer has just 64 bytes.
    for (unsigned long length : {63ul, 65ul}) {
        EXPECT_EQ(tax.initKey(device(), &ctx, const_cast<unsigned char*>(key.data()), length),
                  cosret::ARGUMENTBAD);
    }
    EXPECT_EQ(tax.initKey(device(), &ctx, nullptr, 64), cosret::ARGUMENTBAD);
    EXPECT_EQ(tax.exportKeys(device(), &ctx, 4, out, &outLength), cosret::ARGUMENTBAD);
    EXPECT_EQ(tax.readProtectPubKey(device(), &ctx, out, nullptr), cosret::ARGUMENTBAD);
    EXPECT_EQ(tax.internalAuth(device(), &ctx, big.data(), big.size(), out, &outLength),
              cosret::ARGUMENTBAD);
    // A null pointer is wrong here because the length is 3; with length 0 null data is accepted,
    // as a later test shows for internal authentication.
    EXPECT_EQ(tax.openDiskOnline(device(), &ctx, nullptr, 3, out, &outLength), cosret::ARGUMENTBAD);
    EXPECT_EQ(tax.openDiskOffline(device(), &ctx, big.data(), 1, nullptr, &outLength),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(tax.externalAuth(device(), &ctx, 1, nullptr, 0, big.data(), 1), cosret::ARGUMENTBAD);
    EXPECT_EQ(tax.externalAuth(device(), &ctx, 0, nullptr, 0, big.data(), big.size()),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(tax.getAuthState(device(), &ctx, 0, nullptr), cosret::ARGUMENTBAD);
    EXPECT_EQ(tax.getWorkMode(device(), &ctx, nullptr), cosret::ARGUMENTBAD);
    EXPECT_EQ(tax.importManagePubKey(device(), &ctx, big.data(), 1), cosret::NOT_SUPPORTED);
    EXPECT_TRUE(commands().empty());
    EXPECT_EQ(state, 0u);
}

// The length is the capacity on entry and the needed size on return. Five reply bytes against a
// capacity of 4 fail, report 5 and leave the buffer untouched, so the caller can retry.
TEST_F(TaxDiskTest, ReplyDataStaysWithinTheCallersCapacity) {
    replyData = hex("0102030405");
    unsigned char out[8] = {};
    unsigned long outLength = 4;
    EXPECT_EQ(tax.readProtectPubKey(device(), &ctx, out, &outLength), cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(outLength, 5u);
    EXPECT_EQ(ToHex(Bytes(out, out + 8)), "0000000000000000");
    // Reuses the 5 just reported as the capacity, the exact fit. Null data of length 0 gives an
    // APDU with length byte 00 and nothing behind it.
    EXPECT_EQ(tax.internalAuth(device(), &ctx, nullptr, 0, out, &outLength), cosret::OK);
    EXPECT_EQ(apdus().back(), "80a6000000");
    EXPECT_EQ(outLength, 5u);
    EXPECT_EQ(ToHex(Bytes(out, out + 8)), "0102030405000000");
}

// Two reply bytes are one too few for a 3-byte challenge and for state 2, which lies in the third
// byte; the mode needs at least one byte. The value 77 shows that the outputs are not written on
// failure.
TEST_F(TaxDiskTest, ShortRepliesAreInvalid) {
    unsigned char out[8] = {};
    unsigned int state = 77;
    unsigned char mode = 77;
    replyData = hex("0102");
    EXPECT_EQ(tax.getChallenge(device(), &ctx, out, 3), cosret::RECEIVE_DATA_INVALID);
    EXPECT_EQ(tax.getAuthState(device(), &ctx, 2, &state), cosret::RECEIVE_DATA_INVALID);
    replyData = {};
    EXPECT_EQ(tax.getWorkMode(device(), &ctx, &mode), cosret::RECEIVE_DATA_INVALID);
    EXPECT_EQ(state, 77u);
    EXPECT_EQ(mode, 77);
}

// The state number is an index into the reply counted from 0, so with 05 07 09 number 1 yields 7.
// The work mode is the first byte, and a challenge of 2 takes the first two and accepts the
// surplus.
TEST_F(TaxDiskTest, StateAndModeBytes) {
    replyData = hex("050709");
    unsigned int state = 0;
    EXPECT_EQ(tax.getAuthState(device(), &ctx, 1, &state), cosret::OK);
    EXPECT_EQ(state, 7u);
    // The command goes out before the byte is chosen.
    state = 44;
    EXPECT_EQ(tax.getAuthState(device(), &ctx, 3, &state), cosret::ARGUMENTBAD);
    EXPECT_EQ(commands().size(), 2u);
    EXPECT_EQ(state, 44u);
    unsigned char mode = 0;
    EXPECT_EQ(tax.getWorkMode(device(), &ctx, &mode), cosret::OK);
    EXPECT_EQ(mode, 5);
    unsigned char challenge[2] = {};
    EXPECT_EQ(tax.getChallenge(device(), &ctx, challenge, 2), cosret::OK);
    EXPECT_EQ(ToHex(Bytes(challenge, challenge + 2)), "0507");
}

// With another status word the reply's data is dropped: the length keeps its entry value of 8 and
// the buffer stays zero, although five bytes came back.
TEST_F(TaxDiskTest, StatusWordsOtherThanSuccessPassAsTheirCodes) {
    replyData = hex("0102030405");
    sw = 0x63C2;
    unsigned char out[8] = {};
    unsigned long outLength = sizeof(out);
    const COSAPI_RET ret = tax.readProtectPubKey(device(), &ctx, out, &outLength);
    EXPECT_EQ(ret, RecvParser_SKF::receiveData2COSRet(0x63C2));
    EXPECT_NE(ret, cosret::OK);
    EXPECT_EQ(outLength, sizeof(out));
    EXPECT_EQ(out[0], 0);
}

TEST(TaxDiskChecks, TransportThenParser) {
    TaxAPI_TaxDisk none(nullptr);
    unsigned char mode = 0;
    EXPECT_EQ(none.getWorkMode(nullptr, nullptr, &mode), cosret::BASEAPI_INVALID);
    // Type 9 and the null outputs would be refused as arguments, so the result proves that the
    // transport is checked before them.
    EXPECT_EQ(none.exportKeys(nullptr, nullptr, 9, nullptr, nullptr), cosret::BASEAPI_INVALID);
    BaseAPIEx_VexoTR transport;
    ParserLessTax parserLess(&transport);
    EXPECT_EQ(parserLess.setWorkMode(nullptr, nullptr, 1), cosret::RECVPARSER_INVALID);
    // Likewise the missing parser is reported ahead of the null challenge buffer.
    EXPECT_EQ(parserLess.getChallenge(nullptr, nullptr, nullptr, 0), cosret::RECVPARSER_INVALID);
}

}  // namespace
