/*
 * Checks how the tools find, offer and open devices. One group plugs emulated modules into a bus
 * and compares prompts, results and command counts; another registers a device type whose
 * enumeration answers from a script, which makes retries and connection settings observable.
 * Script and callbacks meet in one global pointer, set up and cleared by the fixture. The last
 * tests need no device and cover preset contexts and the classification of COS types.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/unit/cosapi/CosapiTestSupport.h"
#include "tests/unit/tools/ToolsTestSupport.h"
#include "tools/common/TestUtil.h"

namespace {

using namespace trftools;
using cosapitest::BusTest;
using toolstest::transcript;

// Emulated modules on the bus, selected and opened through the tools' helpers.
class ToolsSelection : public BusTest {
  protected:
    // Looks up the nth device of a type in enumeration order, so modules must be plugged first.
    // One module can appear under several types with the same name. Too few matches give an empty
    // string.
    std::string nameOf(_COSAPI_COSTYPE type, size_t nth = 0) {
        std::vector<std::string> names;
        for (const _COSAPI_ENUM_ELEMENT& element : cosapitest::enumerate()) {
            if (element.nCOSType == type) {
                names.push_back(element.szDevName);
            }
        }
        return nth < names.size() ? names[nth] : std::string();
    }
};

TEST_F(ToolsSelection, ASingleCandidateIsTakenWithoutAsking) {
    plug(emu::kCommon80Module);
    const std::string name = nameOf(USB_MOH_TR560);
    const _COSAPI_COSTYPE types[] = {USB_MOH_TR560};
    _COSAPI_ENUM_ELEMENT element{};
    COSAPI_RET ret = 1;
    // With one candidate the helper prints the 0 after the prompt itself; the empty input shows
    // that nothing is read.
    EXPECT_EQ(transcript("", [&] { ret = enumDeviceEx(&element, types, 1); }),
              "Device[0]: name: " + name + ", type: USB_MOH_TR560\n" +
                  "Please input selected device: 0\n" + "Selected device[0]: " + name +
                  ", type: USB_MOH_TR560\n");
    EXPECT_EQ(ret, 0u);
    EXPECT_EQ(element.nCOSType, USB_MOH_TR560);
    EXPECT_EQ(element.szDevName, name);
}

TEST_F(ToolsSelection, ACandidateListedTwiceIsOfferedOnce) {
    plug(emu::kCommon80Module);
    const std::string name = nameOf(USB_MOH_TR560);
    // The repeated type yields one line. The offers follow the enumeration, not this list, so
    // USB_MOC_TR560 comes first and answer 1 means USB_MOH_TR560.
    const _COSAPI_COSTYPE types[] = {USB_MOH_TR560, USB_MOC_TR560, USB_MOH_TR560};
    _COSAPI_ENUM_ELEMENT element{};
    EXPECT_EQ(transcript("1\n", [&] { EXPECT_EQ(enumDeviceEx(&element, types, 3), 0u); }),
              "Device[0]: name: " + name + ", type: USB_MOC_TR560\n" + "Device[1]: name: " + name +
                  ", type: USB_MOH_TR560\n" + "Please input selected device: " +
                  "Selected device[1]: " + name + ", type: USB_MOH_TR560\n");
    EXPECT_EQ(element.nCOSType, USB_MOH_TR560);
}

TEST_F(ToolsSelection, SeveralCandidatesAskUntilTheIndexIsInRange) {
    plug(emu::kCommon80Module);
    plug(emu::kCommon80Module);
    const std::string second = nameOf(USB_MOH_TR560, 1);
    // Stops here if the second module was not enumerated, since the final comparison would then
    // have no real name to check against.
    ASSERT_FALSE(second.empty());
    const _COSAPI_COSTYPE types[] = {USB_MOH_TR560};
    _COSAPI_ENUM_ELEMENT element{};
    // Each line is one answer, refused once with what was wrong and the range.
    const std::string out =
        transcript("5\n-1\nx\nabc\n1\n", [&] { EXPECT_EQ(enumDeviceEx(&element, types, 1), 0u); });
    const std::string ask = "Please input selected device: ";
    // Five lines give five prompts: 5 and -1 are out of range, x and abc are not numbers, and 1 is
    // accepted.
    EXPECT_EQ(toolstest::occurrences(out, ask), 5u) << out;
    EXPECT_EQ(toolstest::occurrences(out, ask + "Out of range: enter a number from 0 to 1\n"), 2u)
        << out;
    EXPECT_EQ(toolstest::occurrences(out, ask + "Not a number: enter a number from 0 to 1\n"), 2u)
        << out;
    EXPECT_EQ(element.szDevName, second);
}

TEST_F(ToolsSelection, SelectionEndsWhenInputEnds) {
    plug(emu::kCommon80Module);
    plug(emu::kCommon80Module);
    const _COSAPI_COSTYPE types[] = {USB_MOH_TR560};
    _COSAPI_ENUM_ELEMENT element{};
    // After the refused 7 there is nothing left to read, so the selection gives up instead of
    // asking forever.
    transcript("7\n", [&] { EXPECT_EQ(enumDeviceEx(&element, types, 1), kInputEnded); });
    void* handle = nullptr;
    // Two candidates and no input at all: the open fails at the question and leaves the handle
    // null.
    transcript("", [&] { EXPECT_EQ(openDevice(&handle, USB_MOH_TR560), kInputEnded); });
    EXPECT_EQ(handle, nullptr);
}

TEST_F(ToolsSelection, OpeningSetsAFreshChannelKeyOnlyWhenAsked) {
    emu::ModuleEmulator& module = plug(emu::kCommon80Module);
    const _COSAPI_COSTYPE types[] = {USB_MOC_TR560};
    const uint8_t setKey = 0xB5;
    for (const bool withKey : {false, true}) {
        // The emulator's counter keeps running across both rounds, so only the difference belongs
        // to this open.
        const uint32_t before = module.core().commandCount(setKey);
        void* handle = nullptr;
        // An ASSERT inside the lambda leaves only the lambda, so the handle is checked again
        // outside before it is used.
        transcript("", [&] { ASSERT_EQ(openDeviceEx(&handle, types, 1, withKey), 0u); });
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(module.core().commandCount(setKey) - before, withKey ? 1u : 0u);
        _COSAPI_DevInfo info{};
        EXPECT_EQ(COSAPI_GetDeviceInfo(handle, nullptr, devinfo::COS_TYPE, &info), 0u);
        EXPECT_EQ(info.bCOSType, USB_MOC_TR560);
        // Closing here lets the second round open the same module.
        EXPECT_EQ(COSAPI_DisConnect(handle, nullptr), 0u);
    }
}

TEST_F(ToolsSelection, OpenDeviceOffersOneCOSTypeAndSetsTheKey) {
    emu::ModuleEmulator& module = plug(emu::kCommon80Module);
    const std::string name = nameOf(USB_MOC_TR560);
    void* handle = nullptr;
    // openDevice words its lines differently from enumDeviceEx and leaves the type out of the last
    // one.
    EXPECT_EQ(transcript("", [&] { EXPECT_EQ(openDevice(&handle, USB_MOC_TR560), 0u); }),
              "Device[0]: " + name + ", COSType: USB_MOC_TR560\n" +
                  "Please input selected device: 0\n" + "Selected device[0]: " + name + "\n");
    ASSERT_NE(handle, nullptr);
    // The key is set without being asked for; the module is new in this test, so the total must be
    // exactly one.
    EXPECT_EQ(module.core().commandCount(0xB5), 1u);
    EXPECT_EQ(COSAPI_DisConnect(handle, nullptr), 0u);
    // A module is plugged, but it does not offer this type, so there is nothing to select.
    EXPECT_EQ(openDevice(&handle, USB_MOH_TR387C), cosret::ENUM_FAIL);
    EXPECT_EQ(openDevice(nullptr, USB_MOC_TR560), cosret::ARGUMENTBAD);
}

struct FeatureCase {
    _COSAPI_COSTYPE type;
    _FPFeatures expected;
};

TEST_F(ToolsSelection, FingerprintFeaturesFollowTheCOSType) {
    plug(emu::kCommon80Module);
    // USB_MOC_DATA_ADV has the same features as USB_MOC_TR560, not those of the other two DATA
    // types.
    const FeatureCase cases[] = {
        {USB_MOC_TR560, {1, 0, 1, 1, 0}},
        {USB_MOC_DATA_TR560, {1, 1, 1, 1, 0}},
        {USB_MOC_DATA_INTER_TR560, {1, 1, 1, 1, 0}},
        {USB_MOC_DATA_ADV, {1, 0, 1, 1, 0}},
        {USB_WBF_TR560_LOADER, {0, 0, 0, 1, 0}},
    };
    for (const FeatureCase& c : cases) {
        // The single plugged module enumerates under all these types, so each round connects to it
        // as a different one.
        const _COSAPI_ENUM_ELEMENT element = cosapitest::elementOf(cosapitest::enumerate(), c.type);
        void* handle = nullptr;
        ASSERT_EQ(COSAPI_Connect(&element, nullptr, &handle), 0u) << c.type;
        // Filled with 9 so that a field the call leaves unset is noticed, including those expected
        // to be 0.
        _FPFeatures features{9, 9, 9, 9, 9};
        EXPECT_EQ(getFPFeature(handle, nullptr, &features), 0u);
        EXPECT_EQ(memcmp(&features, &c.expected, sizeof(features)), 0) << c.type;
        EXPECT_EQ(getFPFeature(handle, nullptr, nullptr), cosret::ARGUMENTBAD);
        EXPECT_EQ(COSAPI_DisConnect(handle, nullptr), 0u);
    }
    _FPFeatures features{};
    EXPECT_EQ(getFPFeature(nullptr, nullptr, &features), cosret::ARGUMENTBAD);
}

// A device type of the I/O layer whose enumeration answers from a script.
struct Script {
    std::vector<std::vector<std::string>> answers;  // one per call, the last repeated
    size_t calls = 0;
    bool connectAsked = false;
    _cosDeviceContext context{};
};

// The callbacks below are plain functions and cannot carry a reference to the fixture, so they
// reach the script through this pointer.
Script* g_script = nullptr;

DEVIO_RET scriptedEnum(void*, char* names, size_t* namesLength, size_t* count) {
    // Calls beyond the script repeat its last answer. The list must hold at least one entry, even
    // if that is an empty one, because size() - 1 would wrap at zero.
    const auto& answer = g_script->answers[std::min(g_script->calls, g_script->answers.size() - 1)];
    ++g_script->calls;
    size_t used = 0;
    for (const std::string& name : answer) {
        // Names are stored back to back, each with its terminator: "serial-a" and "serial-b" take
        // 9 bytes each, so the reported length is 18.
        memcpy(names + used, name.c_str(), name.size() + 1);
        used += name.size() + 1;
    }
    *namesLength = used;
    *count = answer.size();
    return devio::OK;
}

// Notes the connection context and refuses, so nothing stays open.
DEVIO_RET scriptedConnect(const char*, void* context, void**) {
    g_script->connectAsked = true;
    // Copied rather than pointed to, because the caller's context need not outlive the call.
    g_script->context = *static_cast<const _cosDeviceContext*>(context);
    return devio::CONNECT_FAIL;
}

constexpr _DEV_DEVTYPE kSerialDevType = 0x14;  // lists SERIAL_AUTO_FPMODULE first
constexpr _DEV_DEVTYPE kHidDevType = 0x23;     // lists HID_NOVAQ7 first

class ScriptedSelection : public BusTest {
  protected:
    void SetUp() override {
        BusTest::SetUp();
        // Set before registration, so the callbacks have a script as soon as they can be reached.
        g_script = &script;
        const DevFuncList list = {scriptedEnum, scriptedConnect, nullptr, nullptr, nullptr};
        ASSERT_EQ(DeviceIo_AddUserDeviceType(kSerialDevType, &list), devio::OK);
    }
    void TearDown() override {
        // A test may have swapped the serial type for the HID one, so both are removed; the
        // results are ignored since one of them is not registered.
        DeviceIo_DeleteUserDeviceType(kSerialDevType);
        DeviceIo_DeleteUserDeviceType(kHidDevType);
        // Cleared only after the types are gone, when no enumeration can reach the callbacks any
        // more.
        g_script = nullptr;
        BusTest::TearDown();
    }
    Script script;
    _COSAPI_ENUM_ELEMENT element{};
};

const _COSAPI_COSTYPE kSerialTypes[] = {SERIAL_AUTO_FPMODULE};

TEST_F(ScriptedSelection, TheCountIsAskedAgainWhileNothingIsAttached) {
    script.answers = {{}, {}, {}, {"serial-0"}};
    transcript("", [&] { EXPECT_EQ(enumDeviceEx(&element, kSerialTypes, 1), 0u); });
    // Three empty counts, a fourth that finds one device, and a fifth call that fetches the list.
    EXPECT_EQ(script.calls, 5u);
    EXPECT_STREQ(element.szDevName, "serial-0");
    EXPECT_EQ(element.nCOSType, SERIAL_AUTO_FPMODULE);
}

TEST_F(ScriptedSelection, FourEmptyCountsEndTheSelection) {
    script.answers = {{}};
    EXPECT_EQ(
        transcript("",
                   [&] { EXPECT_EQ(enumDeviceEx(&element, kSerialTypes, 1), cosret::ENUM_FAIL); }),
        "");
    // An empty count is never followed by a list request, so four tries make four calls.
    EXPECT_EQ(script.calls, 4u);
}

TEST_F(ScriptedSelection, WithoutAListedModuleTheEnumerationIsTriedFourTimes) {
    script.answers = {{"serial-0"}};
    const _COSAPI_COSTYPE types[] = {USB_MOH_TR560};
    EXPECT_EQ(
        transcript("", [&] { EXPECT_EQ(enumDeviceEx(&element, types, 1), cosret::ENUM_FAIL); }),
        "");
    // Each attempt takes two calls, one for the count and one for the list, and four attempts make
    // 8. The device found is a serial one, while only a USB type is wanted.
    EXPECT_EQ(script.calls, 8u);
}

TEST_F(ScriptedSelection, ALaterAttemptFindsAModuleThatAppears) {
    // The first four answers serve two complete attempts. The third attempt counts with the fifth
    // answer and lists with its repetition, which makes six calls.
    script.answers = {{"other"}, {"other"}, {"other"}, {"other"}, {"serial-1"}};
    const std::vector<std::string> names = {"serial-1"};
    transcript("", [&] { EXPECT_EQ(enumDeviceEx3(&element, kSerialTypes, 1, names), 0u); });
    EXPECT_EQ(script.calls, 6u);
    EXPECT_STREQ(element.szDevName, "serial-1");
}

TEST_F(ScriptedSelection, TheNameFilterAdmitsOnlyNamedDevices) {
    script.answers = {{"serial-a", "serial-b", "serial-c"}};
    // Names must match in full, so "serial" admits nothing. The offers keep the enumeration order,
    // making serial-b number 0 and serial-c number 1, although serial-c is named first.
    const std::vector<std::string> names = {"serial-c", "serial-b", "serial"};
    const std::string out =
        transcript("1\n", [&] { EXPECT_EQ(enumDeviceEx3(&element, kSerialTypes, 1, names), 0u); });
    EXPECT_EQ(out.find("serial-a"), std::string::npos) << out;
    EXPECT_STREQ(element.szDevName, "serial-c");
}

TEST_F(ScriptedSelection, ASerialModuleIsConnectedAt57600Baud) {
    script.answers = {{"serial-0"}};
    void* handle = nullptr;
    // The scripted connect always refuses, so failure is the expected result; what matters is the
    // context it recorded. No channel key can be set without a connection.
    transcript(
        "", [&] { EXPECT_EQ(openDeviceEx(&handle, kSerialTypes, 1, true), cosret::CONNECT_FAIL); });
    EXPECT_EQ(handle, nullptr);
    ASSERT_TRUE(script.connectAsked);
    const _cosDeviceContext& c = script.context;
    EXPECT_EQ(c.baudRate, 57600u);
    EXPECT_EQ(c.timeoutEnabled, 1);
    EXPECT_EQ(c.timeout, 80u);
    EXPECT_EQ(std::vector<uint8_t>(c.serialParameters, c.serialParameters + 4),
              (std::vector<uint8_t>{0, 3, 0, 0}));
    EXPECT_EQ(c.operation, 0u);
    EXPECT_EQ(c.operationArgument, nullptr);
}

TEST_F(ScriptedSelection, OtherModulesAreConnectedWithAZeroContext) {
    const DevFuncList list = {scriptedEnum, scriptedConnect, nullptr, nullptr, nullptr};
    // The serial type from SetUp is removed first, so hid-0 is the only scripted device.
    ASSERT_EQ(DeviceIo_DeleteUserDeviceType(kSerialDevType), devio::OK);
    ASSERT_EQ(DeviceIo_AddUserDeviceType(kHidDevType, &list), devio::OK);
    script.answers = {{"hid-0"}};
    const _COSAPI_COSTYPE types[] = {HID_NOVAQ7};
    void* handle = nullptr;
    transcript("", [&] { EXPECT_EQ(openDeviceEx(&handle, types, 1, true), cosret::CONNECT_FAIL); });
    ASSERT_TRUE(script.connectAsked);
    const _cosDeviceContext& c = script.context;
    // The serial settings must not leak into other device types: every field checked here stays
    // zero.
    EXPECT_EQ(c.baudRate, 0u);
    EXPECT_EQ(c.timeoutEnabled, 0);
    EXPECT_EQ(c.timeout, 0u);
    EXPECT_EQ(std::vector<uint8_t>(c.serialParameters, c.serialParameters + 4),
              (std::vector<uint8_t>(4, 0)));
}

TEST_F(ScriptedSelection, ASerialDeviceOpenedDirectlyTakesTheGivenBaudRate) {
    _COSAPI_ENUM_ELEMENT serial{};
    // The element is filled by hand and the script has no answers, so this path must connect
    // without enumerating.
    serial.nCOSType = SERIAL_AUTO_FPMODULE;
    strcpy(serial.szDevName, "serial-0");
    _cosDeviceContext given{};
    // Marks a field the helper has no reason to change, to show that the caller's context is
    // passed on rather than replaced.
    given.reserved2 = 7;
    void* handle = nullptr;
    EXPECT_EQ(openSerialDevice(&serial, &given, &handle, 9600), cosret::CONNECT_FAIL);
    const _cosDeviceContext& c = script.context;
    // The rate comes from the argument; the given context had 0.
    EXPECT_EQ(c.baudRate, 9600u);
    EXPECT_EQ(c.timeoutEnabled, 1);
    EXPECT_EQ(c.timeout, 80u);
    EXPECT_EQ(c.serialParameters[1], 3);
    EXPECT_EQ(c.reserved2, 7);
    EXPECT_EQ(openSerialDevice(&serial, nullptr, nullptr, 9600), cosret::ARGUMENTBAD);
}

TEST(ToolsContexts, PresetContexts) {
    _cosDeviceContext context{};
    // A leftover value that shows whether a preset clears the whole structure.
    context.reserved3 = 5;
    ASSERT_EQ(common_init_dev_context(&context), 0u);
    EXPECT_EQ(context.baudRate, 57600u);
    EXPECT_EQ(context.reserved3, 0);
    EXPECT_EQ(context.timeoutEnabled, 1);
    EXPECT_EQ(context.timeout, 80u);
    EXPECT_EQ(context.serialParameters[1], 3);
    // serial_init_dev_context sets the serial parameters but leaves reserved3 alone, whereas
    // common_init_dev_context cleared it.
    context.reserved3 = 5;
    context.serialParameters[0] = 9;
    ASSERT_EQ(serial_init_dev_context(&context), 0u);
    EXPECT_EQ(context.baudRate, 115200u);
    EXPECT_EQ(context.serialParameters[0], 0);
    EXPECT_EQ(context.reserved3, 5);
    EXPECT_EQ(common_init_dev_context(nullptr), cosret::ARGUMENTBAD);
    EXPECT_EQ(serial_init_dev_context(nullptr), cosret::ARGUMENTBAD);
}

// Counts the type values below 0x200 that a predicate accepts. The predicates return a status in
// which success is zero, so the result is compared with OK instead of being used as a truth value.
size_t membersOf(COSAPI_RET (*predicate)(_COSAPI_COSTYPE)) {
    size_t members = 0;
    for (uint32_t type = 0; type < 0x200; ++type) {
        members += predicate(static_cast<_COSAPI_COSTYPE>(type)) == cosret::OK ? 1 : 0;
    }
    return members;
}

TEST(ToolsCOSTypes, PredicateSets) {
    // The totals fix the size of each set, so adding a type to a predicate, or removing one, means
    // updating its number here.
    EXPECT_EQ(membersOf(isSerialCOSType), 14u);
    EXPECT_EQ(membersOf(isFPModuleCOSType), 79u);
    EXPECT_EQ(membersOf(supportStandardFPCmd), 83u);
    EXPECT_EQ(membersOf(isSupportCryptCommunicate), 78u);
    EXPECT_EQ(isSerialCOSType(SERIAL_FPMODULE2_LOADER), 0u);
    EXPECT_EQ(isSerialCOSType(USB_MOH_TR560), cosret::IN_DATA_INVALID);
    EXPECT_EQ(isFPModuleCOSType(USB_MOC_SECURE_TR560), 0u);
    EXPECT_EQ(isFPModuleCOSType(USB_MOH_TR560), cosret::IN_DATA_INVALID);
    // The sets overlap only partly: USB_MOH_TR560 takes the standard commands without counting as
    // a fingerprint module, and USB_MOS_KELMAR supports encrypted communication but not the
    // standard commands.
    EXPECT_EQ(supportStandardFPCmd(USB_MOH_TR560), 0u);
    EXPECT_EQ(supportStandardFPCmd(USB_MOS_KELMAR), cosret::NOT_SUPPORTED);
    EXPECT_EQ(isSupportCryptCommunicate(USB_MOS_KELMAR), 0u);
    EXPECT_EQ(isSupportCryptCommunicate(USB_WBF_TR560_LOADER), cosret::NOT_SUPPORTED);
    // Unlike the other predicates, this one returns 1 for yes and 0 for no.
    EXPECT_EQ(isCCIDDev(CCID_COMMON), 1);
    EXPECT_EQ(isCCIDDev(USB_WBF), 0);
}

TEST(ToolsCOSTypes, EqualTypes) {
    struct Case {
        uint32_t a;
        uint32_t b;
        bool core;
        bool either;
    };
    // isCOSTypeEqualCore depends on the argument order for some pairs: 57 with 58 matches, 58 with
    // 57 does not. isCOSTypeEqual accepts both orders. The pair 52 and 20 matches either way in
    // both.
    const Case cases[] = {
        {173, 173, true, true}, {57, 58, true, true},   {58, 57, false, true},
        {52, 20, true, true},   {20, 52, true, true},   {7, 41, true, true},
        {41, 7, false, true},   {36, 37, true, true},   {45, 51, true, true},
        {36, 48, false, false}, {37, 45, false, false}, {172, 173, false, false},
    };
    for (const Case& c : cases) {
        const auto a = static_cast<_COSAPI_COSTYPE>(c.a);
        const auto b = static_cast<_COSAPI_COSTYPE>(c.b);
        // The core check returns a status, with 0 for equal, while the check below returns a plain
        // truth value.
        EXPECT_EQ(isCOSTypeEqualCore(a, b), c.core ? 0u : cosret::UNKOWN) << c.a << " " << c.b;
        EXPECT_EQ(isCOSTypeEqual(a, b), c.either) << c.a << " " << c.b;
    }
}

}  // namespace
