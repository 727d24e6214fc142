#include <cstdint>
#include <cstdio>
#include <iterator>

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
}  // namespace

int main() {
    // Progress of a running test shows at once when the output goes to a pipe or a log.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Anything that is not one of the menu's numbers, a word included, is invalid: it
    // never repeats a test. The end of the input ends the tool as 0 does.
    runMenuTable(kMenu, std::size(kMenu), [](const MenuEntry& entry) {
        const COSAPI_RET ret = entry.procedure(g_supported_cos_types, g_supported_cos_type_count);
        std::printf("%s return %s\n", entry.name, getReturnString(ret));
    });
    return 0;
}
