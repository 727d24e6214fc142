// The module test menus with scripted input: what each entry is called and what it
// runs, invalid selections, end of input, and the automatic serial loop without a module.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "emulator/module/FingerprintFamily.h"
#include "tests/unit/cosapi/CosapiTestSupport.h"
#include "tests/unit/tools/ModuleCandidates.h"
#include "tests/unit/tools/ToolsTestSupport.h"
#include "tools/common/TestFPModuleKey.h"
#include "tools/common/TestFPModuleMenus.h"
#include "tools/common/TestUtil.h"

namespace {

using namespace trftools;
using toolstest::occurrences;
using toolstest::TempDir;
using toolstest::transcript;

using Menu = std::function<COSAPI_RET(const _testContext*)>;

// One menu entry as the tests see it. The label includes its number, so a moved or renumbered
// entry is noticed, and the line stops before the returned value, which depends on how the
// procedure fails.
struct Entry {
    const char* label;
    const char* line;  // what the entry prints once its procedure is back
};

// A menu with everything it is expected to offer. The position in entries decides the number typed
// to select an entry: index 0 is chosen with "1".
struct MenuCase {
    const char* name;
    Menu menu;
    std::vector<Entry> entries;  // from entry 1 on
};

// The leading newline means this matches a rule only after earlier output. The rule that opens a
// transcript has none in front of it and is checked separately.
const char* const kRule = "\n===========================================================\n";
// Shared by the image entries, which all report under the same procedure name; only their labels
// tell the sizes and kinds apart.
const char* const kImage = "test_key_sensor_image_stuck return ";

// The start common to the three extended menus. Enroll, verify and delete report with a capital FP
// here and with a small fp in the plain menus, which is how the tests tell the two sets of
// procedures apart.
std::vector<Entry> extendedFirstTen() {
    return {{"1. key get fp list", "test_key_get_fp_list_ex return "},
            {"2. key enroll fp", "test_key_enroll_FP return "},
            {"3. key verify fp", "test_key_verify_FP return "},
            {"4. key delete fp", "test_key_delete_FP return "},
            {"5. key delete all fp", "test_key_delete_all_FP return "},
            {"6. format device", "test_key_format_fp_device return "},
            {"7. import communicate key", "test_key_import_commkey_fp return "},
            {"8. init communicate key", "test_key_init_commkey_fp return "},
            {"9. test sm2 sign", "test_key_test_sm2 return "},
            {"10. test sm4 encrypt", "test_key_test_sm4 return "}};
}

// Takes the first list by value, so appending to it leaves a shared list such as kKeyFirstFour
// unchanged.
std::vector<Entry> with(std::vector<Entry> first, const std::vector<Entry>& more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

// Entries 1 to 14, the same in the extended serial menu and the g742 menu; the two differ from
// entry 15 or 16 on.
std::vector<Entry> serialExtendedFirst14() {
    return with(extendedFirstTen(), {{"11. test device valid", "test_key_test_valid return "},
                                     {"12. calibrate fp", "test_key_calibrate return "},
                                     {"13. get device info", "test_key_getdevinfo return "},
                                     {"14. to loader", "test_key_to_loader return "}});
}

// The whole plain serial menu and the beginning of the plain USB one.
const std::vector<Entry> kKeyFirstFour = {{"1. key get fp list", "test_key_get_fp_list return "},
                                          {"2. key enroll fp", "test_key_enroll_fp return "},
                                          {"3. key verify fp", "test_key_verify_fp return "},
                                          {"4. key delete fp", "test_key_delete_fp return "}};

// Both simple menus offer these three. The list and verify entries report the names of the
// extended procedures, not of the plain ones.
const std::vector<Entry> kSimple = {{"1. get device info", "test_key_getdevinfo return "},
                                    {"2. key get fp list", "test_key_get_fp_list_ex return "},
                                    {"3. key verify fp", "test_key_verify_FP return "}};

// The table that most tests walk through. The two plain menus take no context, so a lambda drops
// it to fit the Menu signature; the others are stored directly. A new menu entry has to be added
// here at its own position, because both its label and the number typed for it are checked. Entry
// 27 of the extended USB menu expects its result with a 0x prefix, unlike the rest.
std::vector<MenuCase> menuCases() {
    return {
        {"usb", [](const _testContext*) { return test_usb_fp_module(); },
         with(kKeyFirstFour,
              {{"5. key delete all fp", "test_key_delete_all_fp return "},
               {"6. key import fp module", "test_key_import_fp_data return "},
               {"7. key enroll and import fp module", "test_key_enroll_import_fp_data return "},
               {"8. key enroll image", "test_key_enroll_image_fp return "},
               {"9. get device info", "test_key_getdevinfo return "}})},
        {"serial", [](const _testContext*) { return test_serial_fp_module(); }, kKeyFirstFour},
        {"serial extended", test_serial_fp_module_ex,
         with(serialExtendedFirst14(),
              {{"15. update cos", "test_key_update_cos return "},
               {"16. switch baudrate", "test_key_switch_baudrate return "},
               {"17. get loader device info", "test_key_getdevinfo return "},
               {"18. abort", "test_key_abort return "},
               {"19. get large enroll image (160*160)", kImage}})},
        {"g742 extended", test_g742_fp_module_ex,
         with(serialExtendedFirst14(), {{"15. update cos", "test_key_update_cos return "},
                                        {"16. clear cos", "test_key_clear_cos return "},
                                        {"17. download cos", "test_key_download_cos return "},
                                        {"18. write sn", "test_key_write_sn return "},
                                        {"19. get enroll image", kImage},
                                        {"20. get enroll image (144 * 64)", kImage},
                                        {"21. get background image (144 * 64)", kImage},
                                        {"22. get immediate image (144 * 64)", kImage},
                                        {"23. abort", "test_key_abort return "}})},
        {"usb extended", test_usb_fp_module_ex,
         with(extendedFirstTen(), {{"11. get device info", "test_key_getdevinfo return "},
                                   {"12. to loader", "test_key_to_loader return "},
                                   {"13. update cos (nova q5)", "test_key_update_cos return "},
                                   {"14. compare records", "test_key_compare_records return "},
                                   {"15. get enroll image (103 * 52)", kImage},
                                   {"16. get background image (103 * 52)", kImage},
                                   {"17. get immediate image (103 * 52)", kImage},
                                   {"18. calibrate", "test_key_calibrate return "},
                                   {"19. update cos (nova q7)", "test_key_update_cos return "},
                                   {"20. update cos (wbf)", "test_key_update_cos return "},
                                   {"21. abort", "test_key_abort return "},
                                   {"22. get enroll image (144 * 64)", kImage},
                                   {"23. get background image (144 * 64)", kImage},
                                   {"24. get immediate image (144 * 64)", kImage},
                                   {"25. download cos (nova q7)", "test_key_download_cos return "},
                                   {"26. clear cos", "test_key_clear_cos return "},
                                   {"27. g744 get image", "test_key_sensor_image_stuck return 0x"},
                                   {"28. get large enroll image (160*160)", kImage}})},
        {"serial simple", test_serial_fp_module_simple, kSimple},
        {"usb simple", test_usb_fp_module_simple, kSimple},
    };
}

// No module is attached: every procedure fails on its own and the menu goes on.
class ModuleMenus : public cosapitest::BusTest {
  protected:
    // The base class is set up first. The module choice is a global, so it is put back to -1, no
    // module chosen, before each test.
    void SetUp() override {
        BusTest::SetUp();
        g_fpTestCtx = -1;
        const std::string directory = dir.path() + "/";
        // Strictly less than, because the terminating zero is copied too and needs a place of its
        // own.
        ASSERT_LT(directory.size(), sizeof(context.appDir));
        std::memcpy(context.appDir, directory.c_str(), directory.size() + 1);
    }
    void TearDown() override {
        // Clears the choice again so that tests outside this fixture do not inherit it.
        g_fpTestCtx = -1;
        BusTest::TearDown();
    }
    // Runs a menu on scripted input. The transcript is the return value, so the menu's own result
    // goes out through ret.
    std::string run(const Menu& menu, const std::string& input, COSAPI_RET* ret) {
        return transcript(input, [&] { *ret = menu(&context); });
    }

    TempDir dir;
    _testContext context{};
};

// Entering 0 at once shows the menu a single time, which leaves its text alone in the transcript.
TEST_F(ModuleMenus, EachMenuShowsItsEntriesInOrder) {
    for (const MenuCase& menuCase : menuCases()) {
        SCOPED_TRACE(menuCase.name);
        // Starts at 1, so a result that was never written cannot pass for OK.
        COSAPI_RET ret = 1;
        const std::string out = run(menuCase.menu, "0\n", &ret);
        EXPECT_EQ(ret, cosret::OK);
        EXPECT_EQ(out.rfind("===========================================================\n", 0), 0u)
            << out;
        // The return entry comes before all the others; the search for entry 1 starts from it.
        size_t at = out.find("0. return");
        ASSERT_NE(at, std::string::npos) << out;
        for (const Entry& entry : menuCase.entries) {
            // Each search begins where the previous label was found, so entries in the wrong order
            // are not found. The added space makes the label end there: "key get fp list" would
            // not match "key get fp list_ex".
            const size_t next = out.find(std::string(entry.label) + " ", at);
            ASSERT_NE(next, std::string::npos) << entry.label << "\n" << out;
            at = next;
        }
        // The number after the last entry must not appear, which catches a menu that has grown
        // without its table. For the plain serial menu with four entries this is "5. ".
        const std::string after = std::to_string(menuCase.entries.size() + 1) + ". ";
        EXPECT_EQ(out.find(after), std::string::npos) << out;
        EXPECT_EQ(occurrences(out, "Please select case: "), 1u);
    }
}

// Runs every entry of every menu with nothing but its number as input. Without a module the
// procedures fail, and what counts is that the menu reports the right one and carries on.
TEST_F(ModuleMenus, EachEntryRunsItsProcedureAndShowsTheMenuAgain) {
    for (const MenuCase& menuCase : menuCases()) {
        for (size_t i = 0; i < menuCase.entries.size(); ++i) {
            const Entry& entry = menuCase.entries[i];
            SCOPED_TRACE(std::string(menuCase.name) + ": " + entry.label);
            COSAPI_RET ret = 1;
            const std::string out = run(menuCase.menu, std::to_string(i + 1) + "\n", &ret);
            // The procedure may have read what followed; the input ends either way.
            EXPECT_EQ(ret, kInputEnded);
            // The menu's own line comes last, right before the menu is shown again.
            const size_t rule = out.rfind(kRule);
            // Stops here because the position is used to cut out the line in front of the rule.
            ASSERT_NE(rule, std::string::npos) << out;
            // kRule begins with the newline that ends the menu's line, so the search starts one
            // character earlier to find the newline before that line. In "a\nb return 1\n===="
            // this isolates "b return 1".
            const size_t line = out.rfind('\n', rule - 1);
            // With no earlier newline the line begins at the start of the transcript.
            const size_t start = line == std::string::npos ? 0 : line + 1;
            // Looks for the expected text inside the line instead of comparing the whole, because
            // the returned value follows it.
            EXPECT_NE(out.substr(start, rule - start).find(entry.line), std::string::npos) << out;
            // One prompt took the selection and the second met the end of the input.
            EXPECT_EQ(occurrences(out, "Please select case: "), 2u) << out;
        }
    }
}

TEST_F(ModuleMenus, SelectionsOutsideTheMenuAreRefused) {
    for (const MenuCase& menuCase : menuCases()) {
        SCOPED_TRACE(menuCase.name);
        const std::string past = std::to_string(menuCase.entries.size() + 1);
        COSAPI_RET ret = 1;
        // Three refused lines, one number past the end, one negative and one that is no number,
        // and then 0 to leave. Each refusal asks again, which makes four prompts in all.
        const std::string out = run(menuCase.menu, past + "\n-1\nabc\n0\n", &ret);
        EXPECT_EQ(ret, cosret::OK);
        EXPECT_EQ(occurrences(out, "Input invalid, please input again"), 3u) << out;
        // The procedures report under names that begin with test_key_, so the absence of that text
        // shows that no refused selection reached one.
        EXPECT_EQ(out.find("test_key_"), std::string::npos) << out;
        EXPECT_EQ(occurrences(out, "Please select case: "), 4u) << out;
    }
}

// An empty input has to give kInputEnded and not the OK of entry 0. A menu that took the end of
// input for an invalid selection would prompt forever.
TEST_F(ModuleMenus, EndOfInputEndsEveryMenu) {
    for (const MenuCase& menuCase : menuCases()) {
        SCOPED_TRACE(menuCase.name);
        COSAPI_RET ret = 1;
        run(menuCase.menu, "", &ret);
        EXPECT_EQ(ret, kInputEnded);
    }
}

TEST_F(ModuleMenus, MenusWithFilesNeedTheProgramDirectory) {
    // The five menus that take a context. They are called without scripted input, since a null
    // context has to be refused before anything is read.
    for (const Menu& menu :
         std::vector<Menu>{test_serial_fp_module_ex, test_g742_fp_module_ex, test_usb_fp_module_ex,
                           test_serial_fp_module_simple, test_usb_fp_module_simple}) {
        EXPECT_EQ(menu(nullptr), cosret::ARGUMENTBAD);
    }
}

// The plain and the extended USB menus clear a module through different procedures:
// the plain one deletes finger by finger and leaves an empty module alone.
TEST_F(ModuleMenus, DeleteAllReachesTheModuleThroughEachMenusProcedure) {
    emu::ModuleEmulator& module = plug(emu::kCommon80Module);
    // Selects the plugged module by its index among the USB candidates; a negative index would
    // mean that it is not among them.
    g_fpTestCtx = toolstest::usbCandidateIndex(USB_MOC_DATA_ADV);
    ASSERT_GE(g_fpTestCtx, 0);
    // Counts the two delete commands together, so the test does not depend on which of them a
    // procedure uses.
    const auto deletes = [&module] {
        return module.commandCount(0x0C) + module.commandCount(0x0D);
    };
    // The comparisons below are relative to this count, so deletes sent earlier would not disturb
    // them.
    const uint32_t before = deletes();
    COSAPI_RET ret = 1;
    // Entry 5 is the delete-all entry in both the plain and the extended USB menu, and the 0
    // leaves the menu afterwards.
    std::string out = run([](const _testContext*) { return test_usb_fp_module(); }, "5\n0\n", &ret);
    EXPECT_EQ(ret, cosret::OK);
    EXPECT_NE(out.find("test_key_delete_all_fp return 0\n"), std::string::npos) << out;
    // No finger is stored yet, so the plain procedure succeeds without sending a delete.
    EXPECT_EQ(deletes(), before);

    out = run(test_usb_fp_module_ex, "5\n0\n", &ret);
    EXPECT_EQ(ret, cosret::OK);
    EXPECT_NE(out.find("test_key_delete_all_FP return 0\n"), std::string::npos) << out;
    // The extended procedure sends one delete command even though the module is empty.
    EXPECT_EQ(deletes(), before + 1);

    // Stored only now, because the two checks above need an empty module. Listing the fingers
    // through the simple menu must then leave the one stored finger in place.
    module.fingers().store(3, "A");
    out = run(test_usb_fp_module_simple, "2\n0\n", &ret);
    EXPECT_EQ(ret, cosret::OK);
    EXPECT_NE(out.find("test_key_get_fp_list_ex return 0\n"), std::string::npos) << out;
    EXPECT_EQ(module.fingers().slots().size(), 1u);
}

TEST_F(ModuleMenus, TheSerialLoopReportsAFailedModuleAndEndsWithTheInput) {
    // The single newline answers the first "press enter" prompt and starts a second round; the
    // second prompt meets the end of the input. That is why each message is expected twice.
    const std::string out = transcript("\n", [] { EXPECT_EQ(test_serial_fp_auto(), kInputEnded); });
    EXPECT_EQ(occurrences(out, "================calibrate================"), 2u) << out;
    EXPECT_EQ(occurrences(out, "================failed================"), 2u) << out;
    EXPECT_EQ(occurrences(out, "press enter to test next device..."), 2u) << out;
    // A round that fails at calibration goes straight to the failed banner, so neither enrolling
    // nor deleting is announced.
    EXPECT_EQ(out.find("================enroll================"), std::string::npos) << out;
    EXPECT_EQ(out.find("================start delete================"), std::string::npos);
}

}  // namespace
