/*
 * Feeds reply frames to CmdProtocal_WBFKey and checks what lands in each command set and which
 * damage is refused. ModuleReply builds plain module frames and EncryptedReply enciphered ones;
 * other frames are written out in hex. The type of the set passed in selects the layout: a packet
 * with CRC inside the prefix frame, bare bytes behind prefix and length, a lock-module packet with
 * a checksum, or no frame at all. Tests that read m_inData call resetInData first; without it a
 * reply still gives its status and length.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "COSAPI/protocol/CmdSet_Merrow.h"
#include "COSAPI/protocol/Crc16.h"
#include "tests/unit/protocol/frame_test_util.h"

using namespace frame_test;

namespace {

const std::string kUnwrapPrefix = "564e524bc0";

// A plain module reply: status byte and data inside packet and prefix frame.
Bytes ModuleReply(const std::string& bodyHex, unsigned char flag = 0) {
    // Offsets in the result, by which later tests damage it: 0 to 4 prefix, 5 and 6 packet length,
    // 12 flag, 13 and 14 body length, 15 on body, then the CRC over the body alone. For 00aabb the
    // body is 3 bytes, the packet 13 and the frame 20.
    const Bytes body = FromHex(bodyHex);
    const uint16_t crc = protocol::crc16Kermit(body.data(), body.size());
    Bytes frame = FromHex(kUnwrapPrefix);
    // Adds 8 header bytes and 2 CRC bytes; the prefix and the length field itself are not counted.
    const size_t packetLen = body.size() + 10;
    frame.insert(frame.end(), {static_cast<unsigned char>(packetLen >> 8),
                               static_cast<unsigned char>(packetLen & 0xFF), 0xEF, 0x01, 0xFF, 0xFF,
                               0x00, flag, static_cast<unsigned char>(body.size() >> 8),
                               static_cast<unsigned char>(body.size() & 0xFF)});
    frame.insert(frame.end(), body.begin(), body.end());
    frame.push_back(static_cast<unsigned char>(crc >> 8));
    frame.push_back(static_cast<unsigned char>(crc & 0xFF));
    return frame;
}

CmdCryptParam& TestKey() {
    // One key shared by the tests that need it, filled on the first call, while m_key is still
    // null.
    static CmdCryptParam crypt;
    if (!crypt.m_key) {
        InstallKey(crypt, FromHex("000102030405060708090a0b0c0d0e0f"), Bytes(16, 0xA5));
    }
    return crypt;
}

// The reply a module sends under the channel key: encrypted the same way as a command.
Bytes EncryptedReply(unsigned char status, const Bytes& data) {
    // The status takes the place of the command byte, so the command framing yields a frame that
    // reads as a reply.
    CmdSet_SModule asCommand;
    asCommand.compose(status, data.empty() ? nullptr : data.data(), data.size());
    Bytes frame;
    EXPECT_EQ(Wrap(&TestKey(), asCommand, frame), cosret::OK);
    return frame;
}

TEST(WBFKeyUnwrap, PlainModuleReply) {
    CmdSet_SModule reply;
    reply.resetInData();
    // Written out in full, this checks the layout without ModuleReply. The length 0x0b is 11: 8
    // header bytes, status 00 and the CRC 0000, which this CRC gives for a single zero byte.
    const Bytes frame = FromHex(kUnwrapPrefix + "000b" + "ef01ffff00000001000000");
    ASSERT_EQ(Unwrap(nullptr, frame, reply), cosret::OK);
    EXPECT_EQ(reply.m_status, 0x00);
    EXPECT_EQ(reply.m_inDataLen, 0u);

    reply.resetInData();
    ASSERT_EQ(Unwrap(nullptr, ModuleReply("e1aabbcc"), reply), cosret::OK);
    EXPECT_EQ(reply.m_status, 0xE1);
    EXPECT_EQ(ToHex(reply.m_inData.get(), reply.m_inDataLen), "aabbcc");
}

TEST(WBFKeyUnwrap, EncryptedModuleReply) {
    const Bytes data = FromHex("00112233445566778899aabbccddeeff0102");
    CmdSet_SModule reply;
    reply.resetInData();
    ASSERT_EQ(Unwrap(&TestKey(), EncryptedReply(0xD1, data), reply), cosret::OK);
    EXPECT_EQ(reply.m_status, 0xD1);
    EXPECT_EQ(ToHex(reply.m_inData.get(), reply.m_inDataLen), ToHex(data));
}

TEST(WBFKeyUnwrap, EncryptedReplyWithoutKeyIsRefused) {
    CmdSet_SModule reply;
    // Bit 0 of the flag marks an encrypted body; without a key that is a bad argument, not a
    // broken frame. 0xFE has bit 0 clear, so the second reply is read as plain.
    EXPECT_EQ(Unwrap(nullptr, EncryptedReply(0x00, {}), reply), cosret::ARGUMENTBAD);
    // Only bit 0 of the flag counts.
    EXPECT_EQ(Unwrap(nullptr, ModuleReply("00", 0xFE), reply), cosret::OK);
}

TEST(WBFKeyUnwrap, UndecryptableBodyIsACryptoFailure) {
    // A body that is not a whole number of blocks.
    CmdSet_SModule reply;
    // ModuleReply gives the 4-byte body a CRC that fits, so the failure comes from the cipher.
    EXPECT_EQ(Unwrap(&TestKey(), ModuleReply("00010203", 0x01), reply), cosret::CRYPTO_FAIL);
}

TEST(WBFKeyUnwrap, EveryFlippedCrcBitIsRefused) {
    const Bytes good = ModuleReply("00aabb");
    for (size_t bit = 0; bit < 16; ++bit) {
        Bytes frame = good;
        // bit / 8 picks the CRC byte and bit % 8 the bit in it: bit 9 is mask 0x02 in the frame's
        // last byte.
        frame[frame.size() - 2 + bit / 8] ^= static_cast<unsigned char>(1u << (bit % 8));
        CmdSet_SModule reply;
        EXPECT_EQ(Unwrap(nullptr, frame, reply), cosret::RECEIVE_DATA_INVALID) << bit;
    }
    Bytes bodyFlip = good;
    bodyFlip[16] ^= 0x01;
    CmdSet_SModule reply;
    EXPECT_EQ(Unwrap(nullptr, bodyFlip, reply), cosret::RECEIVE_DATA_INVALID);
}

TEST(WBFKeyUnwrap, FrameFaultsAreRefused) {
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    };
    // The intact frame has packet length 13 and body length 3. A packet of 10 has no room for a
    // status byte, 14 is one more than is there, and a body of 4 would reach into the CRC. The far
    // cases set the high byte, giving 65293 and 65283, so both bytes of each length must be read.
    const Case cases[] = {
        {"other prefix", [](Bytes& f) { f[4] = 0xC1; }},
        {"frame length 10", [](Bytes& f) { f[6] = 10; }},
        {"frame length above the bytes", [](Bytes& f) { f[6] += 1; }},
        {"frame length far above", [](Bytes& f) { f[5] = 0xFF; }},
        {"body length above the packet", [](Bytes& f) { f[14] += 1; }},
        {"body length far above", [](Bytes& f) { f[13] = 0xFF; }},
    };
    for (const auto& c : cases) {
        Bytes frame = ModuleReply("00aabb");
        c.damage(frame);
        CmdSet_SModule reply;
        reply.resetInData();
        EXPECT_EQ(Unwrap(nullptr, frame, reply), cosret::RECEIVE_DATA_INVALID) << c.what;
    }
}

// Every set's valid reply, cut short at every length, is refused; the cut
// copies are exactly as long as stated, so a read past them is caught.
TEST(WBFKeyUnwrap, EveryTruncationIsRefused) {
    struct Case {
        std::function<std::unique_ptr<CmdSet>()> make;
        Bytes frame;
    };
    // In the lock-module frames the length 5 covers 3 content bytes and 2 checksum bytes. The
    // checksum is the sum from the identifier on: 07 + 00 + 05 + 00 + aa + bb = 0171.
    const Case cases[] = {
        {[] { return std::make_unique<CmdSet_SModule>(); }, ModuleReply("00aabbccdd")},
        {[] { return std::make_unique<CmdSet_SModule>(); }, EncryptedReply(0x00, Bytes(20, 7))},
        {[] { return std::make_unique<CmdSet_UartUKeyEx>(); }, ModuleReply("aabb9000")},
        {[] { return std::make_unique<CmdSet_SModuleBin>(); }, ModuleReply("00aabbccdd")},
        {[] { return std::make_unique<CmdSet_UKeyEx>(); }, FromHex(kUnwrapPrefix + "0004aabb9000")},
        {[] { return std::make_unique<CmdSet_UKeyEx2>(); },
         FromHex(kUnwrapPrefix + "0004aabb9000")},
        {[] { return std::make_unique<CmdSet_BinStream>(); },
         FromHex(kUnwrapPrefix + "0003010203")},
        {[] { return std::make_unique<CmdSet_LockModule>(); },
         FromHex("ef01ffffffff07000500aabb0171")},
        {[] { return std::make_unique<CmdSet_LockModuleBin>(); },
         FromHex("ef01ffffffff07000500aabb0171")},
    };
    for (const auto& c : cases) {
        for (size_t size = 0; size < c.frame.size(); ++size) {
            std::unique_ptr<unsigned char[]> cut(new unsigned char[size + 1]);
            std::copy(c.frame.begin(), c.frame.begin() + size, cut.get());
            CmdProtocal_WBFKey protocal;
            ProtocalParam_WBFKey param;
            std::unique_ptr<CmdSet> reply = c.make();
            reply->resetInData();
            const COSAPI_RET ret =
                protocal.unwrapCmd(&TestKey(), &param, cut.get(), size, reply.get());
            // Both codes count as a refusal, because sets differ on input that is too short:
            // CmdSet_LockModuleBin, for one, answers ARGUMENTBAD when the checksum is cut off.
            EXPECT_TRUE(ret == cosret::RECEIVE_DATA_INVALID || ret == cosret::ARGUMENTBAD)
                << reply->getName() << " cut to " << size << ": " << std::hex << ret;
        }
        // The uncut frame must pass, or the refusals above would prove nothing. The key is passed
        // for plain frames too, so having one must not stop a plain reply.
        std::unique_ptr<CmdSet> whole = c.make();
        EXPECT_EQ(Unwrap(&TestKey(), c.frame, *whole), cosret::OK) << whole->getName();
    }
}

TEST(WBFKeyUnwrap, EncryptedUartApduRoundTrip) {
    CmdSet_UartUKeyEx command;
    const Bytes data = FromHex("d1d2d3");
    // The APDU has the extended form: 4 header bytes, 000003 for the data length, the data, then
    // 0100 for the 256 bytes expected. Read as a reply, that 0100 becomes m_sw.
    command.compose(0x80, 0x10, 0x00, 0x00, data.data(), 3ul, 0x100ul);
    Bytes frame;
    ASSERT_EQ(Wrap(&TestKey(), command, frame), cosret::OK);
    EXPECT_EQ(frame[12], 0x01);
    // Read back as a reply: the APDU's last two bytes become the status word.
    CmdSet_UartUKeyEx reply;
    reply.resetInData();
    ASSERT_EQ(Unwrap(&TestKey(), frame, reply), cosret::OK);
    EXPECT_EQ(reply.m_sw, 0x0100);
    EXPECT_EQ(ToHex(reply.m_inData.get(), reply.m_inDataLen), "80100000000003d1d2d3");
}

TEST(WBFKeyUnwrap, ReplyWithoutStatusByteIsRefused) {
    CmdSet_SModule reply;
    // Frame length 11, body length 0: no status byte.
    const Bytes frame = FromHex(kUnwrapPrefix + "000b" + "ef01ffff0000000000000000");
    EXPECT_EQ(Unwrap(nullptr, frame, reply), cosret::RECEIVE_DATA_INVALID);
}

TEST(WBFKeyUnwrap, ReplyBufferRule) {
    // Without resetInData the call succeeds and reports the length, 3. With a buffer, m_inDataLen
    // goes in as its capacity: 2 is too small for aabbcc, yet the status is filled in all the
    // same.
    CmdSet_SModule sizeOnly;
    ASSERT_EQ(Unwrap(nullptr, ModuleReply("e4aabbcc"), sizeOnly), cosret::OK);
    EXPECT_EQ(sizeOnly.m_inDataLen, 3u);
    EXPECT_EQ(sizeOnly.m_status, 0xE4);

    CmdSet_SModule small;
    small.resetInData();
    small.m_inDataLen = 2;
    EXPECT_EQ(Unwrap(nullptr, ModuleReply("e4aabbcc"), small), cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(small.m_status, 0xE4);
}

TEST(WBFKeyUnwrap, UartApduReply) {
    CmdSet_UartUKeyEx reply;
    reply.resetInData();
    ASSERT_EQ(Unwrap(nullptr, ModuleReply("01029000"), reply), cosret::OK);
    EXPECT_EQ(reply.m_sw, 0x9000);
    EXPECT_EQ(ToHex(reply.m_inData.get(), reply.m_inDataLen), "0102");
    EXPECT_EQ(Unwrap(nullptr, ModuleReply("90"), reply), cosret::RECEIVE_DATA_INVALID);
    Bytes overlong = ModuleReply("9000");
    // Declares 5 body bytes in a 12-byte packet that has room for 2.
    overlong[14] = 0x05;
    EXPECT_EQ(Unwrap(nullptr, overlong, reply), cosret::RECEIVE_DATA_INVALID);
}

TEST(WBFKeyUnwrap, ApduReplies) {
    // These sets have no inner packet and no CRC: the length counts the bytes, and the last two,
    // 6a82, are the status word. A length of 1 cannot hold one, and 5 is more than the 4 bytes
    // present.
    const Bytes frame = FromHex(kUnwrapPrefix + "0004" + "aabb6a82");
    CmdSet_UKeyEx ex;
    ex.resetInData();
    ASSERT_EQ(Unwrap(nullptr, frame, ex), cosret::OK);
    EXPECT_EQ(ex.m_sw, 0x6A82);
    EXPECT_EQ(ToHex(ex.m_inData.get(), ex.m_inDataLen), "aabb");
    CmdSet_UKeyEx2 ex2;
    ASSERT_EQ(Unwrap(nullptr, frame, ex2), cosret::OK);
    EXPECT_EQ(ex2.m_sw, 0x6A82);
    EXPECT_EQ(ex2.m_inDataLen, 2u);
    EXPECT_EQ(Unwrap(nullptr, FromHex(kUnwrapPrefix + "0001" + "90"), ex),
              cosret::RECEIVE_DATA_INVALID);
    EXPECT_EQ(Unwrap(nullptr, FromHex(kUnwrapPrefix + "0005" + "aabb6a82"), ex),
              cosret::RECEIVE_DATA_INVALID);
}

TEST(WBFKeyUnwrap, StreamReplies) {
    CmdSet_BinStream bin;
    bin.resetInData();
    // The length decides where the data ends, so the ffff behind the three counted bytes is
    // ignored. CmdSet_PureBinStream below has neither prefix nor length and takes all the bytes.
    ASSERT_EQ(Unwrap(nullptr, FromHex(kUnwrapPrefix + "0003" + "010203ffff"), bin), cosret::OK);
    EXPECT_EQ(ToHex(bin.m_inData.get(), bin.m_inDataLen), "010203");
    EXPECT_EQ(Unwrap(nullptr, FromHex(kUnwrapPrefix + "0004" + "010203"), bin),
              cosret::RECEIVE_DATA_INVALID);
    EXPECT_EQ(Unwrap(nullptr, FromHex("564e524bc10000"), bin), cosret::RECEIVE_DATA_INVALID);

    CmdSet_PureBinStream pure;
    pure.resetInData();
    ASSERT_EQ(Unwrap(nullptr, FromHex("0102"), pure), cosret::OK);
    EXPECT_EQ(ToHex(pure.m_inData.get(), pure.m_inDataLen), "0102");
}

TEST(WBFKeyUnwrap, RawModuleReply) {
    CmdSet_SModuleBin reply;
    reply.resetInData();
    const Bytes frame = ModuleReply("00aabb");
    ASSERT_EQ(Unwrap(nullptr, frame, reply), cosret::OK);
    // The set receives the 8 header bytes and the 3 body bytes, without prefix, frame length and
    // CRC. The CRC and both lengths are checked all the same.
    EXPECT_EQ(ToHex(reply.m_inData.get(), reply.m_inDataLen), "ef01ffff0000000300aabb");

    Bytes badCrc = frame;
    badCrc.back() ^= 0x80;
    EXPECT_EQ(Unwrap(nullptr, badCrc, reply), cosret::RECEIVE_DATA_INVALID);
    Bytes overlong = frame;
    overlong[6] += 1;
    EXPECT_EQ(Unwrap(nullptr, overlong, reply), cosret::RECEIVE_DATA_INVALID);
    Bytes bodyOverlong = frame;
    bodyOverlong[14] = 0xF0;
    EXPECT_EQ(Unwrap(nullptr, bodyOverlong, reply), cosret::RECEIVE_DATA_INVALID);
    EXPECT_EQ(Unwrap(nullptr, ModuleReply(""), reply), cosret::ARGUMENTBAD);
}

TEST(WBFKeyUnwrap, LockModuleReply) {
    CmdSet_LockModule reply;
    // The checksum sits where L places it, not at the end of the bytes.
    ASSERT_EQ(Unwrap(nullptr,
                     FromHex("ef01ffffffff070003000000"
                             "0a"),
                     reply),
              cosret::RECEIVE_DATA_INVALID);
    // Length 3 is the code and 2 checksum bytes, and 07 + 03 = 0a. In the refused reply above,
    // 0000 stands where the checksum belongs and 0a comes behind it.
    ASSERT_EQ(Unwrap(nullptr, FromHex("ef01ffffffff07000300000a"), reply), cosret::OK);
    EXPECT_EQ(reply.m_type, PACKAGE_ACK);
    EXPECT_EQ(ToHex(reply.m_address, 4), "ffffffff");
    EXPECT_EQ(reply.m_code, 0x00);
    EXPECT_TRUE(reply.m_data.empty());

    // A data packet has no code, so aa stays in m_data and m_code is 0. The checksum is 02 + 04 +
    // aa + bb = 016b.
    ASSERT_EQ(Unwrap(nullptr, FromHex("ef0112345678020004aabb016b"), reply), cosret::OK);
    EXPECT_EQ(reply.m_type, PACKAGE_DATA);
    EXPECT_EQ(ToHex(reply.m_address, 4), "12345678");
    EXPECT_EQ(reply.m_code, 0);
    EXPECT_EQ(ToHex(reply.m_data), "aabb");

    // The entries for the identifier and the missing code carry sums that fit, 03 + 03 = 06 and 07
    // + 02 = 09, so their refusal does not come from the checksum.
    const char* refused[] = {
        "ef02ffffffff07000300000a",  // header
        "ef01ffffffff07000300000b",  // checksum
        "ef01ffffffff030003000006",  // identifier
        "ef01ffffffff070002000009",  // acknowledgement without its code
        "ef01ffffffff0700ff00000a",  // length beyond the bytes
        "ef01ffffffff0700010008",    // length below the checksum
        "ef01ffffffff070003",        // too short
    };
    for (const char* hex : refused) {
        CmdSet_LockModule r;
        EXPECT_EQ(Unwrap(nullptr, FromHex(hex), r), cosret::RECEIVE_DATA_INVALID) << hex;
    }
}

TEST(WBFKeyUnwrap, LockModuleBinReply) {
    CmdSet_LockModuleBin reply;
    reply.resetInData();
    ASSERT_EQ(Unwrap(nullptr,
                     FromHex("000000000000070003000000"
                             "0a"),
                     reply),
              cosret::RECEIVE_DATA_INVALID);
    // Unlike CmdSet_LockModule, this set takes a packet whose header is all zeros. It hands over
    // everything before the checksum, which still has to fit.
    ASSERT_EQ(Unwrap(nullptr, FromHex("00000000000007000300000a"), reply), cosret::OK);
    EXPECT_EQ(ToHex(reply.m_inData.get(), reply.m_inDataLen), "00000000000007000300");
    EXPECT_EQ(Unwrap(nullptr, FromHex("ef01ffffffff07000300"), reply), cosret::ARGUMENTBAD);
    EXPECT_EQ(Unwrap(nullptr, FromHex("ef01ffffffff0700ff00000a"), reply),
              cosret::RECEIVE_DATA_INVALID);
}

TEST(WBFKeyUnwrap, RefusesMissingArgumentsAndForeignSets) {
    CmdProtocal_WBFKey protocal;
    ProtocalParam_WBFKey param;
    const Bytes frame = ModuleReply("00");
    CmdSet_SModule reply;
    // One argument is missing at a time while the others are valid. A plain frame needs no key,
    // but it does need param. A set of a foreign family gets its own code.
    EXPECT_EQ(protocal.unwrapCmd(nullptr, &param, frame.data(), frame.size(), nullptr),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(protocal.unwrapCmd(nullptr, &param, nullptr, frame.size(), &reply),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(protocal.unwrapCmd(nullptr, nullptr, frame.data(), frame.size(), &reply),
              cosret::ARGUMENTBAD);
    CmdSet_Merrow merrow;
    EXPECT_EQ(protocal.unwrapCmd(nullptr, &param, frame.data(), frame.size(), &merrow),
              cosret::CMDSET_NOT_SUPPORT);
}

}  // namespace
