#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/common/ConsoleRead.h"
#include "tools/common/TestMOHModule.h"
#include "tools/common/TestUtil.h"

namespace {

using namespace trftools;

using Procedure = COSAPI_RET (*)(const _COSAPI_COSTYPE*, uint64_t);

struct MenuEntry {
    const char* text;
    Procedure procedure;
    const char* name;
};

const MenuEntry kMenu[] = {
    {"0. return", nullptr, nullptr},
    {"1. get device info", test_moh_getdevinfo, "test_moh_getdevinfo"},
    {"2. key get fp list", test_moh_getfplist, "test_moh_getfplist"},
    {"3. key enroll fp", test_moh_enroll, "test_moh_enroll"},
    {"4. key verify fp", test_moh_verify, "test_moh_verify"},
    {"5. key delete fp", test_moh_delete, "test_moh_delete"},
    {"6. key delete all fp", test_moh_delete_all, "test_moh_delete_all"},
    {"7. calibrate", test_moh_calibrate, "test_moh_calibrate"},
};
constexpr unsigned kLastSelection = sizeof(kMenu) / sizeof(kMenu[0]) - 1;

void showMenu() {
    std::puts("===========================================================");
    for (const MenuEntry& entry : kMenu) {
        print_menuline(entry.text);
    }
}

// A selection from standard input; false when the input has ended. Anything that is not
// one of the menu's numbers, a word included, is invalid: it never repeats a test.
bool readSelection(int* selection) {
    for (;;) {
        showMenu();
        console::prompt("Please select case: ");
        int value = 0;
        const console::Number read = console::readInt(&value);
        if (read == console::Number::ENDED) {
            return false;
        }
        if (read == console::Number::NOT_A_NUMBER) {
            std::string rest;
            console::readLine(&rest, 0);
        }
        if (read == console::Number::READ && static_cast<unsigned>(value) <= kLastSelection) {
            *selection = value;
            return true;
        }
        std::puts("Input invalid, please input again");
    }
}

}  // namespace

int main() {
    // Progress of a running test shows at once when the output goes to a pipe or a log.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int selection = 0;
    while (readSelection(&selection) && selection != 0) {
        const MenuEntry& entry = kMenu[selection];
        const COSAPI_RET ret = entry.procedure(g_supported_cos_types, g_supported_cos_type_count);
        std::printf("%s return %s\n", entry.name, getReturnString(ret));
    }
    return 0;
}
