// Connections on a serial line through the public calls: an answer the device sent
// twice is not taken for the next command's, a lock-module package that acknowledges
// nothing is no success, and a loader without a download says so.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "emulator/module/FingerprintFamily.h"
#include "emulator/serial/SerialFingerprintModule.h"
#include "emulator/serial/SerialLockFirmware.h"
#include "emulator/serial/SerialModuleFirmware.h"
#include "tests/unit/cosapi/CosapiTestSupport.h"
#include "tests/unit/cosapi/RoutedDeviceType.h"
#include "tests/unit/transport/SerialTestSupport.h"

namespace {

constexpr _DEV_DEVTYPE kSerialLineType = 0x14;

// A device of `Firmware` on a serial line that the public calls connect by COS type.
template <class Firmware>
class SerialLineConnection : public serialtest::SerialTest<Firmware> {
  protected:
    void SetUp() override {
        serialtest::SerialTest<Firmware>::SetUp();
        // The route refers to the line, so it is made after the base class has set the line up.
        // The base depends on the template parameter, which is why its members need this-> here.
        route = std::make_unique<cosapitest::RoutedDeviceType>(kSerialLineType, *this->line);
    }
    void TearDown() override {
        // The order matters: the connection is closed while its route still stands, and the route
        // goes before the base class takes down the line it refers to.
        if (handle != nullptr) {
            EXPECT_EQ(COSAPI_DisConnect(handle, &this->ctx), cosret::OK);
            handle = nullptr;
        }
        route.reset();
        serialtest::SerialTest<Firmware>::TearDown();
    }
    COSAPI_RET connect(_COSAPI_COSTYPE type) {
        // A connection still open is closed first, so a test can connect one type after another in
        // a loop.
        if (handle != nullptr) {
            EXPECT_EQ(COSAPI_DisConnect(handle, &this->ctx), cosret::OK);
            handle = nullptr;
        }
        return cosapitest::connectByType(type, "serial", &this->ctx, &handle);
    }
    // The device sends its last answer once more, late.
    void answerAgain() {
        // The last reply is sent again byte for byte, without a command asking for it, so it is on
        // the line before the next command goes out. A device that has not answered yet has
        // nothing to repeat, which fails the test.
        const std::vector<emu::Bytes> replies = this->line->replies();
        ASSERT_FALSE(replies.empty());
        this->line->sendRaw(replies.back());
    }

    std::unique_ptr<cosapitest::RoutedDeviceType> route;
    void* handle = nullptr;
};

class SerialModuleAnswers : public SerialLineConnection<emu::SerialFingerprintModule> {
  protected:
    void SetUp() override {
        SerialLineConnection::SetUp();
        firmware.attach(line.get());
    }
    void TearDown() override {
        SerialLineConnection::TearDown();
        // Detached last, so that the firmware is still attached to its line while the base class
        // disconnects.
        firmware.attach(nullptr);
    }
    std::vector<uint64_t> listedSlots() {
        _COSAPI_FPRecord records[8] = {};
        unsigned long count = 8;
        EXPECT_EQ(COSAPI_GetFPList(handle, &ctx, records, &count), cosret::OK);
        std::vector<uint64_t> slots;
        // Bounded by the array as well as by the count, so a count above 8 cannot lead the loop
        // past the records.
        for (unsigned long i = 0; i < count && i < 8; ++i) {
            slots.push_back(records[i].index);
        }
        return slots;
    }
};

// The copy of the version answer is waiting when the list command goes out. The list is read twice
// because a copy taken for the first list would leave that list's own answer behind for the second
// call.
TEST_F(SerialModuleAnswers, AVersionAnsweredTwiceLeavesTheFingerListAlone) {
    ASSERT_TRUE(firmware.fingers().store(3, "A"));
    for (const _COSAPI_COSTYPE type : {SERIAL_AUTO_FPMODULE, SERIAL_MOC_DATA_ADV}) {
        SCOPED_TRACE(testing::Message() << std::hex << type);
        ASSERT_EQ(connect(type), cosret::OK);
        _COSAPI_DevInfo info{};
        ASSERT_EQ(COSAPI_GetDeviceInfo(handle, &ctx, devinfo::COS_VERSION, &info), cosret::OK);
        answerAgain();
        EXPECT_EQ(listedSlots(), std::vector<uint64_t>{3});
        EXPECT_EQ(listedSlots(), std::vector<uint64_t>{3});
    }
}

// A lock module that answers every packet with a package of `identifier` and `content`.
class LockModuleAnswers : public SerialLineConnection<emu::SerialLockFirmware> {
  protected:
    void SetUp() override {
        SerialLineConnection::SetUp();
        // The handler reads both members at each request, so a test changes the device's next
        // answer by assigning to them between calls. The address is taken over from the request.
        firmware.setHandler([this](const emu::LockPacket& request) {
            emu::LockPacket reply;
            reply.address = request.address;
            reply.identifier = identifier;
            reply.content = content;
            return std::optional<emu::LockPacket>(reply);
        });
    }

    uint8_t identifier = emu::SerialLockFirmware::kAcknowledgement;
    emu::Bytes content{0x00};
};

// A lock module's call on a connection of its COS type.
struct LockCall {
    const char* name;
    _COSAPI_COSTYPE type;
    std::function<COSAPI_RET(void* handle, const _cosDeviceContext* ctx)> run;
};

// Each call comes with the COS type it is run on; the version text is asked of a different lock
// type than the other two.
const LockCall kLockCalls[] = {
    {"clear firmware", SERIAL_LOCK_MOC,
     [](void* handle, const _cosDeviceContext* ctx) {
         return COSAPI_FPModule_ClearCOS(handle, ctx);
     }},
    {"line speed", SERIAL_LOCK_MOC,
     [](void* handle, const _cosDeviceContext* ctx) {
         return COSAPI_SwitchSerialParameter(handle, ctx, 57600, 0, 0, 0, 0);
     }},
    {"version text", SERIAL_LOCK2_MOC,
     [](void* handle, const _cosDeviceContext* ctx) {
         _COSAPI_DevInfo info{};
         return COSAPI_GetDeviceInfo(handle, ctx, devinfo::FIRMWARE_VERSION, &info);
     }},
};

TEST_F(LockModuleAnswers, APackageThatIsNoAcknowledgementIsRefused) {
    constexpr uint8_t kData = 0x02;
    constexpr uint8_t kEndOfData = 0x08;
    for (const LockCall& call : kLockCalls) {
        SCOPED_TRACE(call.name);
        // From the second round on, the device still has the last package of the round before set
        // while this connects; the acknowledgement is put back only afterwards.
        ASSERT_EQ(connect(call.type), cosret::OK);
        identifier = emu::SerialLockFirmware::kAcknowledgement;
        content = {0x00};
        // The same call succeeds on a plain acknowledgement first, so the refusals below are due
        // to the package and not to the call.
        EXPECT_EQ(call.run(handle, &ctx), cosret::OK);
        // A failure code at the head of a data package acknowledges nothing either.
        for (const uint8_t package : {kData, kEndOfData}) {
            identifier = package;
            content = {0x9F, 0x00};
            // The refusal has its own code, RECEIVE_DATA_INVALID, different from the
            // COMMUNICATE_FAIL that a failure code in an acknowledgement gives in the next test.
            // The cast prints the identifier as a number, since a uint8_t would be printed as a
            // character.
            EXPECT_EQ(call.run(handle, &ctx), cosret::RECEIVE_DATA_INVALID) << int(package);
        }
    }
}

TEST_F(LockModuleAnswers, AnAcknowledgementSentTwiceIsNotTheNextOne) {
    for (const LockCall& call : kLockCalls) {
        SCOPED_TRACE(call.name);
        ASSERT_EQ(connect(call.type), cosret::OK);
        content = {0x00};
        ASSERT_EQ(call.run(handle, &ctx), cosret::OK);
        answerAgain();
        // The copy on the line says 0x00 and the answer to the next command says 0x01. A call that
        // took the copy would return OK; the failure shows that it read its own answer.
        content = {0x01};
        EXPECT_EQ(call.run(handle, &ctx), cosret::COMMUNICATE_FAIL);
    }
}

using SerialLoaderDownload = SerialLineConnection<emu::SerialModuleFirmware>;

TEST_F(SerialLoaderDownload, TheFirstLoaderRefusesADownloadWithoutSending) {
    ASSERT_EQ(connect(SERIAL_FPMODULE_LOADER), cosret::OK);
    // Counted after connecting, so that what the connection itself sent is left out; an unchanged
    // count then shows that the refusal came before anything was written.
    const size_t written = line->writes().size();
    // A few bytes, so that the download is not refused for being empty.
    const unsigned char file[] = {'U', '0', '1', '\n'};
    EXPECT_EQ(COSAPI_FPModule_DownloadCOS(handle, &ctx, file, sizeof(file), nullptr, nullptr),
              cosret::NOT_SUPPORTED);
    EXPECT_EQ(line->writes().size(), written);
}

}  // namespace
