/*
 * Tests the key store object of the CCore TF card by comparing the frames it sends and the results
 * it returns with expected bytes. The fixture puts an emulated link behind a real transport;
 * answerWith gives one fixed reply, while script gives a sequence for commands that take several
 * frames. Frames are read back through frames(), and parse and pieces split them up where a
 * transfer goes out in parts. Long transfers share one pattern: an opening command with P1 0, then
 * pieces with P1 1 while more follow and P1 2 on the last.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "COSAPI/devices/TQBNAPI_CCoreTF.h"
#include "COSAPI/protocol/BaseAPIEx_CCore.h"
#include "tests/unit/transport/DeviceTestSupport.h"

namespace {

using devicetest::Bytes;
using devicetest::hex;
using devicetest::pattern;
using devicetest::ToHex;

const Bytes kKeyId = pattern(13, 40);
const Bytes kStoreKey = pattern(16, 90);

// One extended APDU as the card received it.
struct Apdu {
    // The class byte, which comes first in the frame, is not kept.
    unsigned char ins;
    unsigned char p1;
    unsigned char p2;
    Bytes data;
};

Apdu parse(const Bytes& frame) {
    // Offsets are 0 class, 1 INS, 2 P1, 3 P2, 4 a zero byte, 5 and 6 the data length with the high
    // byte first, 7 onward the data. at() throws on a frame shorter than the header, which fails
    // the test.
    Apdu apdu{frame.at(1), frame.at(2), frame.at(3), {}};
    // A bare header of 4 bytes, or 7 bytes with a zero length, leaves the data empty. A longer
    // frame must hold the full announced length: 000004 01020304 gives 4 bytes starting at offset
    // 7.
    if (frame.size() > 7) {
        const size_t lc = (frame.at(5) << 8) | frame.at(6);
        apdu.data.assign(frame.begin() + 7, frame.begin() + 7 + lc);
    }
    return apdu;
}

// A CCore TF card answering from a script: the n-th frame gets the n-th answer, later
// frames the last one.
class TQBNTest : public devicetest::FrameDeviceTest {
  protected:
    TQBNTest() { answerWith(hex("9000")); }

    void script(std::vector<Bytes> answers) {
        // The handler owns a copy of the answers and its own counter, so a new script starts again
        // at its first answer. The lambda is mutable because the counter changes between calls.
        handler = [answers, n = size_t{0}](const Bytes&) mutable {
            // The index stops at the last answer: with two answers, the third frame gets min(2, 1)
            // = 1. The list must not be empty, since size() - 1 would then wrap around.
            const Bytes& answer = answers[std::min(n, answers.size() - 1)];
            ++n;
            return answer;
        };
    }

    std::vector<Bytes> frames() const {
        std::vector<Bytes> out;
        for (const emu::HostCall& call : link->calls()) {
            out.push_back(call.out);
        }
        return out;
    }

    // Comes before tqbn, which is given its address, so it outlives that object during teardown.
    BaseAPIEx_CCore transport;
    TQBNAPI_CCoreTF tqbn{&transport};
};

Bytes withSw(Bytes data, const char* sw = "9000") {
    // data is taken by value, so the status bytes are added to a copy and the caller's bytes stay
    // as they were.
    const Bytes status = hex(sw);
    data.insert(data.end(), status.begin(), status.end());
    return data;
}

struct Layout {
    const char* name;
    std::function<COSAPI_RET(TQBNAPI_CCoreTF&, void*, const _cosDeviceContext*)> call;
    const char* answer;
    // Owns its text, unlike the other strings, because some entries are joined at run time from
    // ToHex results that would be gone when the loop reads them.
    std::string apdu;
};

TEST_F(TQBNTest, EachSingleCommandHasItsLayout) {
    unsigned char out[64] = {};
    unsigned int length = sizeof(out);
    unsigned int space = 0;
    // For genKeyPair the slot travels as the one data byte, P1 is the algorithm argument plus one,
    // and P2 depends on the key size. So slot 1, algorithm 0 and 2048 bits give 0102 with data 01,
    // while 1152 bits gives P2 01 and the 256-bit ECC key gives P2 00.
    const Layout layouts[] = {
        {"getKeyID", [&](auto& t, void* d, auto c) { return t.getKeyID(d, c, 3, out, &length); },
         "0102 9000", "80420300 000000"},
        {"keyLoaded", [&](auto& t, void* d, auto c) { return t.keyLoaded(d, c, 2, out); },
         "0102 9000", "80460200 000000"},
        {"genKeyPair rsa 2048",
         [](auto& t, void* d, auto c) { return t.genKeyPair(d, c, 1, 0, 2048); }, "9000",
         "80480102 000001 01"},
        {"genKeyPair rsa 1152",
         [](auto& t, void* d, auto c) { return t.genKeyPair(d, c, 2, 0, 1152); }, "9000",
         "80480101 000001 02"},
        {"genKeyPair ecc", [](auto& t, void* d, auto c) { return t.genKeyPair(d, c, 3, 1, 256); },
         "9000", "80480200 000001 03"},
        {"exportPubKey",
         [&](auto& t, void* d, auto c) { return t.exportPubKey(d, c, 1, out, &length); },
         "07 0102 9000", "804A0100 000000"},
        {"importMainKey",
         [](auto& t, void* d, auto c) {
             // The data is the 13-byte id, one byte for the key length 16 (0x10) and the 3-byte
             // blob, 13+1+3 = 17 = 0x11. The last argument becomes P2.
             return t.importMainKey(d, c, kKeyId.data(), kStoreKey.data(), 3, 16, 2);
         },
         "9000",
         "804C0002 000011" + ToHex(kKeyId) + "10" +
             ToHex(Bytes(kStoreKey.begin(), kStoreKey.begin() + 3))},
        {"importWorkKey",
         [](auto& t, void* d, auto c) {
             // The data is the id, the 16 key bytes and the two closing bytes, 13+16+2 = 31 =
             // 0x1F. Unlike importMainKey, no length byte is sent for the key.
             return t.importWorkKey(d, c, kKeyId.data(), kStoreKey.data(), 16, 16, 1, 0xAA, 0xBB);
         },
         "9000", "804E0001 00001F" + ToHex(kKeyId) + ToHex(kStoreKey) + "AABB"},
        {"whoAmI", [&](auto& t, void* d, auto c) { return t.whoAmI(d, c, out, &length); },
         "01 9000", "80560000 000000"},
        {"getFlashID", [&](auto& t, void* d, auto c) { return t.getFlashID(d, c, out, &length); },
         "01 9000", "80920000 000000"},
        {"deleteCert", [](auto& t, void* d, auto c) { return t.deleteCert(d, c, 0x01020304); },
         "9000", "80860100 000004 01020304"},
        {"deleteAllCerts", [](auto& t, void* d, auto c) { return t.deleteAllCerts(d, c); }, "9000",
         "80860000"},
        {"getFreeSpaceSize",
         [&](auto& t, void* d, auto c) { return t.getFreeSpaceSize(d, c, &space); }, "000102 9000",
         "80880000 000000"},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        link->clear();
        // The length is both capacity and result. Without this reset, the 2 left by getKeyID would
        // be the capacity offered to a later command.
        length = sizeof(out);
        answerWith(hex(layout.answer));
        EXPECT_EQ(layout.call(tqbn, device(), &ctx), cosret::OK);
        // Counted before the refused call below, which adds a second frame to the log.
        ASSERT_EQ(frames().size(), 1u);
        EXPECT_EQ(ToHex(frames()[0]), ToHex(hex(layout.apdu.c_str())));
        // The card's refusal comes back as its library code.
        answerWith(hex("6982"));
        EXPECT_EQ(layout.call(tqbn, device(), &ctx), cosret::DEV_NEED_PIN);
    }
    // The three reply bytes 000102 are read with the high byte first, giving 0x102. The refused
    // call that followed has not changed it.
    EXPECT_EQ(space, 0x102u);
}

TEST_F(TQBNTest, BadArgumentsAreRefusedAndNothingIsSent) {
    unsigned char out[8] = {};
    unsigned int length = sizeof(out);
    const unsigned char* none = nullptr;
    // Just 10 bytes, although two cases claim 0x10000. Those calls have to be refused on the
    // length alone, before the buffer is read.
    const Bytes data = pattern(10);
    struct Case {
        const char* name;
        std::function<COSAPI_RET()> call;
        COSAPI_RET expected;
    };
    void* d = device();
    // Slots run from 1 to 3, so 0 and 4 test both edges. Key sizes are judged together with the
    // algorithm: 256 is refused for RSA and 1024 for ECC. The length 0x10000 is the first value
    // that does not fit a two-byte field. The null output of getFreeSpaceSize is the one case with
    // a different code.
    const Case cases[] = {
        {"slot 0", [&] { return tqbn.getKeyID(d, &ctx, 0, out, &length); }, cosret::ARGUMENTBAD},
        {"slot 4", [&] { return tqbn.keyLoaded(d, &ctx, 4, out); }, cosret::ARGUMENTBAD},
        {"export slot 4", [&] { return tqbn.exportPubKey(d, &ctx, 4, out, &length); },
         cosret::ARGUMENTBAD},
        {"null length", [&] { return tqbn.getKeyID(d, &ctx, 1, out, nullptr); },
         cosret::ARGUMENTBAD},
        {"null loaded output", [&] { return tqbn.keyLoaded(d, &ctx, 1, nullptr); },
         cosret::ARGUMENTBAD},
        {"gen slot 0", [&] { return tqbn.genKeyPair(d, &ctx, 0, 0, 1024); }, cosret::ARGUMENTBAD},
        {"gen algorithm 2", [&] { return tqbn.genKeyPair(d, &ctx, 1, 2, 256); },
         cosret::ARGUMENTBAD},
        {"gen ecc 1024", [&] { return tqbn.genKeyPair(d, &ctx, 1, 1, 1024); }, cosret::ARGUMENTBAD},
        {"gen rsa 256", [&] { return tqbn.genKeyPair(d, &ctx, 1, 0, 256); }, cosret::ARGUMENTBAD},
        {"main null blob",
         [&] { return tqbn.importMainKey(d, &ctx, kKeyId.data(), none, 3, 16, 1); },
         cosret::ARGUMENTBAD},
        {"main null id",
         [&] { return tqbn.importMainKey(d, &ctx, none, kStoreKey.data(), 3, 16, 1); },
         cosret::ARGUMENTBAD},
        {"main empty blob",
         [&] { return tqbn.importMainKey(d, &ctx, kKeyId.data(), kStoreKey.data(), 0, 16, 1); },
         cosret::ARGUMENTBAD},
        {"main key 8",
         [&] { return tqbn.importMainKey(d, &ctx, kKeyId.data(), kStoreKey.data(), 3, 8, 1); },
         cosret::ARGUMENTBAD},
        {"main p2 3",
         [&] { return tqbn.importMainKey(d, &ctx, kKeyId.data(), kStoreKey.data(), 3, 16, 3); },
         cosret::ARGUMENTBAD},
        {"work second 8",
         [&] {
             return tqbn.importWorkKey(d, &ctx, kKeyId.data(), kStoreKey.data(), 16, 8, 1, 0, 0);
         },
         cosret::ARGUMENTBAD},
        {"work key 8",
         [&] {
             return tqbn.importWorkKey(d, &ctx, kKeyId.data(), kStoreKey.data(), 8, 16, 1, 0, 0);
         },
         cosret::ARGUMENTBAD},
        {"work null key",
         [&] { return tqbn.importWorkKey(d, &ctx, kKeyId.data(), none, 16, 16, 1, 0, 0); },
         cosret::ARGUMENTBAD},
        {"work null id",
         [&] { return tqbn.importWorkKey(d, &ctx, none, kStoreKey.data(), 16, 16, 1, 0, 0); },
         cosret::ARGUMENTBAD},
        {"work p2 0",
         [&] {
             return tqbn.importWorkKey(d, &ctx, kKeyId.data(), kStoreKey.data(), 16, 16, 0, 0, 0);
         },
         cosret::ARGUMENTBAD},
        {"encrypt empty",
         [&] {
             return tqbn.encryptWithWorkKey(d, &ctx, data.data(), 0, kKeyId.data(), out, &length);
         },
         cosret::ARGUMENTBAD},
        {"encrypt null data",
         [&] { return tqbn.encryptWithWorkKey(d, &ctx, none, 10, kKeyId.data(), out, &length); },
         cosret::ARGUMENTBAD},
        {"decrypt null id",
         [&] { return tqbn.decryptWithWorkKey(d, &ctx, data.data(), 10, none, out, &length); },
         cosret::ARGUMENTBAD},
        {"decrypt null length",
         [&] {
             return tqbn.decryptWithWorkKey(d, &ctx, data.data(), 10, kKeyId.data(), out, nullptr);
         },
         cosret::ARGUMENTBAD},
        {"encrypt past 2-byte length",
         [&] {
             return tqbn.encryptWithWorkKey(d, &ctx, data.data(), 0x10000, kKeyId.data(), out,
                                            &length);
         },
         cosret::ARGUMENTBAD},
        {"cert empty", [&] { return tqbn.writeCert(d, &ctx, 1, data.data(), 0); },
         cosret::ARGUMENTBAD},
        {"cert null", [&] { return tqbn.writeCert(d, &ctx, 1, none, 10); }, cosret::ARGUMENTBAD},
        {"cert past 2-byte length",
         [&] { return tqbn.writeCert(d, &ctx, 1, data.data(), 0x10000); }, cosret::ARGUMENTBAD},
        {"read cert null length", [&] { return tqbn.readCert(d, &ctx, 1, out, nullptr); },
         cosret::ARGUMENTBAD},
        {"whoAmI null length", [&] { return tqbn.whoAmI(d, &ctx, out, nullptr); },
         cosret::ARGUMENTBAD},
        {"flash null length", [&] { return tqbn.getFlashID(d, &ctx, out, nullptr); },
         cosret::ARGUMENTBAD},
        {"free space null", [&] { return tqbn.getFreeSpaceSize(d, &ctx, nullptr); },
         cosret::RECVPARSER_INVALID},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.expected);
    }
    // One check after the loop is enough, because a single frame from any case would make the log
    // non-empty.
    EXPECT_TRUE(link->calls().empty());

    TQBNAPI_CCoreTF detached(nullptr);
    // The arguments are valid this time, so the missing transport is what causes the error.
    EXPECT_EQ(detached.destroySEKey(d, &ctx), cosret::BASEAPI_INVALID);
    EXPECT_EQ(detached.getKeyID(d, &ctx, 1, out, &length), cosret::BASEAPI_INVALID);
}

// The P1 and data length of each piece after the opening command.
std::vector<std::pair<int, size_t>> pieces(const std::vector<Bytes>& frames) {
    std::vector<std::pair<int, size_t>> found;
    // Starts at 1 to skip the opening command. The P1 values then show the order, and which piece
    // was marked as last.
    for (size_t i = 1; i < frames.size(); ++i) {
        const Apdu apdu = parse(frames[i]);
        found.emplace_back(apdu.p1, apdu.data.size());
    }
    return found;
}

TEST_F(TQBNTest, WorkKeyCipherMovesDataInPiecesOf4000) {
    using Pieces = std::vector<std::pair<int, size_t>>;
    // The sizes sit around the 4000-byte limit. Exactly 4000 bytes is one final piece and 8000 is
    // two full ones, with no empty piece added; 4001 leaves a last piece of 1 byte.
    const struct {
        unsigned int length;
        Pieces expected;
    } cases[] = {
        {16, {{2, 16}}},
        {4000, {{2, 4000}}},
        {4001, {{1, 4000}, {2, 1}}},
        {8000, {{1, 4000}, {2, 4000}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        link->clear();
        // EEEE answers the opening command and must not reach the output. With a single piece the
        // third answer goes unused.
        script({hex("EEEE 9000"), hex("A1A2 9000"), hex("B1 9000")});
        const Bytes data = pattern(c.length, 3);
        Bytes out(8, 0);
        unsigned int length = static_cast<unsigned int>(out.size());
        ASSERT_EQ(tqbn.encryptWithWorkKey(device(), &ctx, data.data(), c.length, kKeyId.data(),
                                          out.data(), &length),
                  cosret::OK);
        const std::vector<Bytes> sent = frames();
        const Apdu opening = parse(sent.at(0));
        EXPECT_EQ(opening.ins, 0x50);
        EXPECT_EQ(opening.p1, 0);
        Bytes announced = kKeyId;
        // The total length follows the key id with its high byte first, so 4001 = 0x0FA1 is sent
        // as 0F A1.
        announced.push_back(static_cast<unsigned char>(c.length >> 8));
        announced.push_back(static_cast<unsigned char>(c.length & 0xFF));
        EXPECT_EQ(ToHex(opening.data), ToHex(announced));
        EXPECT_EQ(pieces(sent), c.expected);
        Bytes carried;
        for (size_t i = 1; i < sent.size(); ++i) {
            const Bytes piece = parse(sent[i]).data;
            carried.insert(carried.end(), piece.begin(), piece.end());
        }
        // Joining the pieces must give back the input, which catches an overlap or a gap at the
        // 4000-byte boundary that sizes alone would not show.
        EXPECT_EQ(carried, data);
        // The opening reply is dropped; the piece replies are joined.
        const Bytes expected = c.expected.size() == 1 ? hex("A1A2") : hex("A1A2 B1");
        EXPECT_EQ(length, expected.size());
        EXPECT_EQ(ToHex(Bytes(out.begin(), out.begin() + length)), ToHex(expected));
    }
}

TEST_F(TQBNTest, DecryptionUsesItsOwnInstructionAndAFailingPieceLeavesTheOutput) {
    const Bytes data = pattern(4001);
    // Three frames are expected: the opening command, a first piece that returns A1, and a 1-byte
    // last piece that the card refuses.
    script({hex("9000"), hex("A1 9000"), hex("6A80")});
    Bytes out(8, 0x55);
    unsigned int length = 8;
    EXPECT_NE(tqbn.decryptWithWorkKey(device(), &ctx, data.data(), 4001, kKeyId.data(), out.data(),
                                      &length),
              cosret::OK);
    EXPECT_EQ(frames().size(), 3u);
    for (const Bytes& frame : frames()) {
        // 0x52 is used for the opening command as well as the pieces, where encryption uses 0x50.
        EXPECT_EQ(frame.at(1), 0x52);
    }
    EXPECT_EQ(length, 8u);
    // The A1 already received is not handed out. Output and length change after the last piece
    // succeeds, so a caller does not see a partial result.
    EXPECT_EQ(out, Bytes(8, 0x55));
}

TEST_F(TQBNTest, ResultsFollowTheOutputCopyRule) {
    script({hex("9000"), hex("010203 9000")});
    const Bytes data = pattern(5);
    // A zero capacity does not matter when the output pointer is null; the call succeeds and
    // reports the 3 bytes needed.
    unsigned int length = 0;
    ASSERT_EQ(
        tqbn.encryptWithWorkKey(device(), &ctx, data.data(), 5, kKeyId.data(), nullptr, &length),
        cosret::OK);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(frames().size(), 2u);  // a size query runs every command too

    answerWith(hex("0A0B0C0D 9000"));
    // One byte less than the reply. The call neither fills the buffer partly nor raises the length
    // to 4, so the needed size has to come from a query with a null buffer.
    unsigned char small[3] = {0x77, 0x77, 0x77};
    length = 3;
    EXPECT_EQ(tqbn.getFlashID(device(), &ctx, small, &length), cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(ToHex(Bytes(small, small + 3)), "777777");
    unsigned char room[4] = {};
    // An exact fit is enough; no spare byte is required.
    length = 4;
    EXPECT_EQ(tqbn.getKeyID(device(), &ctx, 1, room, &length), cosret::OK);
    EXPECT_EQ(ToHex(Bytes(room, room + 4)), "0a0b0c0d");
}

TEST_F(TQBNTest, WriteCertAnnouncesThenSendsPieces) {
    const Bytes cert = pattern(4500, 9);
    ASSERT_EQ(tqbn.writeCert(device(), &ctx, 0x11223344, cert.data(), 4500), cosret::OK);
    const std::vector<Bytes> sent = frames();
    ASSERT_EQ(sent.size(), 3u);
    // The opening data is the total length 4500 = 0x1194 followed by the four-byte id, 6 bytes
    // together. P2 is 44, the low byte of the id, whereas the pieces checked below carry P2 0.
    EXPECT_EQ(ToHex(sent[0]), ToHex(hex("80820044 000006 1194 11223344")));
    EXPECT_EQ(pieces(sent), (std::vector<std::pair<int, size_t>>{{1, 4000}, {2, 500}}));
    for (size_t i = 1; i < sent.size(); ++i) {
        EXPECT_EQ(parse(sent[i]).p2, 0);
    }

    link->clear();
    // The opening command succeeds and the next frame is refused, so the remaining 500 bytes must
    // not be sent.
    script({hex("9000"), hex("6A84")});
    EXPECT_NE(tqbn.writeCert(device(), &ctx, 1, cert.data(), 4500), cosret::OK);
    EXPECT_EQ(frames().size(), 2u);  // the first failing piece ends it
}

TEST_F(TQBNTest, ReadCertAsksForPiecesOfTheAnnouncedLength) {
    const Bytes cert = pattern(9000, 5);
    // 0x2328 is 9000, the total that decides how many pieces are requested.
    std::vector<Bytes> answers{hex("2328 9000")};
    for (size_t at : {size_t{0}, size_t{4000}, size_t{8000}}) {
        // The last piece is cut to what remains, 9000 - 8000 = 1000 bytes, so the scripted replies
        // match the lengths asked for.
        const size_t n = std::min<size_t>(4000, cert.size() - at);
        answers.push_back(withSw(Bytes(cert.begin() + at, cert.begin() + at + n)));
    }
    script(answers);
    Bytes out(9000);
    unsigned int length = 9000;
    ASSERT_EQ(tqbn.readCert(device(), &ctx, 0xA0B0C0D0, out.data(), &length), cosret::OK);
    EXPECT_EQ(length, 9000u);
    EXPECT_EQ(out, cert);
    const std::vector<Bytes> sent = frames();
    ASSERT_EQ(sent.size(), 4u);
    // The announcement request carries just the id, and P2 stays 00, unlike the opening command of
    // writeCert.
    EXPECT_EQ(ToHex(sent[0]), ToHex(hex("80840000 000004 A0B0C0D0")));
    // Each request names the size it wants, 0x0FA0 = 4000, but carries no offset. The card
    // therefore has to keep its own position, and the requests must go out in order.
    EXPECT_EQ(ToHex(sent[1]), ToHex(hex("80840100 000002 0FA0")));
    EXPECT_EQ(ToHex(sent[2]), ToHex(hex("80840100 000002 0FA0")));
    // P1 changes to 2 for the last piece, and the size to 0x03E8 = 1000.
    EXPECT_EQ(ToHex(sent[3]), ToHex(hex("80840200 000002 03E8")));
}

TEST_F(TQBNTest, ReadCertChecksTheAnnouncement) {
    unsigned int length = 4;
    unsigned char out[4] = {};
    // The announced length must be exactly two bytes. Three are refused, and no piece is requested
    // after that.
    answerWith(hex("000102 9000"));
    EXPECT_EQ(tqbn.readCert(device(), &ctx, 1, out, &length), cosret::IN_DATA_INVALID);
    EXPECT_EQ(frames().size(), 1u);

    link->clear();
    // A length of zero is a valid empty certificate: success, length 0 and no further frame.
    answerWith(hex("0000 9000"));
    EXPECT_EQ(tqbn.readCert(device(), &ctx, 1, out, &length), cosret::OK);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(frames().size(), 1u);
}

TEST_F(TQBNTest, ReplyLengthsAreChecked) {
    unsigned char out[300] = {};
    unsigned int length = sizeof(out);
    unsigned char loaded[2] = {};
    // One byte more than the two that keyLoaded accepts.
    answerWith(hex("010203 9000"));
    EXPECT_EQ(tqbn.keyLoaded(device(), &ctx, 1, loaded), cosret::IN_DATA_INVALID);
    // The free space must come as exactly three bytes, so two are refused instead of being read as
    // a smaller number.
    answerWith(hex("0100 9000"));
    unsigned int space = 0;
    EXPECT_EQ(tqbn.getFreeSpaceSize(device(), &ctx, &space), cosret::IN_DATA_INVALID);
    // 010000 is 65536, which needs the third byte and would be lost in a 16-bit value.
    answerWith(hex("010000 9000"));
    EXPECT_EQ(tqbn.getFreeSpaceSize(device(), &ctx, &space), cosret::OK);
    EXPECT_EQ(space, 65536u);

    // The sizes include the leading type byte. Type 1 allows 128, 144 or 256 key bytes, which is
    // 1024, 1152 or 2048 bits, and type 2 allows 64. Type 9 stands for a type without a length
    // rule, where even an empty key passes.
    const struct {
        unsigned char type;
        size_t size;
        COSAPI_RET expected;
    } keys[] = {
        {1, 129, cosret::OK}, {1, 145, cosret::OK},
        {1, 257, cosret::OK}, {1, 130, cosret::IN_DATA_INVALID},
        {2, 65, cosret::OK},  {2, 66, cosret::IN_DATA_INVALID},
        {9, 5, cosret::OK},   {9, 1, cosret::OK},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(testing::Message() << int(k.type) << "/" << k.size);
        Bytes reply = pattern(k.size);
        reply[0] = k.type;
        answerWith(withSw(reply));
        // Set again because a successful export overwrites it with the key size; after the
        // 128-byte key, the 144-byte one would not fit.
        length = sizeof(out);
        ASSERT_EQ(tqbn.exportPubKey(device(), &ctx, 1, out, &length), k.expected);
        if (k.expected == cosret::OK) {
            // The type byte is checked but not returned, so 129 reply bytes give 128 bytes of
            // output.
            EXPECT_EQ(length, k.size - 1);
            EXPECT_EQ(Bytes(out, out + length), Bytes(reply.begin() + 1, reply.end()));
        }
    }
    // Without any data there is no type byte to look at, so the reply is refused rather than
    // treated as an empty key.
    answerWith(hex("9000"));
    EXPECT_EQ(tqbn.exportPubKey(device(), &ctx, 1, out, &length), cosret::IN_DATA_INVALID);
}

TEST_F(TQBNTest, WhoAmITurnsItsSerialDigitsIntoText) {
    // Nine zero bytes, then four digits at offsets 9 to 12, then FF. Just those four gain 0x30, so
    // 01 becomes 31, the character '1'; the zeros before and the FF after stay as they are.
    answerWith(withSw(hex("000000000000000000 01020304 FF")));
    unsigned char out[14] = {};
    unsigned int length = sizeof(out);
    ASSERT_EQ(tqbn.whoAmI(device(), &ctx, out, &length), cosret::OK);
    EXPECT_EQ(ToHex(Bytes(out, out + length)), "00000000000000000031323334ff");

    // The conversion must stop at the end of a short reply: 05 at offset 9 becomes 35 and the
    // length stays 10.
    answerWith(withSw(hex("00000000000000000005")));  // only offset 9 is there
    length = sizeof(out);
    ASSERT_EQ(tqbn.whoAmI(device(), &ctx, out, &length), cosret::OK);
    EXPECT_EQ(ToHex(Bytes(out, out + length)), "00000000000000000035");
}

TEST_F(TQBNTest, DestroySEKeySendsAllFourAndReportsTheFirstFailure) {
    ASSERT_EQ(tqbn.destroySEKey(device(), &ctx), cosret::OK);
    const std::vector<Bytes> sent = frames();
    ASSERT_EQ(sent.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        // The four commands differ in P1, 0 to 3, and are bare 4-byte headers without length
        // bytes.
        EXPECT_EQ(ToHex(sent[i]), ToHex(Bytes{0x80, 0x54, static_cast<unsigned char>(i), 0x00}));
    }

    link->clear();
    // The last answer repeats, so the second, third and fourth commands are all refused. All four
    // are still sent, because one refusal must not keep the later ones from being tried.
    script({hex("9000"), hex("6982")});
    EXPECT_EQ(tqbn.destroySEKey(device(), &ctx), cosret::DEV_NEED_PIN);
    EXPECT_EQ(frames().size(), 4u);
}

}  // namespace
