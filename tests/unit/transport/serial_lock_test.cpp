/*
 * Pins down the lock packet framing byte for byte, first on frames alone and then over an emulated
 * line. The frame tests pass command sets through lockWrap and lockUnwrap and compare the hex
 * text, the filled reply set or the returned code. The transport tests set a firmware handler, raw
 * bytes or a fault, run sendCommand or sendInput, and then look at the result and often at the
 * line's record of writes and reads. Two kinds of packet share the ef01 header: lock packages
 * closed by a byte sum, and module commands closed by a CRC.
 */
#include <gtest/gtest.h>

#include "COSAPI/protocol/BaseAPIEx_SerialLockFPModule.h"
#include "COSAPI/protocol/CmdSet_Merrow.h"
#include "emulator/serial/SerialLockFirmware.h"
#include "tests/unit/transport/SerialTestSupport.h"

namespace {

using namespace serialtest;

// Shows up as the ffffffff after ef01 in lock packages; module commands carry ffff0000 in the same
// place.
const unsigned char kBroadcast[4] = {0xFF, 0xFF, 0xFF, 0xFF};

// Hands back the framing's own code, so that a test can assert a refusal as well as a frame. No
// channel key is involved in this framing's tests.
COSAPI_RET lockWrap(const CmdSet& command, Bytes& frame) {
    return wrapWith<CmdProtocal_SerialLockFPModule>(command, frame);
}

COSAPI_RET lockUnwrap(const Bytes& frame, CmdSet& reply) {
    return unwrapWith<CmdProtocal_SerialLockFPModule>(frame, reply);
}

// The length counts the two checksum bytes: one code byte gives 0003. The sum runs from the
// identifier to the last content byte, so the command gives 01+00+03+fb = 00ff and the
// acknowledgement 07+00+03+fb = 0105, the carry going into the high byte.
TEST(SerialLockFrame, PackagesOfEachType) {
    const struct {
        _PackageType type;
        const char* frame;
    } cases[] = {
        {PACKAGE_COMMAND, "ef01ffffffff010003fb00ff"},
        {PACKAGE_ACK, "ef01ffffffff070003fb0105"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        CmdSet_LockModule command;
        command.compose_package(c.type, kBroadcast, 0xFB, nullptr, 0);
        Bytes frame;
        ASSERT_EQ(lockWrap(command, frame), cosret::OK);
        EXPECT_EQ(ToHex(frame), c.frame);
    }
}

// The length again includes the two closing bytes (0003 for the single byte 20), but these are the
// CRC-16/Kermit of the content alone, 2102 for 20, high byte first. A sum as in lock packages
// would have given 0023.
TEST(SerialLockFrame, ModuleCommandInALockPacket) {
    CmdSet_SModule command;
    command.compose(0x20, nullptr, 0);
    Bytes frame;
    ASSERT_EQ(lockWrap(command, frame), cosret::OK);
    EXPECT_EQ(ToHex(frame),
              "ef01ffff000000000320"
              "2102");
}

// The caller supplies the packet up to its last content byte, with a length that already counts
// the checksum to come: 0003 for fb and two more bytes.
TEST(SerialLockFrame, RawPacketGetsItsSumAppended) {
    const Bytes packet = FromHex("ef01ffffffff010003fb");
    CmdSet_LockModuleBin command;
    command.compose(packet.data(), packet.size());
    Bytes frame;
    ASSERT_EQ(lockWrap(command, frame), cosret::OK);
    EXPECT_EQ(ToHex(frame), "ef01ffffffff010003fb00ff");
    // Eight bytes end in the middle of the length field, so there is no complete packet to sum.
    command.compose(packet.data(), 8);
    EXPECT_EQ(lockWrap(command, frame), cosret::ARGUMENTBAD);
}

// The header is checked as a pair or not at all: one byte is too few, and the check by position is
// refused even for ef at position 0, where it would match.
TEST(SerialLockFrame, SyncOperations) {
    CmdProtocal_SerialLockFPModule protocal;
    unsigned long length = 0;
    EXPECT_EQ(protocal.getSyncByteLen(&length), cosret::OK);
    EXPECT_EQ(length, 2u);
    const Bytes header = FromHex("ef01");
    EXPECT_EQ(protocal.checkSyncBytes(header.data(), 2), cosret::OK);
    EXPECT_EQ(protocal.checkSyncBytes(header.data(), 1), cosret::ARGUMENTBAD);
    EXPECT_EQ(protocal.checkSyncBytes(FromHex("ef02").data(), 2), cosret::ARGUMENTBAD);
    EXPECT_EQ(protocal.checkSyncByte(0xEF, 0), cosret::NOT_SUPPORTED);
}

// The sum in this frame is wrong as well (000a would fit), yet the code returned is the one for
// the set: an unsupported set is reported ahead of bad data.
TEST(SerialLockFrame, UnknownSetIsRefusedBothWays) {
    CmdSet_Merrow set;
    Bytes frame;
    EXPECT_EQ(lockWrap(set, frame), cosret::CMDSET_NOT_SUPPORT);
    EXPECT_EQ(lockUnwrap(FromHex("ef01ffffffff070003000000"), set), cosret::CMDSET_NOT_SUPPORT);
}

// The first content byte becomes the code and the rest the data, so a length of 3 leaves the data
// empty.
TEST(SerialLockFrame, AcknowledgementFillsTheReplySet) {
    CmdSet_LockModule reply;
    ASSERT_EQ(lockUnwrap(FromHex("ef01ffffffff07000300000a"), reply), cosret::OK);
    EXPECT_EQ(reply.m_type, PACKAGE_ACK);
    EXPECT_EQ(ToHex(reply.m_address, 4), "ffffffff");
    EXPECT_EQ(reply.m_code, 0x00);
    EXPECT_TRUE(reply.m_data.empty());
}

struct LockReplyCase {
    const char* name;
    const char* frame;
    COSAPI_RET expected;
};

// Where a case is about one field, the others are kept valid so that they cannot cause the
// refusal: the unknown identifier 05 has its right sum, 05+03 = 0008. The acknowledgement without
// code has a right sum too, and a spare ff that brings it to twelve bytes. A data packet needs no
// code, so length 2, the checksum alone, is accepted there; length 1 could not even hold the
// checksum.
TEST(SerialLockFrame, PacketsAreCheckedAgainstTheBytesReceived) {
    const LockReplyCase lockCases[] = {
        {"ten bytes", "ef01ffffffff07000100", cosret::RECEIVE_DATA_INVALID},
        {"wrong header", "ef02ffffffff07000300000a", cosret::RECEIVE_DATA_INVALID},
        {"wrong sum", "ef01ffffffff07000300000b", cosret::RECEIVE_DATA_INVALID},
        {"unknown identifier", "ef01ffffffff050003000008", cosret::RECEIVE_DATA_INVALID},
        {"length past the end", "ef01ffffffff07000900000a", cosret::RECEIVE_DATA_INVALID},
        {"acknowledgement without code", "ef01ffffffff0700020009ff", cosret::RECEIVE_DATA_INVALID},
        {"data packet below its checksum", "ef01ffffffff0200010003", cosret::RECEIVE_DATA_INVALID},
        {"empty data packet", "ef01ffffffff0200020004", cosret::OK},
    };
    for (const LockReplyCase& c : lockCases) {
        SCOPED_TRACE(c.name);
        CmdSet_LockModule reply;
        EXPECT_EQ(lockUnwrap(FromHex(c.frame), reply), c.expected);
    }
    // The CRC of a lone 00 is 0000, which is why the status-only frame ends in zeros; the byte sum
    // would be 0003. A reply without a status byte is refused although its length covers the two
    // check bytes.
    const LockReplyCase moduleCases[] = {
        {"status only",
         "ef01ffff00000000030000"
         "00",
         cosret::OK},
        {"wrong crc",
         "ef01ffff00000000030000"
         "01",
         cosret::RECEIVE_DATA_INVALID},
        {"no status byte",
         "ef01ffff000000000200"
         "00",
         cosret::RECEIVE_DATA_INVALID},
        {"length past the end", "ef01ffff0000000005000000", cosret::RECEIVE_DATA_INVALID},
        {"wrong header",
         "ef00ffff00000000030000"
         "00",
         cosret::RECEIVE_DATA_INVALID},
    };
    for (const LockReplyCase& c : moduleCases) {
        SCOPED_TRACE(c.name);
        CmdSet_SModule reply;
        reply.resetInData();
        EXPECT_EQ(lockUnwrap(FromHex(c.frame), reply), c.expected);
    }
}

// The length field sets where the packet ends, not the number of bytes received: nine bytes up to
// the length plus 3 give twelve, and the trailing eeee is dropped. The stream set keeps the
// checksum.
TEST(SerialLockFrame, StreamAndRawRepliesAreBoundedByTheirLength) {
    CmdSet_BinStream stream;
    stream.resetInData();
    ASSERT_EQ(lockUnwrap(FromHex("ef01ffffffff07000300000a"
                                 "eeee"),
                         stream),
              cosret::OK);
    EXPECT_EQ(ToHex(stream.m_inData.get(), stream.m_inDataLen), "ef01ffffffff07000300000a");
    EXPECT_EQ(lockUnwrap(FromHex("ef01ffffffff07000900000a"), stream),
              cosret::RECEIVE_DATA_INVALID);

    // The raw set gets the packet without its checksum, ten bytes of the twelve. A packet cut
    // before its content gives ARGUMENTBAD here, not RECEIVE_DATA_INVALID.
    CmdSet_LockModuleBin raw;
    raw.resetInData();
    ASSERT_EQ(lockUnwrap(FromHex("ef01ffffffff07000300000a"), raw), cosret::OK);
    EXPECT_EQ(ToHex(raw.m_inData.get(), raw.m_inDataLen), "ef01ffffffff07000300");
    EXPECT_EQ(lockUnwrap(FromHex("ef01ffffffff070003"), raw), cosret::ARGUMENTBAD);
}

using SerialLockTransport = SerialTest<emu::SerialLockFirmware>;

TEST_F(SerialLockTransport, CommandAndAcknowledgementThroughTheLine) {
    firmware.setHandler([](const emu::LockPacket& request) {
        emu::LockPacket answer;
        answer.address = request.address;
        answer.identifier = emu::SerialLockFirmware::kAcknowledgement;
        // Code 00 and two data bytes; with the checksum they make the length 5, which is the size
        // of the last read expected below. The 7 before it is address, identifier and length:
        // 4+1+2.
        answer.content = {0x00, 0xAB, 0xCD};
        return std::optional<emu::LockPacket>(answer);
    });
    BaseAPIEx_SerialLockFPModule transport;
    CmdSet_LockModule command;
    command.compose_package(PACKAGE_COMMAND, kBroadcast, 0xFB, nullptr, 0);
    CmdSet_LockModule reply;
    ASSERT_EQ(transport.sendCommand(device(), &ctx, nullptr, nullptr, nullptr, &command, &reply),
              cosret::OK);
    EXPECT_EQ(ToHex(line->writes().at(0)), "ef01ffffffff010003fb00ff");
    ASSERT_EQ(firmware.packets().size(), 1u);
    EXPECT_EQ(firmware.packets()[0].identifier, 0x01);
    EXPECT_EQ(reply.m_type, PACKAGE_ACK);
    EXPECT_EQ(reply.m_code, 0x00);
    EXPECT_EQ(ToHex(reply.m_data), "abcd");
    // The line found quiet first; then header, fixed part, content and checksum.
    EXPECT_EQ(line->reads(), afterDrop(2, {2, 7, 5}));
}

TEST_F(SerialLockTransport, ModuleCommandThroughTheLine) {
    firmware.setHandler([](const emu::LockPacket& request) {
        // Starting from the request keeps its address and identifier, so the answer has the form
        // of a module packet; its content is then status 00 and one data byte.
        emu::LockPacket answer = request;
        answer.content = {0x00, 0x42};
        return std::optional<emu::LockPacket>(answer);
    });
    BaseAPIEx_SerialLockFPModule transport;
    CmdSet_SModule command;
    command.compose(0x20, nullptr, 0);
    CmdSet_SModule reply;
    reply.resetInData();
    ASSERT_EQ(transport.sendCommand(device(), &ctx, nullptr, nullptr, nullptr, &command, &reply),
              cosret::OK);
    EXPECT_EQ(ToHex(line->writes().at(0)), "ef01ffff0000000003202102");
    EXPECT_EQ(reply.m_status, 0x00);
    EXPECT_EQ(ToHex(reply.m_inData.get(), reply.m_inDataLen), "42");
}

// The type 5 is outside the package types used above; the write count shows that framing fails
// before a byte reaches the line.
TEST_F(SerialLockTransport, UnsupportedPackageTypeIsRefusedBeforeSending) {
    BaseAPIEx_SerialLockFPModule transport;
    CmdSet_LockModule command;
    command.compose_package(static_cast<_PackageType>(5), kBroadcast, 0xFB, nullptr, 0);
    CmdSet_LockModule reply;
    EXPECT_EQ(transport.sendCommand(device(), &ctx, nullptr, nullptr, nullptr, &command, &reply),
              cosret::NOT_SUPPORTED);
    EXPECT_EQ(writes(), 0u);
}

// The bytes wait on the line before sendInput is called. The single read of 2 shows that the
// header is judged before the fixed part is asked for, so a foreign packet does not lead to a read
// of a length it never meant.
TEST_F(SerialLockTransport, WrongHeaderIsRefusedAfterTheFirstRead) {
    line->sendRaw(FromHex("ef02ffffffff07000300000a"));
    BaseAPIEx_SerialLockFPModule transport;
    CmdSet_LockModule reply;
    EXPECT_EQ(transport.sendInput(device(), &ctx, nullptr, nullptr, nullptr, &reply),
              cosret::RECEIVE_DATA_INVALID);
    EXPECT_EQ(line->reads(), (std::vector<size_t>{2}));
}

TEST_F(SerialLockTransport, PacketAnnouncingMoreThanArrivesIsRefused) {
    const Bytes packet = FromHex("ef01ffffffff07000500abcd0184");
    // Of fourteen bytes, a cut of 2 loses just the checksum, while a cut of 7 ends after the
    // identifier, before the length is known. Both give invalid data and not a timeout, since part
    // of a packet did arrive.
    const size_t cuts[] = {2, 7};
    for (size_t cut : cuts) {
        SCOPED_TRACE(cut);
        line->clear();
        line->sendRaw(Bytes(packet.begin(), packet.end() - static_cast<std::ptrdiff_t>(cut)));
        BaseAPIEx_SerialLockFPModule transport;
        CmdSet_LockModule reply;
        EXPECT_EQ(transport.sendInput(device(), &ctx, nullptr, nullptr, nullptr, &reply),
                  cosret::RECEIVE_DATA_INVALID);
    }
}

// One reply is lost, and the single write shows that the transport leaves the decision to repeat a
// command to its caller.
TEST_F(SerialLockTransport, LostReplyTimesOutWithoutResend) {
    line->loseReplies(1);
    BaseAPIEx_SerialLockFPModule transport;
    CmdSet_LockModule command;
    command.compose_package(PACKAGE_COMMAND, kBroadcast, 0x01, nullptr, 0);
    CmdSet_LockModule reply;
    EXPECT_EQ(transport.sendCommand(device(), &ctx, nullptr, nullptr, nullptr, &command, &reply),
              cosret::DEV_TIMEOUT);
    EXPECT_EQ(writes(), 1u);
}

}  // namespace
