// The single-operation module tests against emulated modules: choosing and reopening a
// module, deleting, comparing, polling and storing images.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "emulator/module/FingerprintFamily.h"
#include "tests/unit/cosapi/CosapiTestSupport.h"
#include "tests/unit/tools/ToolsTestSupport.h"
#include "tools/common/Bmp.h"
#include "tools/common/TestFPModuleKey.h"
#include "tools/common/TestUtil.h"

namespace {

using namespace trftools;
using cosapitest::BusTest;
using toolstest::occurrences;
using toolstest::transcript;

// USB module elements the USB kind offers, in enumeration order.
std::vector<_COSAPI_ENUM_ELEMENT> usbCandidates() {
    // Both predicates return a status, not a bool, hence the comparison with OK: an element stays
    // when it is not serial and is a fingerprint module. Filtering keeps the enumeration order,
    // because the tests use a position in this list as the index that openFpModule remembers in
    // g_fpTestCtx.
    std::vector<_COSAPI_ENUM_ELEMENT> kept;
    for (const _COSAPI_ENUM_ELEMENT& element : cosapitest::enumerate()) {
        if (isSerialCOSType(element.nCOSType) != cosret::OK &&
            isFPModuleCOSType(element.nCOSType) == cosret::OK) {
            kept.push_back(element);
        }
    }
    return kept;
}

// g_fpTestCtx outlives a single test: it holds the index of the module chosen last, and -1 means
// none is chosen. It is reset before and after each case, so that no case opens a module by
// another's choice and a dialogue appears exactly where a case expects one.
class KeyTests : public BusTest {
  protected:
    void SetUp() override {
        BusTest::SetUp();
        g_fpTestCtx = -1;
    }
    void TearDown() override {
        g_fpTestCtx = -1;
        BusTest::TearDown();
    }

    // Plugs one module and remembers its match-on-chip element, so no dialogue asks.
    emu::ModuleEmulator& plugChosen(_COSAPI_COSTYPE type = USB_MOC_DATA_ADV) {
        emu::ModuleEmulator& module = plug(emu::kCommon80Module);
        // The index has to be taken after plugging, since it counts through the list as it stands
        // with this module on the bus. If several elements had the type, the last would win; if
        // none has it, the index stays -1 and the expectation below fails.
        const std::vector<_COSAPI_ENUM_ELEMENT> kept = usbCandidates();
        for (size_t i = 0; i < kept.size(); ++i) {
            if (kept[i].nCOSType == type) {
                g_fpTestCtx = static_cast<int64_t>(i);
            }
        }
        EXPECT_GE(g_fpTestCtx, 0);
        return module;
    }

    // Sums the counters of two commands, so a case need not know which of them a delete used. The
    // counters run on for the life of the module: compare with a value taken beforehand.
    uint32_t deletes(emu::ModuleEmulator& module) {
        return module.commandCount(0x0C) + module.commandCount(0x0D);
    }
};

TEST_F(KeyTests, TheChosenModuleIsReopenedWithoutAsking) {
    plug(emu::kCommon80Module);
    const std::vector<_COSAPI_ENUM_ELEMENT> kept = usbCandidates();
    ASSERT_GE(kept.size(), 2u);
    const std::string chosen = std::string("Selected device[1]: ") + kept[1].szDevName;
    void* handle = nullptr;
    _COSAPI_COSTYPE type{};
    // The answer 9 is refused and 1 is taken, which is why the prompt is expected twice. The
    // accepted index is then remembered for the opens that follow.
    const std::string first = transcript("9\n1\n", [&] {
        EXPECT_EQ(openFpModule(FPMODULE_USB, &handle, &type, 1, 0, nullptr), 0u);
    });
    EXPECT_EQ(occurrences(first, "Please input selected device: "), 2u) << first;
    EXPECT_NE(first.find(chosen + "\n"), std::string::npos) << first;
    EXPECT_EQ(type, kept[1].nCOSType);
    EXPECT_EQ(g_fpTestCtx, 1);
    ASSERT_EQ(COSAPI_DisConnect(handle, nullptr), 0u);

    // With no input to read, the open must manage on the remembered index alone. Comparing the
    // whole output, rather than searching it, also shows that neither the list nor a prompt was
    // printed.
    const std::string again = transcript(
        "", [&] { EXPECT_EQ(openFpModule(FPMODULE_USB, &handle, &type, 1, 0, nullptr), 0u); });
    EXPECT_EQ(again, chosen + ", cosType: " + getCOSTypeString(kept[1].nCOSType) + "\n");
    EXPECT_EQ(type, kept[1].nCOSType);
    ASSERT_EQ(COSAPI_DisConnect(handle, nullptr), 0u);

    // The Chinese dialogue takes the remembered module silently.
    EXPECT_EQ(
        transcript(
            "", [&] { EXPECT_EQ(openFpModule(FPMODULE_USB, &handle, &type, 1, 1, nullptr), 0u); }),
        "");
    ASSERT_EQ(COSAPI_DisConnect(handle, nullptr), 0u);
}

TEST_F(KeyTests, ARememberedIndexPastTheListIsForgotten) {
    plug(emu::kCommon80Module);
    // An index far past the few elements one module offers. The open falls back to the list and
    // the question, and the answer 0 replaces the stale 500.
    g_fpTestCtx = 500;
    void* handle = nullptr;
    const std::string out = transcript(
        "0\n", [&] { EXPECT_EQ(openFpModule(FPMODULE_USB, &handle, nullptr, 1, 0, nullptr), 0u); });
    EXPECT_NE(out.find("Device[0]: "), std::string::npos) << out;
    EXPECT_EQ(g_fpTestCtx, 0);
    ASSERT_EQ(COSAPI_DisConnect(handle, nullptr), 0u);
}

TEST_F(KeyTests, OpeningFailuresAndTheKindTable) {
    void* handle = nullptr;
    EXPECT_EQ(openFpModule(FPMODULE_USB, nullptr, nullptr, 0, 0, nullptr), cosret::ARGUMENTBAD);
    // This must run before the plug below: an empty bus is what makes the enumeration fail. The
    // null handle pointer above is refused as a bad argument instead.
    EXPECT_EQ(openFpModule(FPMODULE_USB, &handle, nullptr, 0, 0, nullptr), cosret::ENUM_FAIL);
    plug(emu::kCommon80Module);
    EXPECT_EQ(openFpModule(FPMODULE_SERIAL_AUTO, &handle, nullptr, 0, 0, nullptr),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(openFpModule(FPMODULE_USB, &handle, nullptr, 0, 0, "usb-name"),
              cosret::NOT_SUPPORTED);
    // None of the failed opens may have written a handle, so there is nothing to disconnect here.
    EXPECT_EQ(handle, nullptr);

    struct Case {
        _FPMODULE_TYPE kind;
        bool serial;
        COSAPI_RET typeStatus;
        _COSAPI_COSTYPE type;
    };
    const Case cases[] = {
        {FPMODULE_USB, false, cosret::NOT_SUPPORTED, _COSAPI_COSTYPE{}},
        {FPMODULE_SERIAL, true, 0, SERIAL_FPMODULE},
        {FPMODULE_SERIAL_AUTO, true, 0, SERIAL_AUTO_FPMODULE},
        {FPMODULE_SERIAL_LOADER, true, 0, SERIAL_FPMODULE_LOADER},
        {FPMODULE_G742, true, 0, SERIAL_AUTO_FPMODULE},
        {FPMODULE_G742_LOADER_9600, true, 0, SERIAL_G742_LOADER},
        {FPMODULE_G742_LOADER_UPDATE, true, 0, SERIAL_G742_LOADER},
        {FPMODULE_NOVAQ7, false, cosret::NOT_SUPPORTED, _COSAPI_COSTYPE{}},
        {FPMODULE_DOWNLOAD, false, cosret::NOT_SUPPORTED, _COSAPI_COSTYPE{}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isSerialModuleType(c.kind) == cosret::OK, c.serial) << c.kind;
        // Cleared for each row, so that a kind without a serial type must leave it at zero, and a
        // value from the row before cannot pass for a result.
        _COSAPI_COSTYPE type{};
        EXPECT_EQ(serialModuleType2COSType(c.kind, &type), c.typeStatus) << c.kind;
        EXPECT_EQ(type, c.type) << c.kind;
    }
    EXPECT_EQ(getSerialModuleBaudrate(FPMODULE_G742_LOADER_9600), 9600u);
    EXPECT_EQ(getSerialModuleBaudrate(FPMODULE_G742), 115200u);
    // The two kinds above have a fixed rate and ask nothing. This one reads the dialogue, and the
    // second line given is the rate it returns.
    uint32_t asked = 0;
    transcript("5\n57600\n", [&] { asked = getSerialModuleBaudrate(FPMODULE_SERIAL); });
    EXPECT_EQ(asked, 57600u);

    // The conversion rewrites the element in place. The second call starts from the type the first
    // one left and replaces it, whatever it was.
    _COSAPI_ENUM_ELEMENT element{};
    element.nCOSType = HID_NOVAQ7;
    EXPECT_EQ(convertCOSTypeByModuleType(FPMODULE_NOVAQ7, &element), 0u);
    EXPECT_EQ(element.nCOSType, USB_MOH_NOVAQ7);
    EXPECT_EQ(convertCOSTypeByModuleType(FPMODULE_G742, &element), 0u);
    EXPECT_EQ(element.nCOSType, SERIAL_AUTO_FPMODULE);
    EXPECT_EQ(convertCOSTypeByModuleType(FPMODULE_USB, nullptr), cosret::ARGUMENTBAD);
}

TEST_F(KeyTests, DeleteAllOnAnEmptyModule) {
    emu::ModuleEmulator& module = plugChosen();
    // The two functions, whose names differ only in case, treat an empty module differently: the
    // first sends no delete command, the second sends one all the same.
    const uint32_t before = deletes(module);
    transcript("", [&] { EXPECT_EQ(test_key_delete_all_fp(FPMODULE_USB), 0u); });
    EXPECT_EQ(deletes(module), before);
    transcript("", [&] { EXPECT_EQ(test_key_delete_all_FP(FPMODULE_USB), 0u); });
    EXPECT_EQ(deletes(module), before + 1);

    module.fingers().store(3, "A");
    module.fingers().store(7, "B");
    const std::string out =
        transcript("", [&] { EXPECT_EQ(test_key_delete_all_fp(FPMODULE_USB), 0u); });
    // Fingers are listed by position, not by slot: slot 3 is finger 0 and slot 7 is finger 1.
    EXPECT_NE(out.find("Finger 1: "), std::string::npos) << out;
    EXPECT_TRUE(module.fingers().slots().empty());
}

TEST_F(KeyTests, DeleteOneAsksUntilTheIndexIsInRange) {
    emu::ModuleEmulator& module = plugChosen();
    module.fingers().store(3, "A");
    module.fingers().store(7, "B");
    // With two fingers stored, 2 and -1 both fall outside 0 to 1 and bring one complaint each. The
    // third answer, 1, is a position and removes slot 7, so slot 3 remains.
    const std::string out =
        transcript("2\n-1\n1\n", [&] { EXPECT_EQ(test_key_delete_fp(FPMODULE_USB), 0u); });
    EXPECT_NE(out.find("Please input deleted index (0 - 1): "), std::string::npos) << out;
    EXPECT_EQ(occurrences(out, "Input invalid, please input between (0 - 1): "), 2u) << out;
    EXPECT_EQ(module.fingers().slots().size(), 1u);
    EXPECT_EQ(module.fingers().slots().count(3), 1u);
    // A finger is still stored, so the question is reached; the end of the input must end the loop
    // with a status instead of asking forever.
    transcript("", [&] { EXPECT_EQ(test_key_delete_fp(FPMODULE_USB), kInputEnded); });
}

TEST_F(KeyTests, CompareNeedsTwoRecords) {
    emu::ModuleEmulator& module = plugChosen();
    module.fingers().store(3, "A");
    // Answers are supplied but not needed: the count is checked before any record index comes up,
    // as the missing "Record Index" shows.
    const std::string out = transcript("0\n1\n", [&] {
        EXPECT_EQ(test_key_compare_records(FPMODULE_USB), cosret::IN_DATA_INVALID);
    });
    EXPECT_NE(out.find("Finger amount less than 2, error\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Record Index"), std::string::npos) << out;

    // Positions 0 and 1 now hold different fingers and compare unequal; further down, position 1
    // is compared with itself. Both outcomes return 0, so only the printed text tells them apart.
    module.fingers().store(7, "B");
    const std::string two =
        transcript("0\n1\n", [&] { EXPECT_EQ(test_key_compare_records(FPMODULE_USB), 0u); });
    EXPECT_NE(two.find("Record Index 1"), std::string::npos) << two;
    EXPECT_NE(two.find("Records Not Equal\n"), std::string::npos) << two;
    const std::string same =
        transcript("1\n1\n", [&] { EXPECT_EQ(test_key_compare_records(FPMODULE_USB), 0u); });
    EXPECT_NE(same.find("Records Equal\n"), std::string::npos) << same;
}

// The module answers "waiting" until a finger arrives, which happens after some polls.
TEST_F(KeyTests, ARepeatedWaitingStatusIsNamedOnce) {
    emu::ModuleEmulator& module = plugChosen(USB_MOC_DATA_TR560);
    module.fingers().store(3, "A");
    const uint32_t polls = module.commandCount(0xF1);
    std::atomic<bool> ended{false};
    // The finger has to come from a second thread, because the call under test blocks while it
    // polls. Waiting for six more polls makes the waiting status repeat before the touch. The flag
    // releases this thread if the call returns early; without it the join could hang.
    std::thread finger([&] {
        while (module.commandCount(0xF1) < polls + 6 && !ended.load()) {
            std::this_thread::yield();
        }
        module.fingers().touch("A");
    });
    const std::string out = transcript("0\n100\n", [&] {
        EXPECT_EQ(test_key_test_sm2(FPMODULE_USB), 0u);
        ended.store(true);
    });
    finger.join();
    // Shows that the thread went on because of the polls and not the flag, so the single status
    // line below really stands for repeated answers.
    EXPECT_GE(module.commandCount(0xF1), polls + 6);
    EXPECT_EQ(occurrences(out, std::string(getReturnString(cosret::DEV_WAITING)) + "\n"), 1u)
        << out;
    EXPECT_NE(out.find("Verify Result:\nFinger 0: "), std::string::npos) << out;
    EXPECT_NE(out.find("Score: "), std::string::npos) << out;
    EXPECT_NE(out.find("Signature: "), std::string::npos) << out;
}

TEST_F(KeyTests, ImageFilesAreNumberedFromZero) {
    emu::ModuleEmulator& module = plugChosen();
    toolstest::TempDir dir;
    module.fingers().touch("A");
    const std::string out = transcript("2\n", [&] {
        EXPECT_EQ(test_key_sensor_image_stuck(FPMODULE_USB, 1, 103, 52, dir.path().c_str()), 0u);
    });
    EXPECT_NE(out.find("Please touch sensor(1 / 2)...\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Please touch sensor(2 / 2)...\n"), std::string::npos) << out;
    EXPECT_EQ(occurrences(out, "Store finger data success\n"), 2u) << out;
    for (const char* name : {"finger_0.bmp", "finger_1.bmp"}) {
        const std::string path = dir.file(name);
        ASSERT_TRUE(std::filesystem::exists(path)) << name;
        // The images are stored encrypted. Decrypting each file onto itself comes before the size
        // check, which is about the plain bitmap.
        ASSERT_EQ(decryptFile(path.c_str(), path.c_str()), 0u);
        // Bitmap rows are padded to a multiple of four bytes, so 103 pixels of one byte take 104,
        // and 52 rows take 5408 bytes after the headers.
        EXPECT_EQ(std::filesystem::file_size(path), kBmpPixelOffset + 104u * 52u);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("finger_2.bmp")));
    EXPECT_EQ(test_key_sensor_image_stuck(FPMODULE_USB, 4, 103, 52, dir.path().c_str()),
              cosret::ARGUMENTBAD);
}

TEST_F(KeyTests, DeviceInformationOfTheModule) {
    plugChosen();
    const std::string out =
        transcript("", [] { EXPECT_EQ(test_key_getdevinfo(FPMODULE_USB), 0u); });
    // The serial number must follow directly on the line after the version. The leading line
    // breaks in the searches below likewise tie each label to the start of a line.
    EXPECT_NE(out.find("COS Version: 01000010\nSN: "), std::string::npos) << out;
    EXPECT_NE(out.find("\nMin Enroll Count: "), std::string::npos) << out;
    EXPECT_NE(out.find("\nMax Enroll Count: "), std::string::npos) << out;
}

}  // namespace
