// The steps of the transports that hand the I/O layer one whole frame per call.
#include <gtest/gtest.h>

#include <functional>

#include "COSAPI/protocol/CmdProtocal_SPIKey.h"
#include "COSAPI/protocol/DeviceCall.h"
#include "tests/support/FreedBlocks.h"
#include "tests/unit/transport/DeviceTestSupport.h"

namespace {

// A step run against the line; `kept` is what it hands its caller, `reply` the set it fills.
struct OneCallStep {
    const char* name;
    std::function<COSAPI_RET(void* line, devicetest::Bytes& kept, CmdSet_BinStream& reply)> run;
};

// The frame of a command (a PIN), what the line hands back on a write and a reply (a
// deciphered result) are left in none of the memory the steps free: not the frame, not
// the room an answer is cut from, not the bytes a reply replaces.
TEST(DeviceCallBuffers, AreWipedBeforeTheyAreFreed) {
    const devicetest::Bytes secret = devicetest::pattern(24, 0x5E);
    devicetest::Bytes answer = devicetest::hex("564E524BC0 0018");
    answer.insert(answer.end(), secret.begin(), secret.end());
    devicetest::PassingLine passing(answer);
    ASSERT_NE(passing.device(), nullptr);
    const _cosDeviceContext ctx{};
    CmdProtocal_SPIKey framing;
    ProtocalParam_SPIKey param;
    CmdSet_BinStream command;
    command.compose(secret.data(), secret.size());
    const _deviceContext readControl = protocol::callControl(&ctx);
    const OneCallStep steps[] = {
        {"write",
         [&](void* line, devicetest::Bytes&, CmdSet_BinStream&) {
             return protocol::writeCommand(&framing, line, &ctx, nullptr, &param, &command);
         }},
        {"read",
         [&](void* line, devicetest::Bytes& kept, CmdSet_BinStream&) {
             return protocol::readCommand(&framing, line, &ctx, nullptr, &param, &command,
                                          protocol::kWorkBufferSize, kept);
         }},
        {"exchange",
         [&](void* line, devicetest::Bytes&, CmdSet_BinStream& reply) {
             return protocol::exchangeInOneCall(&framing, line, &ctx, nullptr, &param, &command,
                                                &reply, true);
         }},
        {"a reply in place of another",
         [&](void* line, devicetest::Bytes& kept, CmdSet_BinStream&) {
             protocol::deviceCall(line, readControl, nullptr, &kept, protocol::kWorkBufferSize);
             return protocol::deviceCall(line, readControl, nullptr, &kept,
                                         protocol::kWorkBufferSize);
         }},
        // As a call that fails after part of a reply came, or a framing that fails.
        {"a reply cut to nothing",
         [&](void*, devicetest::Bytes&, CmdSet_BinStream&) {
             devicetest::Bytes cut = answer;
             protocol::fitTo(cut, 0);
             return cosret::OK;
         }},
    };
    for (const OneCallStep& step : steps) {
        SCOPED_TRACE(step.name);
        devicetest::Bytes kept;
        CmdSet_BinStream reply;
        reply.resetInData();
        testsupport::FreedBlockWatch watch(secret);
        ASSERT_EQ(step.run(passing.device(), kept, reply), cosret::OK);
        EXPECT_EQ(watch.holding(), 0u);
    }
}

}  // namespace
