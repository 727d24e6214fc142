/*
 * Drives the replacement one stage at a time, with the stage file carrying the position from one
 * run to the next. The entry point loads the record, asks for confirmation, and on Y runs that
 * stage and, if it succeeded, stores the following one. On N it opens a menu where a stage can be
 * picked by hand. The steps depend on each other: clearing saves the serial number that the reset
 * step later writes back.
 */
#include <cctype>
#include <cstdio>
#include <iterator>
#include <string>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "tools/common/ConsoleRead.h"
#include "tools/common/TestFPModuleUpdate.h"
#include "tools/common/TestUtil.h"

// The three steps of a G742 firmware replacement, run in the order the stage file
// remembers or chosen from a menu.
namespace trftools {

namespace {

constexpr uint32_t kAfterDownloadMs = 100;
constexpr size_t kAnswerSize = 16;

COSAPI_RET runStep(uint32_t stage, const char* directory) {
    COSAPI_RET ret = cosret::OK;
    switch (stage) {
        case STAGE_CLEAR_FIRMWARE:
            ret = test_key_clear_cos(FPMODULE_G742, directory);
            break;
        case STAGE_DOWNLOAD_FIRMWARE:
            ret = test_key_download_cos(FPMODULE_G742, directory);
            CommUtil_Sleep(kAfterDownloadMs);
            break;
        default:
            // The reset stage lands here, as would any unknown number, so callers must pass a
            // checked stage.
            ret = test_key_write_sn(FPMODULE_G742, directory);
            break;
    }
    std::printf("%s return %d\n", getStageString(stage), static_cast<int>(ret));
    return ret;
}

// After a reset the next replacement starts with clearing again.
COSAPI_RET advanceStage(_updateContext* record, uint32_t done, const char* directory) {
    // The modulus wraps the last stage to the first: with stages 0 to 2, done 1 gives 2, and done
    // 2 gives 3 % 3 = 0.
    record->stage = (done + 1) % (STAGE_RESET_FIRMWARE + 1);
    const COSAPI_RET ret = test_g742_set_stage(record, directory);
    std::printf("update stage return %d\n", static_cast<int>(ret));
    return ret;
}

// 'Y' or 'N' in either case; false when the input has ended.
bool askYesNo(const char* stageName, char* answer) {
    for (;;) {
        console::prompt("About to do stage: %s (Y/N)?", stageName);
        std::string line;
        if (console::readLine(&line, kAnswerSize) == console::Line::ENDED) {
            return false;
        }
        const char first = line.empty() ? '\0' : static_cast<char>(std::toupper(line[0]));
        if (first == 'Y' || first == 'N') {
            *answer = first;
            return true;
        }
    }
}

COSAPI_RET stageMenu(_updateContext* record, const char* directory) {
    const char* const entries[] = {"0. return", "1. get device info", "2. clear firmware",
                                   "3. download firmware", "4. reset firmware"};
    return runMenuLoop(entries, std::size(entries), [record, directory](int selection) {
        if (selection == 1) {
            std::printf("get device info return %d\n",
                        static_cast<int>(test_key_getdevinfo(FPMODULE_G742)));
            return;
        }
        // Entries 2 to 4 map to stages 0 to 2, so the order of the menu texts must follow the
        // stage numbers.
        const auto stage = static_cast<uint32_t>(selection - 2);
        record->stage = stage;
        runStep(stage, directory);
        advanceStage(record, stage, directory);
    });
}

}  // namespace

COSAPI_RET test_g742_fp_module_download(const _testContext* context) {
    if (context == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    _updateContext record{};
    COSAPI_RET ret = test_g742_get_stage(&record, context->appDir);
    if (ret != cosret::OK) {
        return ret;
    }
    char answer = 'N';
    if (!askYesNo(getStageString(record.stage), &answer)) {
        return kInputEnded;
    }
    if (answer == 'N') {
        return stageMenu(&record, context->appDir);
    }
    // Checked only after the question, so a record with an unknown stage can still be replaced by
    // answering N and choosing a stage from the menu.
    if (record.stage > STAGE_RESET_FIRMWARE) {
        std::puts("unknown stage, error");
        return cosret::OK;
    }
    ret = runStep(record.stage, context->appDir);
    // A failed step leaves the stage file as it was, so the next run offers the same stage again.
    return ret != cosret::OK ? ret : advanceStage(&record, record.stage, context->appDir);
}

}  // namespace trftools
