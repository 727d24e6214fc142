// One answer that comes later than the read-away waits, or one answer sent twice, on a
// connection made through the public calls: every later call fails or returns its own
// answer (what the device really holds), never an answer to an earlier command. A row
// makes its later calls until the link has settled: several own answers in a row. The key
// also meets its late answer on a new connection opened at once, and an answer lost.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "emulator/module/FingerprintFamily.h"
#include "tests/unit/cosapi/CosapiTestSupport.h"
#include "tests/unit/cosapi/KeyLineSupport.h"
#include "tests/unit/cosapi/RoutedDeviceType.h"
#include "tests/unit/transport/TransportTestSupport.h"

namespace {

using std::chrono::milliseconds;

constexpr uint64_t kStepCallLimit = 300;  // milliseconds, the caller's context
constexpr unsigned kStepSettled = 3;      // own answers in a row
constexpr unsigned kStepMostCalls = 16;
// The read-away of the old transport waited 1 s; both are later than that.
constexpr unsigned kLateBy[] = {1500, 3000};

// The calls a row makes, each answered by one command of the device.
enum class StepCall { Version, Identity, ChipId, List, Echo };

const char* callName(StepCall call) {
    switch (call) {
        case StepCall::Version:
            return "version";
        case StepCall::Identity:
            return "identity";
        case StepCall::ChipId:
            return "chip id";
        case StepCall::List:
            return "list";
        case StepCall::Echo:
            return "echo";
    }
    return "";
}

// What a row's device holds, for the answers the calls get.
class StepDevice {
  public:
    virtual ~StepDevice() = default;
    virtual std::string versionText() const = 0;
    virtual std::vector<uint8_t> serialNumber() const = 0;
    virtual std::vector<uint8_t> chipId() const = 0;
    virtual std::vector<unsigned long> slots() const = 0;
};

// A connection whose calls are checked against its device.
class StepConnection {
  public:
    StepConnection(const StepDevice& device, void* handle) : m_device(device), m_handle(handle) {}

    // Makes `call`; true when it returned the device's own answer. A success with any other
    // answer is a test failure.
    bool ownAnswer(StepCall call) {
        SCOPED_TRACE(callName(call));
        switch (call) {
            case StepCall::Version:
            case StepCall::Identity:
            case StepCall::ChipId:
                return ownInfo(call);
            case StepCall::List:
                return ownList();
            case StepCall::Echo:
                return ownEcho();
        }
        return false;
    }

    // Makes the calls of `order` in turn until the link has settled.
    void settle(const std::vector<StepCall>& order) {
        unsigned inARow = 0;
        for (unsigned k = 0; k < kStepMostCalls && inARow < kStepSettled; ++k) {
            SCOPED_TRACE(testing::Message() << "later call " << k);
            inARow = ownAnswer(order[k % order.size()]) ? inARow + 1 : 0;
        }
        EXPECT_EQ(inARow, kStepSettled) << "the link did not settle";
    }

    const _cosDeviceContext& context() const { return m_ctx; }

  private:
    static unsigned infoFlag(StepCall call) {
        switch (call) {
            case StepCall::Version:
                return devinfo::FIRMWARE_VERSION;
            case StepCall::ChipId:
                return devinfo::CHIP_ID;
            default:
                return devinfo::SERIAL_NUMBER;
        }
    }

    bool ownInfo(StepCall call) {
        _COSAPI_DevInfo info{};
        if (COSAPI_GetDeviceInfo(m_handle, &m_ctx, infoFlag(call), &info) != cosret::OK) {
            return false;
        }
        if (call == StepCall::Version) {
            EXPECT_EQ(std::string(info.szFirmwareVersion), m_device.versionText());
        } else if (call == StepCall::ChipId) {
            std::vector<uint8_t> expected = m_device.chipId();
            expected.resize(sizeof(info.pbChipID), 0xFF);
            EXPECT_EQ(std::vector<uint8_t>(std::begin(info.pbChipID), std::end(info.pbChipID)),
                      expected);
        } else {
            EXPECT_EQ(std::vector<uint8_t>(std::begin(info.pbSerialNumber),
                                           std::end(info.pbSerialNumber)),
                      m_device.serialNumber());
        }
        return true;
    }

    bool ownList() {
        _COSAPI_FPRecord records[16] = {};
        unsigned long count = 16;
        if (COSAPI_GetFPList(m_handle, &m_ctx, records, &count) != cosret::OK) {
            return false;
        }
        std::vector<unsigned long> listed;
        for (unsigned long i = 0; i < count && i < 16; ++i) {
            listed.push_back(records[i].index);
        }
        EXPECT_EQ(listed, m_device.slots());
        return true;
    }

    // A raw command of the key, which answers it reversed.
    bool ownEcho() {
        const unsigned char command[] = {0x5A, ++m_echoes, 0x33, 0xC4};
        unsigned char reply[64] = {};
        unsigned long length = sizeof(reply);
        if (COSAPI_SendCommand(m_handle, &m_ctx, command, sizeof(command), reply, &length) !=
            cosret::OK) {
            return false;
        }
        EXPECT_EQ(std::vector<uint8_t>(reply, reply + length),
                  std::vector<uint8_t>(std::rbegin(command), std::rend(command)));
        return true;
    }

    const StepDevice& m_device;
    void* m_handle;
    _cosDeviceContext m_ctx = transporttest::timeoutContext(kStepCallLimit);
    unsigned char m_echoes = 0;
};

// A row: the call whose answer (to `command`) comes late or twice, and the calls after it.
struct StepRow {
    std::string name;
    _COSAPI_COSTYPE type;
    StepCall faulted;
    uint8_t command;
    unsigned milliseconds;  // late by, or the gap between the two copies
    std::vector<StepCall> later;
};

std::string stepRowName(const ::testing::TestParamInfo<StepRow>& info) {
    return info.param.name;
}

// A row for each delay of kLateBy.
std::vector<StepRow> lateRows(const std::string& name, _COSAPI_COSTYPE type, StepCall faulted,
                              uint8_t command, const std::vector<StepCall>& later) {
    std::vector<StepRow> rows;
    for (unsigned late : kLateBy) {
        rows.push_back(
            {name + "_late_" + std::to_string(late), type, faulted, command, late, later});
    }
    return rows;
}

// A row whose answer to `command` comes twice, the copy after the next command was written.
StepRow copyAfterNextWrite(const std::string& name, _COSAPI_COSTYPE type, StepCall faulted,
                           uint8_t command, const std::vector<StepCall>& later) {
    return {name, type, faulted, command, static_cast<unsigned>(emu::kDoubleReplyGap.count()),
            later};
}

// ---- USB modules, on the emulated bus ----

constexpr uint8_t kStepSlotTable = 0x1F;
constexpr uint8_t kStepVersionText = 0xA9;
constexpr uint8_t kStepChipId = 0xFC;
// How long after the reply its copy comes, in the rows whose copy the next call's read
// takes first: far longer than the next command takes to go out, within its read's wait.
constexpr unsigned kCopyBeforeNextAnswerMs = 1000;

class EmulatedStepDevice : public StepDevice {
  public:
    explicit EmulatedStepDevice(emu::ModuleEmulator& module) : m_module(module) {}
    std::string versionText() const override { return m_module.identity().versionText; }
    std::vector<uint8_t> serialNumber() const override {
        const auto serial = m_module.identity().serialNumber;
        return std::vector<uint8_t>(serial.begin(), serial.end());
    }
    std::vector<uint8_t> chipId() const override { return m_module.identity().chipId; }
    std::vector<unsigned long> slots() const override {
        std::vector<unsigned long> held;
        for (const auto& [slot, finger] : m_module.fingers().slots()) {
            held.push_back(slot);
        }
        return held;
    }

  private:
    emu::ModuleEmulator& m_module;
};

class ModuleStepTest : public cosapitest::BusTest, public ::testing::WithParamInterface<StepRow> {
  protected:
    void SetUp() override {
        BusTest::SetUp();
        module = &plug(emu::kCommon80Module);
        module->fingers().store(3, "A");
        module->fingers().store(42, "B");
        device = std::make_unique<EmulatedStepDevice>(*module);
        const _COSAPI_ENUM_ELEMENT element =
            cosapitest::elementOf(cosapitest::enumerate(), GetParam().type);
        const _cosDeviceContext ctx = transporttest::timeoutContext(kStepCallLimit);
        ASSERT_EQ(COSAPI_Connect(&element, &ctx, &handle), cosret::OK);
        connection = std::make_unique<StepConnection>(*device, handle);
    }
    void TearDown() override {
        if (handle != nullptr) {
            EXPECT_EQ(COSAPI_DisConnect(handle, &connection->context()), cosret::OK);
        }
        BusTest::TearDown();
    }

    emu::ModuleEmulator* module = nullptr;
    std::unique_ptr<EmulatedStepDevice> device;
    void* handle = nullptr;
    std::unique_ptr<StepConnection> connection;
};

class ModuleLateAnswer : public ModuleStepTest {};
class ModuleDoubledAnswer : public ModuleStepTest {};

TEST_P(ModuleLateAnswer, LaterCallsFailOrGetTheirOwnAnswers) {
    const StepRow& row = GetParam();
    module->slowReply(milliseconds(kStepCallLimit + row.milliseconds), row.command);
    EXPECT_FALSE(connection->ownAnswer(row.faulted));
    connection->settle(row.later);
    EXPECT_EQ(module->pendingFaults(), "");
}

TEST_P(ModuleDoubledAnswer, LaterCallsFailOrGetTheirOwnAnswers) {
    const StepRow& row = GetParam();
    module->doubleReplies(1, row.command, 1, milliseconds(row.milliseconds));
    EXPECT_TRUE(connection->ownAnswer(row.faulted));
    connection->settle(row.later);
    EXPECT_EQ(module->pendingFaults(), "");
}

struct StepModuleKind {
    const char* name;
    _COSAPI_COSTYPE type;
};

// The match-on-chip modules: the slot table is late, or sent twice.
const StepModuleKind kChipKinds[] = {{"chip", USB_MOC_TR560},
                                     {"data", USB_MOC_DATA_TR560},
                                     {"async_data", USB_MOC_DATA_ADV},
                                     {"data_interrupt", USB_MOC_DATA_INTER_TR560},
                                     {"secure", USB_MOC_SECURE_TR560}};

std::vector<StepRow> chipLateRows() {
    std::vector<StepRow> rows;
    for (const StepModuleKind& kind : kChipKinds) {
        const std::vector<StepRow> late =
            lateRows(std::string(kind.name) + "_list", kind.type, StepCall::List, kStepSlotTable,
                     {StepCall::Version, StepCall::Identity, StepCall::List});
        rows.insert(rows.end(), late.begin(), late.end());
    }
    return rows;
}

// The copy is on the link before the next command (no gap), or comes after it was
// written: the version text's copy then meets the slot table's command, whose answer it
// cannot be.
std::vector<StepRow> chipDoubledRows() {
    std::vector<StepRow> rows;
    for (const StepModuleKind& kind : kChipKinds) {
        rows.push_back({std::string(kind.name) + "_list_copy_waiting",
                        kind.type,
                        StepCall::List,
                        kStepSlotTable,
                        0,
                        {StepCall::Version, StepCall::Identity, StepCall::List}});
        rows.push_back(copyAfterNextWrite(std::string(kind.name) + "_version_copy_after_next_write",
                                          kind.type, StepCall::Version, kStepVersionText,
                                          {StepCall::List, StepCall::Identity, StepCall::Version}));
        // Any answer fits the form of the version text: only the check tells the copy.
        rows.push_back(copyAfterNextWrite(std::string(kind.name) + "_list_copy_read_as_version",
                                          kind.type, StepCall::List, kStepSlotTable,
                                          {StepCall::Version, StepCall::Identity, StepCall::List}));
        // The slot table fits the chip identity's form as well. Its copy comes long after
        // it, so the identity's command goes out first and its own answer waits behind the
        // copy, which the identity read, waiting 2 s, takes first.
        rows.push_back({std::string(kind.name) + "_list_copy_before_chip_id",
                        kind.type,
                        StepCall::List,
                        kStepSlotTable,
                        kCopyBeforeNextAnswerMs,
                        {StepCall::ChipId, StepCall::Identity, StepCall::List}});
    }
    return rows;
}

// The match-on-host module: the version text is late, or sent twice; the identity's
// command cannot be answered by it. Three calls whose answers differ follow in turn.
std::vector<StepRow> hostLateRows() {
    return lateRows("host_version", USB_MOH_TR560, StepCall::Version, kStepVersionText,
                    {StepCall::Identity, StepCall::ChipId, StepCall::Version});
}

// The version text and the chip's identity, whose forms each other's answer fits: only the
// check tells a copy of one read as the other.
std::vector<StepRow> hostDoubledRows() {
    return {
        copyAfterNextWrite("host_chip_id_copy_read_as_version", USB_MOH_TR560, StepCall::ChipId,
                           kStepChipId, {StepCall::Version, StepCall::Identity, StepCall::ChipId}),
        copyAfterNextWrite("host_version_copy_read_as_chip_id", USB_MOH_TR560, StepCall::Version,
                           kStepVersionText,
                           {StepCall::ChipId, StepCall::Identity, StepCall::Version}),
        {"host_version_copy_waiting",
         USB_MOH_TR560,
         StepCall::Version,
         kStepVersionText,
         0,
         {StepCall::Identity, StepCall::ChipId, StepCall::Version}},
        copyAfterNextWrite("host_version_copy_after_next_write", USB_MOH_TR560, StepCall::Version,
                           kStepVersionText,
                           {StepCall::Identity, StepCall::ChipId, StepCall::Version})};
}

INSTANTIATE_TEST_SUITE_P(ChipModules, ModuleLateAnswer, ::testing::ValuesIn(chipLateRows()),
                         stepRowName);
INSTANTIATE_TEST_SUITE_P(HostModule, ModuleLateAnswer, ::testing::ValuesIn(hostLateRows()),
                         stepRowName);
INSTANTIATE_TEST_SUITE_P(ChipModules, ModuleDoubledAnswer, ::testing::ValuesIn(chipDoubledRows()),
                         stepRowName);
INSTANTIATE_TEST_SUITE_P(HostModule, ModuleDoubledAnswer, ::testing::ValuesIn(hostDoubledRows()),
                         stepRowName);

// ---- The USB key, on a line of its own ----

constexpr _DEV_DEVTYPE kStepKeyDeviceType = 0x69;
constexpr uint8_t kStepKeyList = 0xF6;
const std::vector<uint8_t> kStepKeySlots = {3, 7, 42};

// The key lists its fingers (80 F6) and answers any other request reversed.
keyline::Bytes stepKeyAnswer(const keyline::Bytes& request) {
    if (request.size() >= 2 && request[0] == 0x80 && request[1] == kStepKeyList) {
        keyline::Bytes answer = kStepKeySlots;
        answer.insert(answer.end(), {0x90, 0x00});
        return answer;
    }
    return keyline::Bytes(request.rbegin(), request.rend());
}

class KeyStepDevice : public StepDevice {
  public:
    std::string versionText() const override { return ""; }
    std::vector<uint8_t> serialNumber() const override { return {}; }
    std::vector<uint8_t> chipId() const override { return {}; }
    std::vector<unsigned long> slots() const override {
        return std::vector<unsigned long>(kStepKeySlots.begin(), kStepKeySlots.end());
    }
};

class KeyStepTest : public ::testing::TestWithParam<StepRow> {
  protected:
    void SetUp() override {
        route = std::make_unique<cosapitest::RoutedDeviceType>(kStepKeyDeviceType, line);
        connect();
    }
    void TearDown() override {
        close();
        route.reset();
    }
    void connect() {
        _cosDeviceContext ctx = transporttest::timeoutContext(kStepCallLimit);
        ASSERT_EQ(cosapitest::connectByType(GetParam().type, "key", &ctx, &handle), cosret::OK);
        connection = std::make_unique<StepConnection>(device, handle);
    }
    void close() {
        if (handle != nullptr) {
            EXPECT_EQ(COSAPI_DisConnect(handle, &connection->context()), cosret::OK);
            handle = nullptr;
        }
    }

    keyline::KeyLine line{false, stepKeyAnswer};
    KeyStepDevice device;
    std::unique_ptr<cosapitest::RoutedDeviceType> route;
    void* handle = nullptr;
    std::unique_ptr<StepConnection> connection;
};

class KeyLateAnswer : public KeyStepTest {};
class KeyDoubledAnswer : public KeyStepTest {};
class KeyLateAnswerThenReconnect : public KeyStepTest {};
class KeyLostAnswer : public KeyStepTest {};

TEST_P(KeyLateAnswer, LaterCallsFailOrGetTheirOwnAnswers) {
    const StepRow& row = GetParam();
    line.delayAnswer(1, milliseconds(kStepCallLimit + row.milliseconds));
    EXPECT_FALSE(connection->ownAnswer(row.faulted));
    connection->settle(row.later);
}

TEST_P(KeyDoubledAnswer, LaterCallsFailOrGetTheirOwnAnswers) {
    const StepRow& row = GetParam();
    line.doubleAnswer(1, milliseconds(row.milliseconds));
    EXPECT_TRUE(connection->ownAnswer(row.faulted));
    connection->settle(row.later);
}

// The close reads away for 1 s at most; the answer comes while the new connection to the
// key makes its calls.
TEST_P(KeyLateAnswerThenReconnect, TheNewConnectionsCallsFailOrGetTheirOwnAnswers) {
    const StepRow& row = GetParam();
    line.delayAnswer(1, milliseconds(kStepCallLimit + row.milliseconds));
    EXPECT_FALSE(connection->ownAnswer(row.faulted));
    close();
    connect();
    connection->settle(row.later);
}

// An answer that never comes counts as lost 5 s after its command gave up, and the calls
// go on: each failing call waits 1 s at most, so the last ten of 20 have their own
// answers.
TEST_P(KeyLostAnswer, TheKeyIsInStepAgainWithoutAReconnect) {
    constexpr unsigned kCalls = 20;
    constexpr unsigned kSettled = 10;
    const StepRow& row = GetParam();
    line.loseAnswer(1);
    EXPECT_FALSE(connection->ownAnswer(row.faulted));
    for (unsigned k = 0; k < kCalls; ++k) {
        SCOPED_TRACE(testing::Message() << "later call " << k);
        const bool own = connection->ownAnswer(row.later[k % row.later.size()]);
        if (k + kSettled >= kCalls) {
            EXPECT_TRUE(own);
        }
    }
}

std::vector<StepRow> keyLateRows() {
    return lateRows("key_list", USB_ADV_SKF_KEY, StepCall::List, kStepKeyList,
                    {StepCall::Echo, StepCall::List});
}

// A row of the key whose list (80 F6) meets the fault.
StepRow keyListRow(const std::string& name, unsigned milliseconds,
                   const std::vector<StepCall>& later) {
    return {name, USB_ADV_SKF_KEY, StepCall::List, kStepKeyList, milliseconds, later};
}

// The new connection's calls are all raw commands, each answered in its own way: whatever
// answer one of them takes for its own is seen.
std::vector<StepRow> keyReconnectRows() {
    std::vector<StepRow> rows;
    for (unsigned late : {2500, 4000}) {
        rows.push_back(keyListRow("key_list_late_" + std::to_string(late) + "_then_reconnect", late,
                                  {StepCall::Echo}));
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Key, KeyLateAnswer, ::testing::ValuesIn(keyLateRows()), stepRowName);
// Only a copy already on the line before the next command: the key's answers carry
// nothing that tells them apart, and it has no check.
INSTANTIATE_TEST_SUITE_P(Key, KeyDoubledAnswer,
                         ::testing::Values(keyListRow("key_list_copy_waiting", 0,
                                                      {StepCall::Echo, StepCall::List})),
                         stepRowName);
INSTANTIATE_TEST_SUITE_P(Key, KeyLateAnswerThenReconnect, ::testing::ValuesIn(keyReconnectRows()),
                         stepRowName);
INSTANTIATE_TEST_SUITE_P(Key, KeyLostAnswer,
                         ::testing::Values(keyListRow("key_list_lost", 0,
                                                      {StepCall::Echo, StepCall::List})),
                         stepRowName);

}  // namespace
