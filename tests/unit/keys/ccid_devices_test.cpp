/*
 * Runs the CCID reader, card and loader classes against an emulated link that records the calls it
 * gets and answers them through a handler. The fixture joins the three classes to one transport
 * and lets a test replace the card's answer. Resets are checked as control requests, raw commands
 * as frames that pass unchanged, and the loader as a parser that turns lines of hex text into
 * APDUs. The download tests compare two traces, the frames sent and the percentages reported, to
 * show how far the loader came before it ended or failed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "COSAPI/devices/DevAPI_CCIDFPLoader.h"
#include "COSAPI/devices/ReaderAPI_CCIDCommon.h"
#include "tests/unit/transport/DeviceTestSupport.h"

namespace {

using devicetest::Bytes;
using devicetest::hex;
using devicetest::ToHex;

// A plain function, since the loader takes a callback and a user pointer. The pointer must be the
// address of the vector that collects the values.
void recordPercent(void* user, unsigned long percent) {
    static_cast<std::vector<unsigned long>*>(user)->push_back(percent);
}

// A reader on the emulated link whose card answers every APDU with `answer(frame)`.
class CCIDDeviceTest : public devicetest::FrameDeviceTest {
  protected:
    void SetUp() override {
        // The base sets up first, then the handler is put in place. It looks up the member answer
        // at the time of the call, so a test can assign a new one at any point after SetUp.
        FrameDeviceTest::SetUp();
        handler = [this](const Bytes& frame) { return answer(frame); };
    }

    // The frames the card received, as hex.
    std::vector<std::string> frames() const {
        std::vector<std::string> sent;
        for (const emu::HostCall& call : link->calls()) {
            sent.push_back(ToHex(call.out));
        }
        return sent;
    }

    // Feeds the text to the loader as an image. Progress is emptied first, so the vector describes
    // the latest download alone, while the link's calls pile up until a test clears them.
    COSAPI_RET download(const std::string& text) {
        progress.clear();
        return loader.downloadCOS(
            device(), &ctx, reinterpret_cast<const unsigned char*>(text.data()),
            static_cast<unsigned long>(text.size()), &recordPercent, static_cast<void*>(&progress));
    }

    // Status 9000 is the success status of a smart card, so a download runs through unless a test
    // says otherwise.
    std::function<Bytes(const Bytes&)> answer = [](const Bytes&) { return hex("9000"); };
    std::vector<unsigned long> progress;
    // Declared before the three classes that take its address, so it is built before them and
    // destroyed after them.
    BaseAPIEx_CCIDKey transport;
    ReaderAPI_CCIDCommon reader{&transport};
    DevAPI_CCIDCommon card{&transport};
    DevAPI_CCIDFPLoader loader{&transport};
};

TEST_F(CCIDDeviceTest, ResetsAreControlRequestsOfTheDeviceLayer) {
    // Pairs each reset with the control operation it must produce, so that one loop can check
    // both.
    struct Case {
        const char* name;
        std::function<COSAPI_RET(unsigned char*, unsigned long*)> run;
        uint32_t operation;
    };
    const std::vector<Case> cases = {
        {"warm",
         [&](unsigned char* b, unsigned long* l) {
             return reader.warmReset(device(), &ctx, 9, b, l);
         },
         6},
        {"cold",
         [&](unsigned char* b, unsigned long* l) {
             return reader.coldReset(device(), &ctx, 9, b, l);
         },
         7},
    };
    // A timeout set in the context has to reach the link with each reset request; the loop checks
    // the flag and the value.
    ctx.timeoutEnabled = 1;
    ctx.timeout = 1234;
    const Bytes atr = hex("3B 8E 80 01 80 31");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link->clear();
        link->queue(atr);
        unsigned char buffer[40] = {};
        unsigned long length = sizeof(buffer);
        ASSERT_EQ(c.run(buffer, &length), cosret::OK);
        // Length goes in as the room of 40 bytes and comes back as the 6 bytes of the answer to
        // reset.
        EXPECT_EQ(Bytes(buffer, buffer + length), atr);
        const std::vector<emu::HostCall> calls = link->calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].control.operation, c.operation);
        EXPECT_EQ(calls[0].control.timeout, 1234u);
        EXPECT_EQ(calls[0].control.timeoutEnabled, 1);
        // A reset carries no command bytes. The request is told apart by its operation number, and
        // the link sees the caller's full buffer size as the capacity.
        EXPECT_TRUE(calls[0].out.empty());
        EXPECT_EQ(calls[0].capacity, sizeof(buffer));
    }
}

TEST_F(CCIDDeviceTest, ResetRefusalsAndFailures) {
    unsigned char buffer[8];
    unsigned long length = sizeof(buffer);
    EXPECT_EQ(reader.warmReset(device(), &ctx, 0, buffer, nullptr), cosret::ARGUMENTBAD);
    EXPECT_EQ(reader.coldReset(device(), &ctx, 0, buffer, nullptr), cosret::ARGUMENTBAD);
    // A reader without a transport. It is refused with a code of its own, which differs from the
    // one for a missing argument.
    ReaderAPI_CCIDCommon orphan(nullptr);
    EXPECT_EQ(orphan.warmReset(device(), &ctx, 0, buffer, &length), cosret::BASEAPI_INVALID);
    EXPECT_TRUE(link->calls().empty());
    // The device layer's codes come back in the library's terms.
    EXPECT_EQ(reader.warmReset(nullptr, &ctx, 0, buffer, &length), cosret::ARGUMENTBAD);
    link->failNextCall(devio::COMMUNICATE_FAIL);
    EXPECT_EQ(reader.coldReset(device(), &ctx, 0, buffer, &length),
              COSCommon_DeviceIoRetConvert(devio::COMMUNICATE_FAIL));
    // A failed reset leaves the length as the caller set it, so the same variables can be used for
    // another try.
    EXPECT_EQ(length, sizeof(buffer));
    // The card's own exchanges belong to the device interface.
    EXPECT_EQ(reader.powerOn(device(), &ctx, 0, buffer, &length), cosret::NOT_SUPPORTED);
    EXPECT_EQ(reader.powerOff(device(), &ctx, 0), cosret::NOT_SUPPORTED);
    EXPECT_EQ(reader.sendAPDU(device(), &ctx, 0, buffer, 4, buffer, &length),
              cosret::NOT_SUPPORTED);
}

TEST_F(CCIDDeviceTest, DeviceInformationIsNotOffered) {
    // The cast gives both elements one pointer type, which the compiler needs to deduce the type
    // of the braced list.
    for (DevAPI_CCIDCommon* api : {&card, static_cast<DevAPI_CCIDCommon*>(&loader)}) {
        // Starts with bits set, so that the 0 seen afterwards must have been written by the call.
        unsigned int mask = 0xFFFF;
        EXPECT_EQ(api->getSupportedDevInfo(nullptr), cosret::ARGUMENTBAD);
        EXPECT_EQ(api->getSupportedDevInfo(&mask), cosret::OK);
        EXPECT_EQ(mask, 0u);
        _COSAPI_DevInfo info{};
        EXPECT_EQ(api->getDeviceInfo(device(), &ctx, 0x8, &info), cosret::NOT_SUPPORTED);
    }
    EXPECT_TRUE(link->calls().empty());
}

TEST_F(CCIDDeviceTest, RawCommandsGoOutUnchangedAndTheReplyComesBackWhole) {
    // Three data bytes and the status 6A82. The call still returns OK and hands back the five
    // bytes, so a raw command leaves the card's status for the caller to read.
    answer = [](const Bytes&) { return hex("0102 03 6A82"); };
    const Bytes command = hex("00 A4 04 00 02 3F 00");
    unsigned char buffer[16] = {};
    unsigned long length = sizeof(buffer);
    for (DevAPI_CCIDCommon* api : {&card, static_cast<DevAPI_CCIDCommon*>(&loader)}) {
        link->clear();
        // The length is both input and output. After the first pass it holds 5, so it has to be
        // set to the full room again.
        length = sizeof(buffer);
        ASSERT_EQ(api->sendCommand(device(), &ctx, command.data(),
                                   static_cast<unsigned long>(command.size()), buffer, &length),
                  cosret::OK);
        EXPECT_EQ(ToHex(Bytes(buffer, buffer + length)), ToHex(hex("0102036A82")));
        ASSERT_EQ(frames().size(), 1u);
        EXPECT_EQ(frames()[0], ToHex(command));
    }
    // No buffer asks for the length; a short one is refused with the length kept.
    ASSERT_EQ(card.sendCommand(device(), &ctx, command.data(), 7ul,
                               static_cast<unsigned char*>(nullptr), &length),
              cosret::OK);
    EXPECT_EQ(length, 5u);
    length = 4;
    EXPECT_EQ(card.sendCommand(device(), &ctx, command.data(), 7ul, buffer, &length),
              cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 4u);
}

TEST_F(CCIDDeviceTest, RawCommandArgumentsMissing) {
    const unsigned char command[4] = {0x00, 0x84, 0x00, 0x00};
    unsigned char buffer[8];
    unsigned long length = sizeof(buffer);
    DevAPI_CCIDCommon orphan(nullptr);
    // The nulls are kept in typed variables, which gives the calls the exact pointer types of the
    // real arguments.
    const unsigned char* none = nullptr;
    unsigned long* noLength = nullptr;
    // For raw commands a missing argument is reported as BASEAPI_INVALID, the same code as for a
    // missing transport. The resets answer ARGUMENTBAD when the length is missing.
    EXPECT_EQ(card.sendCommand(device(), &ctx, none, 4ul, buffer, &length),
              cosret::BASEAPI_INVALID);
    EXPECT_EQ(card.sendCommand(device(), &ctx, command, 4ul, buffer, noLength),
              cosret::BASEAPI_INVALID);
    EXPECT_EQ(orphan.sendCommand(device(), &ctx, command, 4ul, buffer, &length),
              cosret::BASEAPI_INVALID);
    EXPECT_EQ(orphan.initdevice(device(), &ctx, nullptr, 0), cosret::BASEAPI_INVALID);
    EXPECT_TRUE(link->calls().empty());
}

TEST_F(CCIDDeviceTest, TheLoaderResetsTheReaderOnConnect) {
    const unsigned char name[] = "reader";
    // The plain card class connects although the link has no answer to reset yet, so its connect
    // does not depend on a reader reset.
    EXPECT_EQ(card.initdevice(device(), &ctx, name, sizeof(name)), cosret::OK);
    // A device layer that cannot reset the reader fails the loader's connect.
    EXPECT_NE(loader.initdevice(device(), &ctx, name, sizeof(name)), cosret::OK);
    // With an answer to reset in place, the same loader call that failed above succeeds.
    link->setAnswerToReset(hex("3B 02 14 50"));
    EXPECT_EQ(loader.initdevice(device(), &ctx, name, sizeof(name)), cosret::OK);
    DevAPI_CCIDFPLoader orphan(nullptr);
    EXPECT_EQ(orphan.initdevice(device(), &ctx, name, sizeof(name)), cosret::BASEAPI_INVALID);
}

TEST_F(CCIDDeviceTest, EachLineGoesOutAsOneApduWithProgressBeforeIt) {
    // 16 bytes: one line and an empty one that ends the file.
    ASSERT_EQ(download("80E0000002AABB\n\n"), cosret::OK);
    EXPECT_EQ(frames(), std::vector<std::string>{"80e0000002aabb"});
    // A report precedes each line the loader tries and gives the share of bytes already consumed.
    // The first line with its line feed takes 15 of 16 bytes, which is 93.75 percent and is cut to
    // 93. The last report is 100, at the end of the file.
    EXPECT_EQ(progress, (std::vector<unsigned long>{0, 93, 100}));
}

TEST_F(CCIDDeviceTest, WhatEndsTheFile) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> sent;
    };
    // In these cases the download returns OK even when text is left unsent. A last line without
    // its line feed is dropped, and an empty line ends the file, so the 8002 line after it stays
    // behind. Lower-case digits and a carriage return before the line feed are accepted.
    const std::vector<Case> cases = {
        {"carriage returns",
         "80E0000002AABB\r\n80e2000001cc\r\n",
         {"80e0000002aabb", "80e2000001cc"}},
        {"last line without line feed", "80E0000002AABB\n80E2000001CC", {"80e0000002aabb"}},
        {"empty line", "8001000000\n\n8002000000\n", {"8001000000"}},
        {"empty image", "", {}},
        // Data past the announced length stay behind, as the loader reads only Lc bytes.
        {"trailing byte", "80E0000001AABB\n", {"80e0000001aa"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link->clear();
        ASSERT_EQ(download(c.text), cosret::OK);
        EXPECT_EQ(frames(), c.sent);
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.front(), 0u);
        EXPECT_EQ(progress.back(), 100u);
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        // One report for each frame sent, one for the attempt that finds the end, and the closing
        // 100. The empty image therefore gives two reports, and the case with two frames gives
        // four.
        EXPECT_EQ(progress.size(), c.sent.size() + 2);
    }
}

TEST_F(CCIDDeviceTest, ABadLineStopsTheDownloadAfterTheLinesBeforeIt) {
    struct Case {
        const char* name;
        std::string line;
        COSAPI_RET expected;
    };
    // A line with a lone carriage return is an error, unlike the empty line that ends a file. The
    // NUL case passes 16 as the length because a string built from the literal alone would stop at
    // the NUL. The last case has 10 + 2040 digits, which make 1,025 bytes, one more than the
    // loader takes.
    const std::vector<Case> cases = {
        {"not a hex digit", "80E00000G1AA\n", cosret::ARGUMENTBAD},
        {"odd digit count", "80E0000001AAB\n", cosret::ARGUMENTBAD},
        {"only a carriage return", "\r\n", cosret::ARGUMENTBAD},
        {"a NUL inside", std::string("80E0000001AA\0BB\n", 16), cosret::ARGUMENTBAD},
        {"shorter than its Lc", "80E0000004AABB\n", cosret::ARGUMENTBAD},
        {"no Lc", "80E00000\n", cosret::ARGUMENTBAD},
        {"over 1,024 bytes", "80E00000FF" + std::string(2040, 'A') + "\n",
         cosret::BUFFER_TOO_SMALL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link->clear();
        // The bad line sits between two good ones. The first is sent and the third is not, so an
        // error is found only when its line is reached, and frames already sent are not taken
        // back.
        ASSERT_EQ(download("8001000000\n" + c.line + "8002000000\n"), c.expected);
        EXPECT_EQ(frames(), std::vector<std::string>{"8001000000"});
        // One report before the good line and one before the bad one. The closing 100 is missing,
        // which lets a caller tell a broken download from a finished one.
        EXPECT_EQ(progress.size(), 2u);
        EXPECT_NE(progress.back(), 100u);
    }
}

TEST_F(CCIDDeviceTest, TheLongestLineIsSent) {
    // 10 + 2038 digits make 2,048, or exactly 1,024 bytes. The carriage return and line feed added
    // below do not count towards that limit.
    const std::string line = "80e00000ff" + std::string(2038, 'a');
    ASSERT_EQ(download(line + "\r\n"), cosret::OK);
    ASSERT_EQ(frames().size(), 1u);
    // Lc is FF, so the frame has 5 header bytes and 255 data bytes, which are 520 digits. The rest
    // of the line is not sent.
    EXPECT_EQ(frames()[0], line.substr(0, 2 * (5 + 255)));
}

TEST_F(CCIDDeviceTest, TheCardsStatusOrALinkFailureEndsTheDownload) {
    // The link has already recorded the current call when the handler runs, so a size of 2 means
    // the second line.
    answer = [this](const Bytes&) { return hex(link->calls().size() == 2 ? "6A80" : "9000"); };
    EXPECT_EQ(download("8001000000\n8002000000\n8003000000\n"),
              RecvParser_SKF::receiveData2COSRet(0x6A80));
    EXPECT_EQ(frames().size(), 2u);
    // Each line is 11 of 33 bytes long, so the report before the second line is 33. The refusal
    // comes after that report, and the third line is not tried.
    EXPECT_EQ(progress, (std::vector<unsigned long>{0, 33}));

    link->clear();
    link->failNextCall(devio::COMMUNICATE_FAIL);
    // The loader passes the link's code on as it is, whereas the resets convert theirs with
    // COSCommon_DeviceIoRetConvert.
    EXPECT_EQ(download("8001000000\n"), devio::COMMUNICATE_FAIL);
    EXPECT_EQ(progress, std::vector<unsigned long>{0});
}

TEST_F(CCIDDeviceTest, DownloadRefusals) {
    progress.clear();
    const unsigned char* none = nullptr;
    EXPECT_EQ(loader.downloadCOS(device(), &ctx, none, 10ul, &recordPercent,
                                 static_cast<void*>(&progress)),
              cosret::ARGUMENTBAD);
    DevAPI_CCIDFPLoader orphan(nullptr);
    const std::string text = "8001000000\n";
    EXPECT_EQ(
        orphan.downloadCOS(device(), &ctx, reinterpret_cast<const unsigned char*>(text.data()),
                           static_cast<unsigned long>(text.size()), &recordPercent,
                           static_cast<void*>(&progress)),
        cosret::BASEAPI_INVALID);
    // Not even the opening 0 was reported, so both refusals come before the first callback and
    // before the link is used.
    EXPECT_TRUE(progress.empty());
    EXPECT_TRUE(link->calls().empty());
    // Without a callback the download runs all the same.
    EXPECT_EQ(
        loader.downloadFirmware(device(), &ctx, reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<unsigned long>(text.size()), nullptr, nullptr),
        cosret::OK);
    EXPECT_EQ(frames().size(), 1u);
}

}  // namespace
