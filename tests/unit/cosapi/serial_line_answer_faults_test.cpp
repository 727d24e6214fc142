// The serial pass-through and text-line links: after one answer that comes late or
// twice, every later command fails or returns its own answer; the pass-through, a
// connection, also after an answer that never comes.
#include <gtest/gtest.h>

#include <string>

#include "COSAPI/protocol/BaseAPIEx_SerialKXD.h"
#include "COSAPI/protocol/CmdSet_KXDTextCmd.h"
#include "emulator/serial/SerialDevice.h"
#include "emulator/serial/SerialPassThroughFirmware.h"
#include "emulator/serial/SerialTextFirmware.h"
#include "tests/unit/cosapi/AnswerFaultTable.h"
#include "tests/unit/cosapi/RoutedDeviceType.h"

namespace {

using answerfault::Milliseconds;
using emu::Bytes;

using SerialLineAnswerFaults = ::testing::TestWithParam<answerfault::Row>;

// The pass-through module connection: the device sends each block back.
void runPassThrough(const answerfault::Row& row) {
    emu::SerialPassThroughFirmware firmware;
    emu::SerialDevice line(firmware);
    cosapitest::RoutedConnection module(line, 0x14, SERIAL_SIMPLE_FPMODULE, "serial");
    answerfault::runRow(line, row, Milliseconds(300), [&](unsigned n, bool* own) {
        const unsigned char block[] = {0x50, static_cast<unsigned char>(n),
                                       static_cast<unsigned char>(~n)};
        unsigned char reply[64] = {};
        unsigned long length = sizeof(reply);
        const COSAPI_RET ret =
            COSAPI_SendCommand(module.handle(), module.ctx(), block, sizeof(block), reply, &length);
        *own = Bytes(reply, reply + length) == Bytes(block, block + sizeof(block));
        return ret;
    });
}

TEST_P(SerialLineAnswerFaults, PassThrough) {
    runPassThrough(GetParam());
}

// Without a check it goes on after a lost answer, without a reconnect. (A reconnect row
// tells nothing here: on a byte stream the late answer and the new connection's first
// leave together and are read away as one.)
TEST(SerialPassThroughAnswerFaults, ALostAnswerIsGivenUpAndTheCallsGoOn) {
    runPassThrough(answerfault::kLostKeyRow);
}

// The text line of the serial loader, which the family's public calls reach only within
// a firmware update: the loader answers each line with its text and 90 00.
TEST_P(SerialLineAnswerFaults, TextLine) {
    emu::SerialTextFirmware firmware;
    firmware.setHandler([](const std::string& text) {
        Bytes answer(text.begin(), text.end());
        answer.insert(answer.end(), {0x90, 0x00});
        return std::optional<Bytes>(answer);
    });
    emu::SerialDevice line(firmware);
    BaseAPIEx_SerialKXD transport;
    _cosDeviceContext ctx{};
    ctx.timeoutEnabled = 1;
    ctx.timeout = 300;
    answerfault::runRow(line, GetParam(), Milliseconds(300), [&](unsigned n, bool* own) {
        const std::string text = "Q" + std::to_string(n);
        CmdSet_KXDTextCmd command;
        command.compose(reinterpret_cast<const unsigned char*>(text.data()), text.size());
        CmdSet_KXDTextCmd reply;
        reply.resetInData();
        const COSAPI_RET ret =
            transport.sendCommand(line.device(), &ctx, nullptr, nullptr, nullptr, &command, &reply);
        *own = reply.m_sw == 0x9000 &&
               Bytes(reply.m_inData.get(), reply.m_inData.get() + reply.m_inDataLen) ==
                   Bytes(text.begin(), text.end());
        return ret;
    });
}

INSTANTIATE_TEST_SUITE_P(Rows, SerialLineAnswerFaults, ::testing::ValuesIn(answerfault::kRows),
                         answerfault::rowName);

}  // namespace
