/*
 * Checks two transports over the same emulated link. BaseAPIEx_CCore carries APDUs and streams and
 * splits the status word off APDU replies; BaseAPIEx_CCoreCryptStore sends nothing but the
 * caller's context. The tests run a command, then compare the return code and reply with the calls
 * the link recorded. Both transports turn devio failures into cosret codes.
 */
#include <gtest/gtest.h>

#include "COSAPI/protocol/BaseAPIEx_CCore.h"
#include "COSAPI/protocol/BaseAPIEx_CCoreCryptStore.h"
#include "tests/unit/transport/DeviceTestSupport.h"

namespace {

using devicetest::Bytes;
using devicetest::hex;
using devicetest::pattern;
using devicetest::replyData;
using devicetest::ToHex;

// A CCore TF card or block disk; each test says through `handler` how it answers.
class CCoreTest : public devicetest::FrameDeviceTest {
  protected:
    // Resets the reply first, so one reply object can serve several exchanges.
    COSAPI_RET exchange(const CmdSet& command, CmdSet& reply) {
        reply.resetInData();
        return transport.sendCommand(device(), &ctx, nullptr, nullptr, &param, &command, &reply);
    }

    BaseAPIEx_CCore transport;
    ProtocalParam_CCore param;
};

// `data` and `sw` are looked at only when `expected` is OK; a refused reply leaves them unused.
struct ApduCase {
    const char* answer;
    COSAPI_RET expected;
    const char* data;
    unsigned short sw;
};

TEST_F(CCoreTest, ApdusGoOutAsTheyStandAndRepliesEndWithTheStatusWord) {
    const Bytes data = hex("D1D2D3");
    CmdSet_UKeyEx command;
    command.compose(0x80, 0x10, 0x00, 0x00, data.data(), 3ul, 0x100ul);
    // A status word such as 6A82 is still a successful exchange: the transport returns OK and
    // leaves it to the caller to judge m_sw. A single byte is too short for a status word and is
    // refused.
    const ApduCase cases[] = {
        {"9000", cosret::OK, "", 0x9000},
        {"0102 6A82", cosret::OK, "0102", 0x6A82},
        {"90", cosret::RECEIVE_DATA_INVALID, nullptr, 0},
    };
    for (const ApduCase& c : cases) {
        SCOPED_TRACE(c.answer);
        link->clear();
        answerWith(hex(c.answer));
        CmdSet_UKeyEx reply;
        ASSERT_EQ(exchange(command, reply), c.expected);
        ASSERT_EQ(link->calls().size(), 1u);
        // The lengths are in extended form: a 00 marker, Lc 0003 in two bytes, the three data
        // bytes, then Le 0100 in two bytes.
        EXPECT_EQ(ToHex(link->calls()[0].out), ToHex(hex("80100000 00 0003 D1D2D3 0100")));
        if (c.expected == cosret::OK) {
            EXPECT_EQ(replyData(reply), hex(c.data));
            EXPECT_EQ(reply.m_sw, c.sw);
        }
    }
}

TEST_F(CCoreTest, StreamsTravelUnchangedAndFailuresAreConverted) {
    const Bytes data = pattern(64);
    CmdSet_BinStream command;
    command.compose(data.data(), data.size());
    CmdSet_BinStream reply;
    ASSERT_EQ(exchange(command, reply), cosret::OK);
    EXPECT_EQ(replyData(reply), data);
    link->failNextCall(devio::TIMEOUT);
    // The devio code is converted to its cosret counterpart, so callers compare with
    // cosret::DEV_TIMEOUT.
    EXPECT_EQ(exchange(command, reply), cosret::DEV_TIMEOUT);
    CmdSet_SModule other;
    EXPECT_EQ(exchange(other, reply), cosret::CMDSET_NOT_SUPPORT);
    EXPECT_EQ(transport.sendOutput(device(), &ctx, nullptr, nullptr, &param, &command),
              cosret::NOT_SUPPORTED);
}

TEST_F(CCoreTest, TheBlockDiskSendsItsContextAloneInOneCall) {
    BaseAPIEx_CCoreCryptStore store;
    uint64_t request = 0x1234;
    ctx.operation = 9;
    // The link must see this very pointer, which is why the address is compared below and not the
    // value. `request` has to live until the call returns.
    ctx.operationArgument = &request;
    CmdSet_BinStream command;
    CmdSet_BinStream reply;
    ASSERT_EQ(store.sendCommand(device(), &ctx, nullptr, nullptr, nullptr, &command, &reply),
              cosret::OK);
    const std::vector<emu::HostCall> calls = link->calls();
    ASSERT_EQ(calls.size(), 1u);
    // Neither command nor reply takes part: no bytes go out and none are read, the control block
    // alone carries the request.
    EXPECT_TRUE(calls[0].out.empty());
    EXPECT_FALSE(calls[0].read);
    EXPECT_EQ(calls[0].control.operation, 9u);
    EXPECT_EQ(calls[0].control.operationArgument, &request);
    link->failNextCall(devio::DEV_BUSY);
    // Null command and reply are accepted; the call still reaches the link, whose DEV_BUSY comes
    // back converted.
    EXPECT_EQ(store.sendCommand(device(), &ctx, nullptr, nullptr, nullptr, nullptr, nullptr),
              cosret::DEV_BUSY);
    EXPECT_EQ(store.sendOutput(device(), &ctx, nullptr, nullptr, nullptr, &command),
              cosret::NOT_SUPPORTED);
    EXPECT_EQ(store.sendInput(device(), &ctx, nullptr, nullptr, nullptr, &reply),
              cosret::NOT_SUPPORTED);
}

// Needs no device, since the frame class is called directly. It refuses both sets in both
// directions with CMDSET_NOT_SUPPORT, while a null set gives ARGUMENTBAD.
TEST(CCoreCryptStoreFrame, FramesNoSet) {
    CmdProtocal_CCoreCryptStore protocal;
    CmdSet_BinStream stream;
    CmdSet_UKeyEx apdu;
    unsigned long size = 0;
    const unsigned char byte = 0;
    for (CmdSet* set : std::initializer_list<CmdSet*>{&stream, &apdu}) {
        EXPECT_EQ(protocal.wrapCmd(nullptr, nullptr, set, nullptr, &size),
                  cosret::CMDSET_NOT_SUPPORT);
        EXPECT_EQ(protocal.unwrapCmd(nullptr, nullptr, &byte, 1, set), cosret::CMDSET_NOT_SUPPORT);
    }
    EXPECT_EQ(protocal.wrapCmd(nullptr, nullptr, nullptr, nullptr, &size), cosret::ARGUMENTBAD);
    EXPECT_EQ(protocal.unwrapCmd(nullptr, nullptr, &byte, 1, nullptr), cosret::ARGUMENTBAD);
}

}  // namespace
