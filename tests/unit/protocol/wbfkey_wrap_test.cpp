/*
 * Pins the exact bytes that wrapping puts around the different command sets. The layout tests
 * compose a command, wrap it with or without a key and compare the frame as hex, or its parts
 * where the body is encrypted. Module packets, APDUs and the plain stream get a seven-byte outer
 * header, while lock-module packets and the pure stream go out without one. Module packets end in
 * a CRC, lock-module packets in a byte sum. The remaining tests pin the refusals, the two-step use
 * of the output buffer and the protocol's defaults.
 */
#include <gtest/gtest.h>

#include "COSAPI/protocol/CmdSet_Reader.h"
#include "COSAPI/protocol/Crc16.h"
#include "tests/unit/protocol/frame_test_util.h"

using namespace frame_test;

namespace {

// A two-byte length, high byte first, follows these five bytes, so the inner data starts at offset
// 7. The length counts only what comes after it.
constexpr const char* kWrapPrefix = "564e524bc0";  // "VNRK", C0

// The inner packet is 11 bytes (000b): eight of header, ending in the body length 0001, then the
// code f1 and the CRC e606.
TEST(WBFKeyWrap, PlainModuleCommand) {
    CmdSet_SModule command;
    command.compose(0xF1, nullptr, 0);
    Bytes frame;
    ASSERT_EQ(Wrap(nullptr, command, frame), cosret::OK);
    EXPECT_EQ(ToHex(frame), std::string(kWrapPrefix) + "000b" + "ef01ffff00000001f1e606");
}

// The body length 0003 counts the code and the two data bytes but not the CRC, which brings the
// inner packet to 8 + 3 + 2 = 13 bytes (000d).
TEST(WBFKeyWrap, PlainModuleCommandWithData) {
    const Bytes data = FromHex("0102");
    CmdSet_SModule command;
    command.compose(0x31, data.data(), data.size());
    Bytes frame;
    ASSERT_EQ(Wrap(nullptr, command, frame), cosret::OK);
    // The CRC covers the code and its data only; the packet header stays outside it.
    const Bytes body = FromHex("310102");
    const uint16_t crc = protocol::crc16Kermit(body.data(), body.size());
    EXPECT_EQ(ToHex(frame), std::string(kWrapPrefix) + "000d" + "ef01ffff00000003310102" +
                                ToHex(Bytes{static_cast<unsigned char>(crc >> 8),
                                            static_cast<unsigned char>(crc & 0xFF)}));
}

// With a key the header field after ffff changes from 0000 to 0001, and the body length gives the
// padded cipher text: the one-byte body f1 becomes 16 bytes (0010).
TEST(WBFKeyWrap, EncryptedModuleCommandLayout) {
    CmdCryptParam crypt;
    InstallKey(crypt, FromHex("00112233445566778899aabbccddeeff"), Bytes(16, 0x5A));
    CmdSet_SModule command;
    command.compose(0xF1, nullptr, 0);
    Bytes frame;
    ASSERT_EQ(Wrap(&crypt, command, frame), cosret::OK);
    // Seven bytes of outer header, then 8 + 16 + 2 = 26 (001a) for the packet header, one cipher
    // block and the CRC.
    ASSERT_EQ(frame.size(), 7u + 26u);
    EXPECT_EQ(ToHex(frame.data(), 15), std::string(kWrapPrefix) + "001a" + "ef01ffff00010010");
    // The CRC is taken over the cipher text, not the plain body, so it starts at offset 7 + 8 = 15
    // and the result lands at 31 and 32.
    const uint16_t crc = protocol::crc16Kermit(frame.data() + 15, 16);
    EXPECT_EQ(frame[31], crc >> 8);
    EXPECT_EQ(frame[32], crc & 0xFF);
}

// The plain body 01 23 45 .. 10 is the SM4 reference block; with a zero IV the
// first cipher block is the reference cipher text, padding adds a second block.
TEST(WBFKeyWrap, EncryptedBodyIsSm4Cbc) {
    const Bytes key = FromHex("0123456789abcdeffedcba9876543210");
    CmdCryptParam crypt;
    InstallKey(crypt, key, Bytes(16, 0));
    // Only 15 bytes, because the command code 0x01 is encrypted with the data and supplies the
    // first byte of the block.
    const Bytes data = FromHex("23456789abcdeffedcba9876543210");
    CmdSet_SModule command;
    command.compose(0x01, data.data(), data.size());
    Bytes frame;
    ASSERT_EQ(Wrap(&crypt, command, frame), cosret::OK);
    // A body that fills its block exactly still gets a whole block of padding, so 16 plain bytes
    // give 32 cipher bytes and the inner length is 8 + 32 + 2 = 42 (002a).
    ASSERT_EQ(frame.size(), 7u + 10u + 32u);
    EXPECT_EQ(ToHex(frame.data(), 15), std::string(kWrapPrefix) + "002a" + "ef01ffff00010020");
    EXPECT_EQ(ToHex(frame.data() + 15, 16), "681edf34d206965e86b3e94f536e4246");
    const uint16_t crc = protocol::crc16Kermit(frame.data() + 15, 32);
    EXPECT_EQ(frame[47], crc >> 8);
    EXPECT_EQ(frame[48], crc & 0xFF);
}

// The four APDU header bytes become the packet body as they are, with no length bytes added when
// there is no data: 8 + 4 + 2 = 14 (000e).
TEST(WBFKeyWrap, UartApduInsideModulePacket) {
    CmdSet_UartUKeyEx command;
    command.compose(0x80, 0x10, 0x00, 0x00);
    Bytes frame;
    ASSERT_EQ(Wrap(nullptr, command, frame), cosret::OK);
    const Bytes body = FromHex("80100000");
    const uint16_t crc = protocol::crc16Kermit(body.data(), body.size());
    EXPECT_EQ(frame.size(), 7u + 14u);
    EXPECT_EQ(ToHex(frame.data(), 19),
              std::string(kWrapPrefix) + "000e" + "ef01ffff000000048010" + "0000");
    EXPECT_EQ(frame[19], crc >> 8);
    // A set on which compose was never called has no command type yet and is refused.
    CmdSet_UartUKeyEx fresh;
    EXPECT_EQ(Wrap(nullptr, fresh, frame), cosret::CMD_TYPE_INVALID);
}

// The caller supplies header and body, and wrapping adds just the CRC and the outer header. The
// result equals the frame composed from code 0xF1 in the first test.
TEST(WBFKeyWrap, RawModulePacketGetsItsCrc) {
    const Bytes packet = FromHex("ef01ffff00000001f1");
    CmdSet_SModuleBin command;
    command.compose(packet.data(), packet.size());
    Bytes frame;
    ASSERT_EQ(Wrap(nullptr, command, frame), cosret::OK);
    EXPECT_EQ(ToHex(frame), std::string(kWrapPrefix) + "000b" + "ef01ffff00000001f1e606");
    CmdSet_SModuleBin tooShort;
    // Eight bytes are the packet header alone, with no body to take a CRC over.
    tooShort.compose(packet.data(), 8);
    EXPECT_EQ(Wrap(nullptr, tooShort, frame), cosret::ARGUMENTBAD);
}

// The two APDU sets differ in the width of the data length: 000003 in the first, 0003 in the
// second, hence 12 and 11 bytes. Both write the expected length 0x100 as 0100. No CRC is added to
// any of these frames.
TEST(WBFKeyWrap, ApduAndStreamFrames) {
    const Bytes data = FromHex("d1d2d3");
    CmdSet_UKeyEx ex;
    ex.compose(0x80, 0x10, 0x00, 0x00, data.data(), 3ul, 0x100ul);
    CmdSet_UKeyEx2 ex2;
    ex2.compose(0x80, 0x10, 0x00, 0x00, data.data(), 3ul, 0x100ul);
    CmdSet_BinStream bin;
    bin.compose(data.data(), data.size());
    CmdSet_PureBinStream pure;
    pure.compose(data.data(), data.size());
    Bytes frame;
    ASSERT_EQ(Wrap(nullptr, ex, frame), cosret::OK);
    EXPECT_EQ(ToHex(frame), std::string(kWrapPrefix) + "000c" + "80100000000003d1d2d30100");
    ASSERT_EQ(Wrap(nullptr, ex2, frame), cosret::OK);
    EXPECT_EQ(ToHex(frame), std::string(kWrapPrefix) + "000b" + "801000000003d1d2d30100");
    ASSERT_EQ(Wrap(nullptr, bin, frame), cosret::OK);
    EXPECT_EQ(ToHex(frame), std::string(kWrapPrefix) + "0003" + "d1d2d3");
    ASSERT_EQ(Wrap(nullptr, pure, frame), cosret::OK);
    EXPECT_EQ(ToHex(frame), "d1d2d3");
}

TEST(WBFKeyWrap, StreamsNeedData) {
    CmdSet_BinStream bin;
    CmdSet_PureBinStream pure;
    Bytes frame;
    EXPECT_EQ(Wrap(nullptr, bin, frame), cosret::ARGUMENTBAD);
    EXPECT_EQ(Wrap(nullptr, pure, frame), cosret::ARGUMENTBAD);
}

// The length field counts the code, if there is one, the data and the two sum bytes. The sum adds
// up the bytes from the type to the end of the data: for the acknowledgement 07 + 00 + 05 + 00 +
// aa + bb = 0171.
TEST(WBFKeyWrap, LockModulePackets) {
    const unsigned char address[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    const Bytes data = FromHex("aabb");
    struct Case {
        _PackageType type;
        unsigned char code;
        bool withData;
        std::string frame;
    };
    // The data and end-of-data cases pass the code 0x55 to show that it is left out of those
    // packets. The code 0xFB brings the sum to 00ff, the largest value that fits its low byte.
    const Case cases[] = {
        {PACKAGE_COMMAND, 0x01, false,
         "ef01ffffffff01000301"
         "0005"},
        {PACKAGE_COMMAND, 0xFB, false,
         "ef01ffffffff010003fb"
         "00ff"},
        {PACKAGE_ACK, 0x00, true,
         "ef01ffffffff07000500aabb"
         "0171"},
        {PACKAGE_DATA, 0x55, true,
         "ef01ffffffff020004aabb"
         "016b"},
        {PACKAGE_END_OF_DATA, 0x55, false,
         "ef01ffffffff080002"
         "000a"},
    };
    for (const auto& c : cases) {
        CmdSet_LockModule command;
        command.compose_package(c.type, address, c.code, c.withData ? data.data() : nullptr,
                                c.withData ? data.size() : 0);
        Bytes frame;
        ASSERT_EQ(Wrap(nullptr, command, frame), cosret::OK);
        EXPECT_EQ(ToHex(frame), c.frame);
    }
    CmdSet_LockModule bad;
    // The value 5 is none of the packet types used above. Composing returns nothing to check here,
    // so the refusal is seen when wrapping.
    bad.compose_package(static_cast<_PackageType>(5), address, 0, nullptr, 0);
    Bytes frame;
    EXPECT_EQ(Wrap(nullptr, bad, frame), cosret::NOT_SUPPORTED);
}

// The sum starts at the type byte, offset 6, so the leading ef01 and the address do not count: 01
// + 00 + 03 + 01 = 0005.
TEST(WBFKeyWrap, LockModuleBinAddsTheSum) {
    const Bytes packet = FromHex("ef01ffffffff01000301");
    CmdSet_LockModuleBin command;
    command.compose(packet.data(), packet.size());
    Bytes frame;
    ASSERT_EQ(Wrap(nullptr, command, frame), cosret::OK);
    EXPECT_EQ(ToHex(frame), "ef01ffffffff010003010005");
    CmdSet_LockModuleBin tooShort;
    tooShort.compose(packet.data(), 8);
    EXPECT_EQ(Wrap(nullptr, tooShort, frame), cosret::ARGUMENTBAD);
}

// A null output buffer asks for the size: 7 + 11 = 18 bytes. A buffer one byte short is refused
// with the caller's length left at 17, and a null length pointer is refused even when a buffer is
// given.
TEST(WBFKeyWrap, OutputBufferRule) {
    CmdProtocal_WBFKey protocal;
    ProtocalParam_WBFKey param;
    CmdSet_SModule command;
    command.compose(0xF1, nullptr, 0);
    unsigned long len = 0;
    ASSERT_EQ(protocal.wrapCmd(nullptr, &param, &command, nullptr, &len), cosret::OK);
    ASSERT_EQ(len, 18u);
    Bytes out(len);
    len = 17;
    EXPECT_EQ(protocal.wrapCmd(nullptr, &param, &command, out.data(), &len),
              cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(len, 17u);
    len = 18;
    EXPECT_EQ(protocal.wrapCmd(nullptr, &param, &command, out.data(), &len), cosret::OK);
    EXPECT_EQ(protocal.wrapCmd(nullptr, &param, &command, out.data(), nullptr),
              cosret::ARGUMENTBAD);
}

TEST(WBFKeyWrap, RefusesMissingArgumentsAndForeignSets) {
    CmdProtocal_WBFKey protocal;
    ProtocalParam_WBFKey param;
    CmdSet_SModule command;
    command.compose(0xF1, nullptr, 0);
    unsigned long len = 64;
    unsigned char out[64] = {};
    EXPECT_EQ(protocal.wrapCmd(nullptr, &param, nullptr, out, &len), cosret::ARGUMENTBAD);
    EXPECT_EQ(protocal.wrapCmd(nullptr, nullptr, &command, out, &len), cosret::ARGUMENTBAD);
    CmdSet_Reader reader;
    EXPECT_EQ(protocal.wrapCmd(nullptr, &param, &reader, out, &len), cosret::CMDSET_NOT_SUPPORT);
    // The refusals so far must not have touched the caller's length.
    EXPECT_EQ(len, 64u);
    CmdSet_SModule missing;
    // A length of two without data behind it must be refused rather than read.
    missing.m_dataLen = 2;
    EXPECT_EQ(protocal.wrapCmd(nullptr, &param, &missing, out, &len), cosret::ARGUMENTBAD);
}

// Both length fields hold 16 bits. 0xFFFF data bytes plus the code make a body of 0x10000, one too
// many, whereas a plain stream of 0xFFFF bytes has no code and just fits.
TEST(WBFKeyWrap, RefusesBodiesBeyondTheLengthField) {
    const Bytes data(0xFFFF, 0x11);
    CmdSet_SModule command;
    command.compose(0x01, data.data(), data.size());
    CmdSet_BinStream bin;
    bin.compose(data.data(), data.size());
    Bytes frame;
    EXPECT_EQ(Wrap(nullptr, command, frame), cosret::ARGUMENTBAD);
    EXPECT_EQ(Wrap(nullptr, bin, frame), cosret::OK);
    CmdSet_BinStream tooLong;
    const Bytes more(0x10000, 0x11);
    tooLong.compose(more.data(), more.size());
    EXPECT_EQ(Wrap(nullptr, tooLong, frame), cosret::ARGUMENTBAD);
}

// The protocol reports no sync bytes of its own, and the length passed in keeps its value of 7.
TEST(CmdProtocal, SynchronisationIsNotSupportedByDefault) {
    CmdProtocal_WBFKey protocal;
    unsigned long len = 7;
    const unsigned char byte = 0xEF;
    EXPECT_EQ(protocal.getSyncByteLen(&len), cosret::NOT_SUPPORTED);
    EXPECT_EQ(len, 7u);
    EXPECT_EQ(protocal.checkSyncBytes(&byte, 1), cosret::NOT_SUPPORTED);
    EXPECT_EQ(protocal.checkSyncByte(byte, 0), cosret::NOT_SUPPORTED);
    EXPECT_TRUE(protocal.getName().empty());
}

// The first object is destroyed without the third and fourth buffers, the second with them. There
// is no value to compare: the test passes if both destructors run through.
TEST(CmdCryptParam, DestroysWithOrWithoutOptionalBuffers) {
    auto crypt = std::make_unique<CmdCryptParam>();
    InstallKey(*crypt, Bytes(16, 1), Bytes(16, 2));
    crypt.reset();
    auto full = std::make_unique<CmdCryptParam>();
    full->m_third.reset(new unsigned char[8]());
    full->m_fourth.reset(new unsigned char[8]());
    full.reset();
    SUCCEED();
}

}  // namespace
