/*
 * Takes serial modules one after another through calibration, enrolment, verification and
 * deletion, and prints a banner for each outcome. Each step calls a menu test that opens and
 * closes the module itself, so no handle is passed between them. A module whose calibration or
 * enrolment fails gets no further step, and the loop goes on to the next one.
 */
#include <cctype>
#include <cstdio>
#include <string>

#include "tools/common/ConsoleRead.h"
#include "tools/common/TestFPModuleKey.h"
#include "tools/common/TestFPModuleMenus.h"
#include "tools/common/TestUtil.h"

namespace trftools {

namespace {

constexpr _FPMODULE_TYPE kKind = FPMODULE_SERIAL_AUTO;
constexpr size_t kAnswerSize = 16;

void printOutcome(COSAPI_RET ret) {
    std::puts(ret == cosret::OK ? "================success================"
                                : "================failed================");
}

// 'Y' or 'N' in either case; an ended input counts as 'N' so the module is still cleared.
bool askVerifyAgain() {
    for (;;) {
        console::prompt("verify agian? (Y/N): ");
        std::string line;
        if (console::readLine(&line, kAnswerSize) == console::Line::ENDED) {
            return false;
        }
        // An empty line gives 0 and is asked again; the cast is needed because toupper is
        // undefined for negative char values.
        const int first = line.empty() ? 0 : std::toupper(static_cast<unsigned char>(line[0]));
        if (first == 'Y' || first == 'N') {
            return first == 'Y';
        }
    }
}

void verifyUntilDone() {
    for (;;) {
        std::puts("================verify================");
        const COSAPI_RET ret = test_key_verify_FP(kKind);
        printOutcome(ret);
        if (ret == cosret::OK || !askVerifyAgain()) {
            return;
        }
    }
}

void testOneModule() {
    std::puts("================calibrate================");
    COSAPI_RET ret = test_key_calibrate(kKind);
    if (ret == cosret::OK) {
        std::puts("================success================");
        std::puts("================enroll================");
        ret = test_key_enroll_FP(kKind);
    }
    // Reports the step that ran last: after a failed calibration, ret still holds that failure and
    // enrolment was skipped.
    printOutcome(ret);
    if (ret != cosret::OK) {
        return;
    }
    // Returns after a success or a refusal, so the deletion below runs in either case.
    verifyUntilDone();
    std::puts("================start delete================");
    printOutcome(test_key_delete_all_FP(kKind));
}

}  // namespace

COSAPI_RET test_serial_fp_auto() {
    for (;;) {
        testOneModule();
        console::prompt("press enter to test next device...");
        std::string rest;
        if (console::readLine(&rest, 0) == console::Line::ENDED) {
            return kInputEnded;
        }
    }
}

}  // namespace trftools
