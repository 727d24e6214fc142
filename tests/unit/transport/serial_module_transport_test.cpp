#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "COSAPI/protocol/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/protocol/ReplyStep.h"
#include "emulator/serial/SerialModuleFirmware.h"
#include "tests/unit/transport/SerialTestSupport.h"

namespace {

using namespace serialtest;

constexpr unsigned char kCmdInfo = 0xB1;

// A module command and its reply through the serial transport.
struct SerialExchange {
    CmdSet_SModule command;
    CmdSet_SModule reply;
    RecvParser_SModule parser;

    explicit SerialExchange(unsigned char cmd) {
        command.compose(cmd, nullptr, 0);
        reply.resetInData();
    }
    COSAPI_RET send(BaseAPIEx_SerialFPModule& transport, void* device, const _cosDeviceContext& ctx,
                    const CmdCryptParam* crypt = nullptr) {
        return transport.sendCommand(device, &ctx, crypt, nullptr, nullptr, &command, &reply,
                                     &parser);
    }
    COSAPI_RET read(BaseAPIEx_SerialFPModule& transport, void* device,
                    const _cosDeviceContext& ctx) {
        return transport.sendInput(device, &ctx, nullptr, nullptr, nullptr, &reply);
    }
};

// The module's reply packet for a status and data, as the emulated module writes it.
Bytes replyPacket(const Bytes& body) {
    return emu::buildPacket(body, nullptr);
}

std::vector<size_t> oneByteReads(size_t count) {
    return std::vector<size_t>(count, 1);
}

std::vector<size_t> concat(std::vector<size_t> a, const std::vector<size_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

using SerialModuleTransport = SerialTest<emu::SerialModuleFirmware>;

TEST_F(SerialModuleTransport, OneFrameOutAndTheReplyReadInThreeSteps) {
    firmware.setHandler([](const Bytes&) { return Bytes{0x00, 0x12, 0x34}; });
    BaseAPIEx_SerialFPModule transport;
    SerialExchange info(kCmdInfo);
    ASSERT_EQ(info.send(transport, device(), ctx), cosret::OK);
    ASSERT_EQ(line->writes().size(), 1u);
    EXPECT_EQ(ToHex(line->writes()[0]), "ef01ffff00000001b1a402");
    EXPECT_EQ(info.reply.m_status, 0x00);
    EXPECT_EQ(ToHex(info.reply.m_inData.get(), info.reply.m_inDataLen), "1234");
    // The line found quiet first; then the sync word byte by byte, the rest of the
    // header, body and CRC.
    EXPECT_EQ(line->reads(), afterDrop(1, concat(oneByteReads(4), {4, 5})));
}

TEST_F(SerialModuleTransport, LowPowerModuleGetsTwoWakeUpBytesFirst) {
    BaseAPIEx_SerialFPModule transport;
    transport.setLowPowerPrefix(true);
    SerialExchange info(kCmdInfo);
    ASSERT_EQ(info.send(transport, device(), ctx), cosret::OK);
    ASSERT_EQ(line->writes().size(), 1u);
    EXPECT_EQ(ToHex(line->writes()[0]), "ffffef01ffff00000001b1a402");
    EXPECT_EQ(firmware.bodies().size(), 1u);
}

TEST_F(SerialModuleTransport, ChannelKeyOnBothSides) {
    const Bytes key = FromHex("00112233445566778899aabbccddeeff");
    const Bytes iv(16, 0x3C);
    emu::ChannelKeys keys;
    std::copy(key.begin(), key.end(), keys.key.begin());
    std::copy(iv.begin(), iv.end(), keys.iv.begin());
    firmware.setChannelKeys(keys);
    firmware.setHandler([](const Bytes& body) { return Bytes{0x00, body[0]}; });
    BaseAPIEx_SerialFPModule transport;
    InstallKey(transport.m_cryptParam, key, iv);
    transport.m_curCryptParam = &transport.m_cryptParam;

    SerialExchange info(kCmdInfo);
    ASSERT_EQ(info.send(transport, device(), ctx, transport.m_curCryptParam), cosret::OK);
    const Bytes sent = line->writes().at(0);
    EXPECT_EQ(sent[5], 0x01);
    EXPECT_EQ(sent[6] << 8 | sent[7], 16);
    // The module answered under the key: the reply is encrypted too.
    EXPECT_EQ(line->replies().at(0)[5], 0x01);
    EXPECT_EQ(ToHex(info.reply.m_inData.get(), info.reply.m_inDataLen), "b1");
}

TEST_F(SerialModuleTransport, WhatWasPendingIsDroppedBeforeTheCommand) {
    firmware.setHandler([](const Bytes&) { return Bytes{0x00, 0x12, 0x34}; });
    // A late second answer to an earlier command, and noise.
    Bytes stale = replyPacket({0x00, 0x56, 0x78});
    stale.push_back(0x13);
    line->sendRaw(stale);
    BaseAPIEx_SerialFPModule transport;
    SerialExchange info(kCmdInfo);
    ASSERT_EQ(info.send(transport, device(), ctx), cosret::OK);
    EXPECT_EQ(ToHex(info.reply.m_inData.get(), info.reply.m_inDataLen), "1234");
    // The drop waits a moment, not the command's time.
    ctx.timeoutEnabled = 1;
    ctx.timeout = 300;
    line->clear();
    ASSERT_EQ(info.send(transport, device(), ctx), cosret::OK);
    const std::vector<uint64_t> limits = line->readTimeouts();
    ASSERT_EQ(limits.size(), 7u);
    EXPECT_EQ(limits[0], 1u);
    EXPECT_EQ(limits[1], 300u);
}

TEST_F(SerialModuleTransport, ALineThatNeverFallsSilentIsDroppedFromEightTimes) {
    line->sendRaw(Bytes(9 * protocol::kWorkBufferSize, 0x00));
    BaseAPIEx_SerialFPModule transport;
    SerialExchange info(kCmdInfo);
    // What the drops left over is no reply.
    EXPECT_EQ(info.send(transport, device(), ctx), cosret::RECEIVE_DATA_INVALID);
    EXPECT_EQ(writes(), 1u);
    // Each frame the reader takes off the zeros: 1024 misses of the sync word, then a
    // header that announces no body, and the CRC. Eight are dropped, the ninth is read.
    const std::vector<size_t> frame = concat(oneByteReads(1024), {4, 2});
    std::vector<size_t> expected;
    for (unsigned k = 0; k < protocol::ReplyStep::kDrainReads + 1; ++k) {
        expected = concat(expected, frame);
    }
    EXPECT_EQ(line->reads(), expected);
}

TEST_F(SerialModuleTransport, HuntSkipsBytesBeforeTheSyncWord) {
    firmware.setHandler([](const Bytes&) { return std::nullopt; });
    const Bytes reply = replyPacket({0x00});
    Bytes stream = FromHex("0013");
    stream.insert(stream.end(), reply.begin(), reply.end());
    line->sendRaw(stream);
    BaseAPIEx_SerialFPModule transport;
    SerialExchange info(kCmdInfo);
    ASSERT_EQ(info.read(transport, device(), ctx), cosret::OK);
    // Two misses, then the four sync bytes.
    EXPECT_EQ(line->reads(), concat(oneByteReads(6), {4, 3}));
}

TEST_F(SerialModuleTransport, ByteThatBreaksTheSyncWordIsNotItsNewStart) {
    // EF, then EF again: a miss at position 1; the hunt goes on with the next byte.
    Bytes stream = FromHex("efef01ffff");
    const Bytes reply = replyPacket({0x00});
    stream.insert(stream.end(), reply.begin(), reply.end());
    line->sendRaw(stream);
    BaseAPIEx_SerialFPModule transport;
    SerialExchange info(kCmdInfo);
    ASSERT_EQ(info.read(transport, device(), ctx), cosret::OK);
    // Had the second EF opened the word, the header would be read from the packet's
    // own sync word and the CRC test would fail.
    EXPECT_EQ(line->reads(), concat(oneByteReads(9), {4, 3}));
}

TEST_F(SerialModuleTransport, HuntGivesUpAfter1024Misses) {
    const Bytes reply = replyPacket({0x00});
    // Filled in place: GCC 12 misreads an insert after 1023 bytes as out of bounds.
    Bytes stream(1023 + reply.size(), 0x00);
    std::copy(reply.begin(), reply.end(), stream.end() - static_cast<long>(reply.size()));
    line->sendRaw(stream);
    BaseAPIEx_SerialFPModule transport;
    SerialExchange found(kCmdInfo);
    ASSERT_EQ(found.read(transport, device(), ctx), cosret::OK);
    EXPECT_EQ(line->reads().size(), 1023u + 4u + 2u);

    // A 1024th miss ends the hunt: header and body are read as the stream gives them.
    line->clear();
    Bytes unsynced(1024, 0x00);
    const Bytes rest = FromHex("00000001b1a402");
    unsynced.insert(unsynced.end(), rest.begin(), rest.end());
    line->sendRaw(unsynced);
    SerialExchange taken(kCmdInfo);
    ASSERT_EQ(taken.read(transport, device(), ctx), cosret::OK);
    EXPECT_EQ(line->reads(), concat(oneByteReads(1024), {4, 3}));
    EXPECT_EQ(taken.reply.m_status, 0xB1);
}

TEST_F(SerialModuleTransport, FrameAnnouncingMoreThanArrivesIsRefused) {
    const Bytes reply = replyPacket({0x00, 0x01, 0x02, 0x03});
    const struct {
        const char* name;
        size_t cut;
    } cases[] = {{"body cut", 3}, {"header cut", reply.size() - 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        line->clear();
        line->sendRaw(Bytes(reply.begin(), reply.end() - static_cast<std::ptrdiff_t>(c.cut)));
        BaseAPIEx_SerialFPModule transport;
        SerialExchange info(kCmdInfo);
        EXPECT_EQ(info.read(transport, device(), ctx), cosret::RECEIVE_DATA_INVALID);
    }
    // A length field of 65535 asks for all of it and gets the few bytes there are.
    line->clear();
    line->sendRaw(FromHex("ef01ffff0000ffff00"));
    BaseAPIEx_SerialFPModule transport;
    SerialExchange info(kCmdInfo);
    EXPECT_EQ(info.read(transport, device(), ctx), cosret::RECEIVE_DATA_INVALID);
    EXPECT_EQ(line->reads().back(), 0xFFFFu + 2u);
}

TEST_F(SerialModuleTransport, LostRepliesAreResentFourTimes) {
    const struct {
        unsigned lost;
        COSAPI_RET expected;
        size_t sends;
    } cases[] = {{4, cosret::OK, 5}, {5, cosret::DEV_TIMEOUT, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lost);
        line->clear();
        line->loseReplies(c.lost);
        BaseAPIEx_SerialFPModule transport;
        SerialExchange info(kCmdInfo);
        EXPECT_EQ(info.send(transport, device(), ctx), c.expected);
        EXPECT_EQ(writes(), c.sends);
    }
}

TEST_F(SerialModuleTransport, CorruptedReplyIsRefusedWithoutResend) {
    line->corruptReplies(1);
    BaseAPIEx_SerialFPModule transport;
    SerialExchange info(kCmdInfo);
    EXPECT_EQ(info.send(transport, device(), ctx), cosret::RECEIVE_DATA_INVALID);
    EXPECT_EQ(writes(), 1u);
}

TEST_F(SerialModuleTransport, CommandTheModuleReceivedDamagedIsResentTenTimes) {
    const struct {
        unsigned damaged;
        unsigned char status;
        size_t sends;
    } cases[] = {{10, 0x00, 11}, {11, 0xFF, 11}, {20, 0xFF, 11}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damaged);
        line->clear();
        line->corruptCommands(c.damaged);
        BaseAPIEx_SerialFPModule transport;
        SerialExchange info(kCmdInfo);
        EXPECT_EQ(info.send(transport, device(), ctx), cosret::OK);
        EXPECT_EQ(info.reply.m_status, c.status);
        EXPECT_EQ(writes(), c.sends);
    }
}

// Reads the host's packets under the host's key and answers each with a packet under
// another key: the CRC holds, the padding does not.
class OtherKeyModule : public emu::SerialModuleFirmware {
  public:
    OtherKeyModule() {
        setHandler([](const Bytes&) { return std::nullopt; });
        m_other.key.fill(0x33);
    }
    void receive(Bytes& input, std::vector<Bytes>& replies) override {
        const size_t read = bodies().size();
        SerialModuleFirmware::receive(input, replies);
        for (size_t i = read; i < bodies().size(); ++i) {
            replies.push_back(emu::buildPacket(Bytes(20, 0x00), &m_other));
        }
    }

  private:
    emu::ChannelKeys m_other;
};

using SerialModuleUnderOtherKey = SerialTest<OtherKeyModule>;

TEST_F(SerialModuleUnderOtherKey, UndecryptableRepliesAreResentFourTimes) {
    const Bytes key(16, 0x11);
    const Bytes iv(16, 0x22);
    CmdCryptParam crypt;
    InstallKey(crypt, key, iv);
    emu::ChannelKeys keys;
    std::copy(key.begin(), key.end(), keys.key.begin());
    std::copy(iv.begin(), iv.end(), keys.iv.begin());
    firmware.setChannelKeys(keys);
    BaseAPIEx_SerialFPModule transport;
    SerialExchange info(kCmdInfo);
    EXPECT_EQ(info.send(transport, device(), ctx, &crypt), cosret::CRYPTO_FAIL);
    EXPECT_EQ(writes(), 5u);
    EXPECT_EQ(firmware.bodies().size(), 5u);
}

// The module's answers in turn: a status, or silence; status 0 once they run out.
emu::SerialModuleFirmware::Handler answers(std::vector<std::optional<Bytes>> script) {
    auto next = std::make_shared<size_t>(0);
    return [script, next](const Bytes&) -> std::optional<Bytes> {
        return *next < script.size() ? script[(*next)++] : Bytes{0x00};
    };
}

TEST_F(SerialModuleTransport, ResendCountersAreIndependent) {
    const std::optional<Bytes> badFrame = Bytes{0xFF};
    const std::optional<Bytes> silence;
    const struct {
        const char* name;
        std::vector<std::optional<Bytes>> script;
        COSAPI_RET expected;
        size_t sends;
    } cases[] = {
        {"all resends spent, then an answer",
         {badFrame, badFrame, badFrame, badFrame, badFrame, badFrame, badFrame, silence, badFrame,
          badFrame, badFrame, silence, silence, silence},
         cosret::OK,
         15},
        {"a fifth timeout after the bad frames",
         {badFrame, badFrame, badFrame, badFrame, badFrame, badFrame, badFrame, badFrame, badFrame,
          badFrame, silence, silence, silence, silence, silence},
         cosret::DEV_TIMEOUT,
         15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        line->clear();
        firmware.setHandler(answers(c.script));
        BaseAPIEx_SerialFPModule transport;
        SerialExchange info(kCmdInfo);
        EXPECT_EQ(info.send(transport, device(), ctx), c.expected);
        EXPECT_EQ(writes(), c.sends);
    }
}

// A check of a module that echoes the challenge of command 0xB4: the kind a family whose
// answers can be told apart installs on its transport.
class EchoCheck : public protocol::StepCheck {
  public:
    explicit EchoCheck(BaseAPIEx_SerialFPModule& transport) : m_transport(transport) {}

    COSAPI_RET write(void* device, const _cosDeviceContext* ctx) override {
        ++m_challenge;
        CmdSet_SModule command;
        command.compose(0xB4, &m_challenge, 1);
        return m_transport.sendOutput(device, ctx, nullptr, nullptr, nullptr, &command);
    }
    COSAPI_RET read(void* device, const _cosDeviceContext* ctx, uint64_t waitMs,
                    bool* answered) override {
        _cosDeviceContext timed = ctx != nullptr ? *ctx : _cosDeviceContext{};
        timed.timeoutEnabled = 1;
        timed.timeout = waitMs;
        CmdSet_SModule reply;
        reply.resetInData();
        const COSAPI_RET ret =
            m_transport.sendInput(device, &timed, nullptr, nullptr, nullptr, &reply);
        *answered = ret == cosret::OK && reply.m_inDataLen == 1 && reply.m_inData[0] == m_challenge;
        return ret;
    }

  private:
    BaseAPIEx_SerialFPModule& m_transport;
    unsigned char m_challenge = 0;
};

// The module answers the check with its challenge and every other command with 12 34.
std::optional<Bytes> checkedModuleAnswer(const Bytes& body) {
    return body[0] == 0xB4 ? Bytes{0x00, body[1]} : Bytes{0x00, 0x12, 0x34};
}

// The info command, whose reply is read with a limit of 300 ms, through a transport with
// the module's check installed.
class CheckedInfo {
  public:
    CheckedInfo() {
        transport.installStepCheck(std::make_unique<EchoCheck>(transport));
        m_ctx.timeoutEnabled = 1;
        m_ctx.timeout = 300;
        m_command.compose(kCmdInfo, nullptr, 0);
    }
    COSAPI_RET send(void* device) {
        reply.resetInData();
        return transport.sendCommand(device, &m_ctx, nullptr, nullptr, nullptr, &m_command, &reply);
    }

    BaseAPIEx_SerialFPModule transport;
    CmdSet_SModule reply;

  private:
    _cosDeviceContext m_ctx{};
    CmdSet_SModule m_command;
};

TEST_F(SerialModuleTransport, AnInstalledCheckPutsTheLineInStep) {
    firmware.setHandler(checkedModuleAnswer);
    CheckedInfo info;
    line->delayNextAnswer(std::chrono::milliseconds(1000));
    EXPECT_EQ(info.send(device()), cosret::DEV_TIMEOUT);
    // The check's answer comes behind the late one, which it reads past.
    ASSERT_EQ(info.send(device()), cosret::OK);
    EXPECT_EQ(ToHex(info.reply.m_inData.get(), info.reply.m_inDataLen), "1234");
    EXPECT_EQ(firmware.bodies(), (std::vector<Bytes>{{kCmdInfo}, {0xB4, 0x01}, {kCmdInfo}}));
    EXPECT_FALSE(line->holding());
}

// The module, but for one reply that comes cut short: its sync word and header at once,
// its body only when the host writes again, ahead of the answer to that write.
class CutReplyModule : public emu::SerialFirmware {
  public:
    static constexpr size_t kHeader = 8;  // EF01 FFFF, 00, flag, body length

    void cutNextReply() { m_cutNext = true; }

    void receive(Bytes& input, std::vector<Bytes>& replies) override {
        std::vector<Bytes> answers;
        module.receive(input, answers);
        if (!answers.empty() && !m_rest.empty()) {
            replies.push_back(std::move(m_rest));
            m_rest.clear();
        }
        for (Bytes& answer : answers) {
            if (m_cutNext && answer.size() > kHeader) {
                m_cutNext = false;
                m_rest.assign(answer.begin() + static_cast<std::ptrdiff_t>(kHeader), answer.end());
                answer.resize(kHeader);
            }
            replies.push_back(std::move(answer));
        }
    }

    emu::SerialModuleFirmware module;

  private:
    bool m_cutNext = false;
    Bytes m_rest;
};

using SerialModuleCutReply = SerialTest<CutReplyModule>;

// A reply cut short leaves its rest to come, which the next command's read would take
// for the start of its own reply: the link is in doubt, and the next exchange has the
// module's check read past the rest first, once.
TEST_F(SerialModuleCutReply, TheNextExchangeChecksOnceAndGetsItsOwnReply) {
    firmware.module.setHandler(checkedModuleAnswer);
    CheckedInfo info;
    firmware.cutNextReply();
    EXPECT_EQ(info.send(device()), cosret::DEV_TIMEOUT);
    ASSERT_EQ(info.send(device()), cosret::OK);
    EXPECT_EQ(ToHex(info.reply.m_inData.get(), info.reply.m_inDataLen), "1234");
    EXPECT_EQ(firmware.module.bodies(), (std::vector<Bytes>{{kCmdInfo}, {0xB4, 0x01}, {kCmdInfo}}));
}

TEST_F(SerialModuleTransport, NullParserSendsNothing) {
    BaseAPIEx_SerialFPModule transport;
    SerialExchange info(kCmdInfo);
    EXPECT_EQ(transport.sendCommand(device(), &ctx, nullptr, nullptr, nullptr, &info.command,
                                    &info.reply, nullptr),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(writes(), 0u);
}

TEST_F(SerialModuleTransport, ApduAndRawSetsThroughTheLine) {
    firmware.setHandler([](const Bytes&) { return Bytes{0xAA, 0x90, 0x00}; });
    BaseAPIEx_SerialFPModule transport;
    CmdSet_UKeyEx apdu;
    apdu.compose(0x00, 0xA4, 0x04, 0x00, 0x02ul);
    CmdSet_UKeyEx apduReply;
    apduReply.resetInData();
    ASSERT_EQ(transport.sendCommand(device(), &ctx, nullptr, nullptr, nullptr, &apdu, &apduReply),
              cosret::OK);
    EXPECT_EQ(ToHex(firmware.bodies().back()), "00a40400000002");
    EXPECT_EQ(apduReply.m_sw, 0x9000);
    EXPECT_EQ(ToHex(apduReply.m_inData.get(), apduReply.m_inDataLen), "aa");

    const Bytes packet = FromHex("ef01ffff00000001b1");
    CmdSet_SModuleBin raw;
    raw.compose(packet.data(), packet.size());
    CmdSet_SModuleBin rawReply;
    rawReply.resetInData();
    ASSERT_EQ(transport.sendCommand(device(), &ctx, nullptr, nullptr, nullptr, &raw, &rawReply),
              cosret::OK);
    EXPECT_EQ(ToHex(line->writes().back()), "ef01ffff00000001b1a402");
    EXPECT_EQ(ToHex(rawReply.m_inData.get(), rawReply.m_inDataLen), "ef01ffff00000003aa9000");
}

}  // namespace
