#include <cstdio>
#include <string>

#include "tools/common/ConsoleRead.h"
#include "tools/common/TestUtil.h"

namespace trftools {

// A word or a number outside the menu is invalid and never repeats an entry.
COSAPI_RET runMenuLoop(const char* const* entries, size_t count,
                       const std::function<void(int)>& run) {
    for (;;) {
        std::puts("===========================================================");
        for (size_t i = 0; i < count; ++i) {
            print_menuline(entries[i]);
        }
        console::prompt("Please select case: ");
        int selection = 0;
        const console::Number read = console::readInt(&selection);
        if (read == console::Number::ENDED) {
            return kInputEnded;
        }
        if (read == console::Number::NOT_A_NUMBER) {
            std::string rest;
            console::readLine(&rest, 0);
        }
        if (read != console::Number::READ || static_cast<unsigned>(selection) >= count) {
            std::puts("Input invalid, please input again");
            continue;
        }
        if (selection == 0) {
            return cosret::OK;
        }
        run(selection);
    }
}

}  // namespace trftools
