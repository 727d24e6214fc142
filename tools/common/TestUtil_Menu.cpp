/*
 * Prints a numbered menu, reads a selection and hands it to the caller's function, over and over.
 * The loop ends with OK when 0 is chosen and with kInputEnded when input runs out.
 */
#include <cstdio>

#include "tools/common/ConsoleRead.h"
#include "tools/common/TestUtil.h"

namespace trftools {

// A word or a number outside the menu is invalid and never repeats an entry.
COSAPI_RET runMenuLoop(const char* const* entries, size_t count,
                       const std::function<void(int)>& run) {
    const auto last = static_cast<long long>(count) - 1;
    for (;;) {
        std::puts("===========================================================");
        for (size_t i = 0; i < count; ++i) {
            print_menuline(entries[i]);
        }
        console::prompt("Please select case: ");
        long long selection = 0;
        const console::Number read = console::readNumber(0, last, &selection);
        if (read == console::Number::ENDED) {
            return kInputEnded;
        }
        if (read != console::Number::READ) {
            console::refuse(read, 0, last);
            std::puts("Input invalid, please input again");
            continue;
        }
        // Entry 0 is printed like the others but never reaches run; with 4 entries, run receives 1
        // to 3.
        if (selection == 0) {
            return cosret::OK;
        }
        run(static_cast<int>(selection));
    }
}

}  // namespace trftools
