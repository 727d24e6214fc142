/*
 * Checks how command sets become disk records and how reply sectors are read back, for the
 * SafeDisk and Vexo framings. The fixture's wrap and unwrap make the calls, while withCrc,
 * sectorOf and aes build or undo the expected bytes beside them. Outside raw mode a written record
 * is the CDB's length, the 16-byte CDB and a 512-byte sector. In the sector a two-byte count
 * stands before the body, its CRC, zero padding and a trailer; replies carry no such count.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "COSAPI/DeviceIo/CommUtility/CommUtil_Crypto.h"
#include "COSAPI/protocol/CmdProtocal_SafeDisk.h"
#include "COSAPI/protocol/CmdProtocal_Vexo.h"
#include "COSAPI/protocol/CmdSet_BinStream.h"
#include "COSAPI/protocol/CmdSet_Merrow.h"
#include "COSAPI/protocol/CmdSet_UKey.h"
#include "COSAPI/protocol/CmdSet_UKeyBin.h"
#include "COSAPI/protocol/CmdSet_UKeyEx.h"
#include "COSAPI/protocol/DiskTunnel.h"
#include "tests/unit/protocol/frame_test_util.h"

namespace {

using frame_test::Bytes;
using frame_test::FromHex;
using frame_test::hex;
using frame_test::ToHex;

std::string hexText(const std::string& text) {
    return ToHex(hex(text));
}

// `bytes` with their CRC behind them, high byte first.
Bytes withCrc(Bytes bytes) {
    // The sum comes from the framing's own crc16_calc, so a change there moves both sides of a
    // comparison. The literal 54AA in MerrowCommandBecomesTheKnownSector pins the algorithm
    // itself.
    const uint16_t crc = CmdProtocal_DiskSector::crc16_calc(bytes.data(), bytes.size());
    bytes.push_back(static_cast<unsigned char>(crc >> 8));
    bytes.push_back(static_cast<unsigned char>(crc & 0xFF));
    return bytes;
}

const Bytes kSectorKey =
    FromHex("000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F");

// Zeros fill up to offset 508 and the trailer makes 512 bytes. `framed` must not be longer than
// 508 bytes, as resize would cut off its end.
Bytes sectorOf(const Bytes& framed) {
    Bytes sector = framed;
    sector.resize(508, 0);
    const Bytes trailer = FromHex("F62855AA");
    sector.insert(sector.end(), trailer.begin(), trailer.end());
    return sector;
}

// Runs the cipher apart from the framing. `length` goes in as the buffer's capacity, one block
// more than the input, and comes back as the bytes written.
Bytes aes(const Bytes& in, bool encrypt) {
    Bytes out(in.size() + 16);
    size_t length = out.size();
    EXPECT_EQ(CommUtil_aes256_ecb(kSectorKey.data(), in.data(), in.size(), out.data(), &length, 0,
                                  encrypt ? 1 : 0),
              0u);
    out.resize(length);
    return out;
}

class DiskSectorFrameTest : public ::testing::Test {
  protected:
    // The default is an output command with a 16-byte CDB. The key in crypt has no effect until a
    // test passes &crypt, as wrap and unwrap default to none.
    DiskSectorFrameTest() {
        frame_test::InstallKey(crypt, kSectorKey, Bytes(16, 0));
        param.m_cdb = protocol::kDiskTunnelWrite;
        param.m_cdbLength = 16;
        param.m_isOutput = 1;
    }

    // A null buffer asks for the size, then the second call frames into a record of that size. If
    // sizing fails, `record` stays as it was.
    COSAPI_RET wrap(CmdProtocal& protocal, const CmdSet& set, Bytes& record,
                    const CmdCryptParam* key = nullptr) {
        unsigned long size = 0;
        COSAPI_RET ret = protocal.wrapCmd(key, &param, &set, nullptr, &size);
        if (ret != cosret::OK) {
            return ret;
        }
        record.assign(size, 0);
        return protocal.wrapCmd(key, &param, &set, record.data(), &size);
    }

    // Unframes from a copy of exactly the reply's size, so a read past it is caught.
    COSAPI_RET unwrap(const Bytes& reply, CmdSet& set, const CmdCryptParam* key = nullptr) {
        std::unique_ptr<unsigned char[]> copy(new unsigned char[reply.size() + 1]);
        std::copy(reply.begin(), reply.end(), copy.get());
        set.resetInData();
        return safeDisk.unwrapCmd(key, &param, copy.get(), reply.size(), &set);
    }

    Bytes tunnelHead() const {
        Bytes head = {0x10};
        head.insert(head.end(), protocol::kDiskTunnelWrite, protocol::kDiskTunnelWrite + 16);
        return head;
    }

    CmdProtocal_SafeDisk safeDisk;
    CmdProtocal_Vexo vexo;
    ProtocalParam_SafeDisk param;
    CmdCryptParam crypt;
};

TEST_F(DiskSectorFrameTest, MerrowCommandBecomesTheKnownSector) {
    const Bytes data = FromHex("31323334");
    CmdSet_Merrow set;
    set.compose(0x51, data.data(), data.size());
    Bytes record;
    ASSERT_EQ(wrap(safeDisk, set, record), cosret::OK);
    ASSERT_EQ(record.size(), 529u);
    EXPECT_EQ(ToHex(Bytes(record.begin(), record.begin() + 17)), ToHex(tunnelHead()));
    // The count 0x000E is 14: 8 header bytes, 4 data bytes and 2 CRC bytes. In the header, 51 is
    // the command and 0004 the data length.
    const Bytes sector = sectorOf(FromHex("000E55AA0051000000043132333454AA"));
    EXPECT_EQ(ToHex(Bytes(record.begin() + 17, record.end())), ToHex(sector));

    Bytes enciphered;
    // With a key the 17 head bytes stay plain and all 512 sector bytes are enciphered, trailer
    // included. That is 32 whole blocks, so the record does not grow.
    ASSERT_EQ(wrap(safeDisk, set, enciphered, &crypt), cosret::OK);
    ASSERT_EQ(enciphered.size(), 529u);
    EXPECT_EQ(ToHex(Bytes(enciphered.begin(), enciphered.begin() + 17)), ToHex(tunnelHead()));
    EXPECT_EQ(ToHex(aes(Bytes(enciphered.begin() + 17, enciphered.end()), false)), ToHex(sector));
}

TEST_F(DiskSectorFrameTest, ReadRecordIsTheCdbAlone) {
    param.m_isOutput = 0;
    param.m_cdb = protocol::kDiskTunnelRead;
    CmdSet_Merrow set;
    Bytes record;
    ASSERT_EQ(wrap(vexo, set, record, &crypt), cosret::OK);
    EXPECT_EQ(ToHex(record), hexText("10 3C0105 00000000000000000000 014F00"));
}

TEST_F(DiskSectorFrameTest, DataLengthLimits) {
    const Bytes data(505, 0x5A);
    struct Case {
        bool stream;
        size_t length;
        COSAPI_RET expected;
    };
    // 508 bytes stand before the trailer. Merrow spends 2 on the count, 8 on the header and 2 on
    // the CRC, leaving 496; a stream has no header, so 504 fit. An empty stream is a bad argument,
    // not a length error.
    const Case cases[] = {{false, 496, cosret::OK},
                          {false, 497, cosret::DATA_LEN_ERROR},
                          {true, 504, cosret::OK},
                          {true, 505, cosret::DATA_LEN_ERROR},
                          {true, 0, cosret::ARGUMENTBAD}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        CmdSet_Merrow merrow;
        merrow.compose(0x20, data.data(), c.length);
        CmdSet_BinStream stream;
        stream.compose(c.length != 0 ? data.data() : nullptr, c.length);
        Bytes record;
        // The cast gives both branches the type const CmdSet, so the reference binds to the chosen
        // set; without it the two types would not compile together.
        const CmdSet& set = c.stream ? static_cast<const CmdSet&>(stream) : merrow;
        ASSERT_EQ(wrap(safeDisk, set, record), c.expected);
        if (c.expected == cosret::OK) {
            EXPECT_EQ(record.size(), 529u);
            EXPECT_EQ(ToHex(Bytes(record.end() - 4, record.end())), hexText("F62855AA"));
        }
    }
}

TEST_F(DiskSectorFrameTest, StreamBytesStandBehindTheirCount) {
    const Bytes bytes = FromHex("55AA00A1");
    CmdSet_BinStream set;
    set.compose(bytes.data(), bytes.size());
    Bytes record;
    ASSERT_EQ(wrap(vexo, set, record), cosret::OK);
    // 4 stream bytes and 2 CRC bytes make 6. The CRC does not cover the count.
    Bytes framed = FromHex("0006");
    const Bytes counted = withCrc(bytes);
    framed.insert(framed.end(), counted.begin(), counted.end());
    EXPECT_EQ(ToHex(Bytes(record.begin() + 17, record.end())), ToHex(sectorOf(framed)));
}

TEST_F(DiskSectorFrameTest, ApduTravelsBehindAZeroCommandByte) {
    CmdSet_UKey set;
    set.compose(0x00, 0x84, 0x00, 0x00, 8);
    Bytes record;
    ASSERT_EQ(wrap(safeDisk, set, record), cosret::OK);
    // 0x000F is 15: 8 header bytes, the 5-byte APDU 0084000008 and 2 CRC bytes. The comparison
    // stops just before the CRC.
    EXPECT_EQ(ToHex(Bytes(record.begin() + 17, record.begin() + 17 + 15)),
              hexText("000F55AA00000000000500840000 08"));
}

TEST_F(DiskSectorFrameTest, SetsEachFramingAccepts) {
    CmdSet_UKeyBin bin;
    bin.compose(FromHex("00A40000").data(), 4);
    Bytes record;
    EXPECT_EQ(wrap(vexo, bin, record), cosret::CMDSET_NOT_SUPPORT);
    EXPECT_EQ(wrap(safeDisk, bin, record), cosret::OK);
    // Vexo now gets the record SafeDisk has just made, so a missing buffer cannot be the cause of
    // the refusal.
    bin.resetInData();
    EXPECT_EQ(vexo.unwrapCmd(nullptr, &param, record.data(), record.size(), &bin),
              cosret::CMDSET_NOT_SUPPORT);
    EXPECT_EQ(safeDisk.wrapCmd(nullptr, &param, nullptr, nullptr, nullptr), cosret::ARGUMENTBAD);
    param.m_cdb = nullptr;
    EXPECT_EQ(wrap(safeDisk, bin, record), cosret::ARGUMENTBAD);
}

TEST_F(DiskSectorFrameTest, MerrowReplyIsUnpacked) {
    // A reply has the command at offset 3, the status at 5 and the data length at 6 and 7. The
    // first two bytes may be 0000 instead of 55AA. After padding to 512 bytes the CRC has to be
    // found through the length, not at the end.
    const Bytes empty = hex("00000051000000 00");
    Bytes reply = withCrc(empty);
    reply.resize(512, 0);
    CmdSet_Merrow set;
    ASSERT_EQ(unwrap(reply, set), cosret::OK);
    EXPECT_EQ(set.m_cmd, 0x51);
    EXPECT_EQ(set.m_status, 0x00);
    EXPECT_EQ(set.m_inDataLen, 0u);

    const Bytes withData = FromHex("55AA0042009A0003ABCDEF");
    Bytes second = withCrc(withData);
    ASSERT_EQ(unwrap(aes(sectorOf(second), true), set, &crypt), cosret::OK);
    EXPECT_EQ(set.m_cmd, 0x42);
    EXPECT_EQ(set.m_status, 0x9A);
    EXPECT_EQ(ToHex(Bytes(set.m_inData.get(), set.m_inData.get() + set.m_inDataLen)),
              hexText("ABCDEF"));
}

TEST_F(DiskSectorFrameTest, ApduAndStreamRepliesAreUnpacked) {
    // One body is read three ways: UKeyEx splits 9000 off as status word and keeps 2 bytes,
    // UKeyBin keeps all 4, and BinStream keeps header and payload, 12 bytes, without the CRC.
    Bytes body = hex("55AA000000000004 1122 9000");
    body = withCrc(body);
    CmdSet_UKeyEx apdu;
    ASSERT_EQ(unwrap(body, apdu), cosret::OK);
    EXPECT_EQ(apdu.m_sw, 0x9000);
    EXPECT_EQ(apdu.m_inDataLen, 2u);
    CmdSet_UKeyBin bin;
    ASSERT_EQ(unwrap(body, bin), cosret::OK);
    EXPECT_EQ(bin.m_inDataLen, 4u);
    CmdSet_BinStream stream;
    ASSERT_EQ(unwrap(body, stream), cosret::OK);
    EXPECT_EQ(ToHex(Bytes(stream.m_inData.get(), stream.m_inData.get() + stream.m_inDataLen)),
              hexText("55AA00000000000411229000"));

    Bytes shortApdu = FromHex("55AA00000000000190");
    shortApdu = withCrc(shortApdu);
    EXPECT_EQ(unwrap(shortApdu, apdu), cosret::RECEIVE_DATA_INVALID);
}

TEST_F(DiskSectorFrameTest, RepliesRefused) {
    Bytes good = hex("55AA0051000000 02 AABB");
    good = withCrc(good);
    Bytes badCrc = good;
    badCrc[9] ^= 0x01;
    Bytes lengthBeyond = good;
    // Three data bytes would need 8 + 3 + 2 = 13 bytes; the reply has 12.
    lengthBeyond[7] = 0x03;
    struct Case {
        const char* name;
        Bytes reply;
        COSAPI_RET expected;
    };
    // A device that is not ready has its own code, distinct from a broken reply. The intact reply
    // at the end shows that the damage makes the others fail.
    const Case cases[] = {
        {"not ready", FromHex("00D00001FFFF"), cosret::DEV_RETURN_IDLE},
        {"three bytes", FromHex("00D000"), cosret::RECEIVE_DATA_INVALID},
        {"bad CRC", badCrc, cosret::RECEIVE_DATA_INVALID},
        {"length beyond the bytes", lengthBeyond, cosret::RECEIVE_DATA_INVALID},
        {"length beyond the sector", FromHex("55AA00510000FFFF00000000"),
         cosret::RECEIVE_DATA_INVALID},
        {"empty", Bytes{}, cosret::RECEIVE_DATA_INVALID},
        {"good", good, cosret::OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CmdSet_Merrow set;
        EXPECT_EQ(unwrap(c.reply, set), c.expected);
    }
}

// ECB deciphers whole blocks under whatever key it gets, so a wrong key shows up when the CRC does
// not fit the result. With 511 bytes the last block is incomplete and the cipher itself fails,
// which must give a different error.
TEST_F(DiskSectorFrameTest, WrongKeyFailsTheCrcAndAPartBlockFailsTheCipher) {
    Bytes body = hex("55AA0051000000 00");
    body = withCrc(body);
    const Bytes enciphered = aes(sectorOf(body), true);
    CmdCryptParam other;
    frame_test::InstallKey(other, Bytes(32, 0x77), Bytes(16, 0));
    CmdSet_Merrow set;
    EXPECT_EQ(unwrap(enciphered, set, &crypt), cosret::OK);
    EXPECT_EQ(unwrap(enciphered, set, &other), cosret::RECEIVE_DATA_INVALID);
    const COSAPI_RET partBlock =
        unwrap(Bytes(enciphered.begin(), enciphered.end() - 1), set, &crypt);
    EXPECT_NE(partBlock, cosret::OK);
    EXPECT_NE(partBlock, cosret::RECEIVE_DATA_INVALID);
}

TEST_F(DiskSectorFrameTest, RawMerrowTravelsWhole) {
    // Raw mode sends the data without count, header, CRC, padding or trailer, and the command byte
    // is left out too. On the way back, bytes that start like a not-ready reply are handed over as
    // 16 bytes of data.
    param.m_raw = 1;
    const Bytes data(32, 0x3C);
    CmdSet_Merrow set;
    set.compose(0x99, data.data(), data.size());
    Bytes record;
    ASSERT_EQ(wrap(vexo, set, record, &crypt), cosret::OK);
    ASSERT_EQ(record.size(), 17u + 32u);
    EXPECT_EQ(ToHex(aes(Bytes(record.begin() + 17, record.end()), false)), ToHex(data));
    const Bytes notReady = aes(FromHex("00D00001000000000000000000000000"), true);
    CmdSet_Merrow reply;
    reply.resetInData();
    ASSERT_EQ(vexo.unwrapCmd(&crypt, &param, notReady.data(), 16, &reply), cosret::OK);
    EXPECT_EQ(reply.m_inDataLen, 16u);
}

}  // namespace
