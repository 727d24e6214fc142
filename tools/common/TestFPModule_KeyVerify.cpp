/*
 * Runs the matching tests of a key module and its SM2 and SM4 self-tests. runMatch is the common
 * path: it starts a verification, polls until the module stops waiting and leaves the results in a
 * Match. Its callers differ in the message they send, which is null, a list of slots or a range of
 * slots. The two self-tests go through verifyRange first and continue only if it returns OK.
 */
#include <algorithm>
#include <cstdio>
#include <string>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "tools/common/TestFPModuleKey.h"
#include "tools/common/TestFPModuleKeySupport.h"
#include "tools/common/TestUtil.h"

namespace trftools {

namespace {

using key::KeyModule;

constexpr unsigned long kVerifyResultCount = 256;
constexpr unsigned long kSM2OutputSize = 128;
constexpr unsigned int kSlotRange =
    devinfo::COS_VERSION | devinfo::SERIAL_NUMBER | devinfo::FP_INDEX_END | devinfo::FP_START_INDEX;
constexpr int kSM4Runs = 20;
// Each run is counted as 32 bytes, or 256 bits; the printed speed rests on this figure.
constexpr double kSM4BitsPerRun = 32 * 8;

// Starts a match, waits for it and keeps the results.
struct Match {
    VerifyResultArray results;
    // Set by the polling call, so it can differ from results.size(), which is the room that was
    // asked for.
    unsigned long count = 0;
};

// room sizes the result array and is not part of the message that starts the match.
COSAPI_RET runMatch(const KeyModule& m, const _COSAPI_VerifyFPMessage* message, unsigned long room,
                    Match* match) {
    const COSAPI_RET ret = COSAPI_VerifyFP(m.handle(), nullptr, message);
    return ret != cosret::OK ? ret : key::pollVerifyState(m, room, &match->results, &match->count);
}

void printResult(const _COSAPI_VerifyFPResult& result) {
    print_fp_list(&result.record, 1);
    std::printf("Score: %d\n", static_cast<int>(result.extraValue));
}

// The slots to match against, asked of the operator within the module's slot range.
COSAPI_RET askSlotList(const KeyModule& m, FPRecordArray* list, size_t* count) {
    _COSAPI_DevInfo info{};
    COSAPI_RET ret = COSAPI_GetDeviceInfo(m.handle(), nullptr, kSlotRange, &info);
    if (ret != cosret::OK) {
        return ret;
    }
    // The end index is exclusive, so an end at or below the start leaves no slot to choose.
    if (info.dwFPIndexEnd <= info.dwFPStartIndex) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    // Start 0 and end 50 give 50 slots, numbered 0 to 49, so at most 50 ids can be requested.
    const size_t slots = info.dwFPIndexEnd - info.dwFPStartIndex;
    ret = key::askNumber("Please input finger id count (> 0): ", 1, slots, count);
    if (ret == cosret::OK) {
        ret = list->create(*count) == cosret::OK ? cosret::OK : cosret::ARGUMENTBAD;
    }
    // Stops at the first failed entry and leaves the rest of the list unfilled, so the caller must
    // not use it after an error. The same slot may be entered twice.
    for (size_t i = 0; ret == cosret::OK && i < *count; ++i) {
        char question[96];
        // Formatted in advance because the text carries the entry number as well as the two
        // limits, and askNumber fills in the limits alone.
        std::snprintf(question, sizeof(question), "Please input fingerID %zd: (%d - %d): ", i,
                      static_cast<int>(info.dwFPStartIndex),
                      static_cast<int>(info.dwFPIndexEnd - 1));
        size_t slot = 0;
        ret = key::askInRange(question, info.dwFPStartIndex, info.dwFPIndexEnd - 1, &slot);
        if (ret == cosret::OK) {
            ret = COSAPI_InitFPRecord_Index(&(*list)[i], slot);
        }
    }
    return ret;
}

COSAPI_RET verifyByList(const KeyModule& m) {
    _COSAPI_VerifyFPMessage message{};
    COSAPI_InitVerifyFPMessage(&message);
    FPRecordArray list;
    // Modules with the standard commands get the message as initialised; for the others the
    // operator names the slots.
    if (supportStandardFPCmd(m.cosType()) != cosret::OK) {
        size_t count = 0;
        const COSAPI_RET ret = askSlotList(m, &list, &count);
        if (ret != cosret::OK) {
            return ret;
        }
        message.mode = COSAPI_VERIFY_LIST;
        // This is a pointer into list, which therefore has to stay alive until the match is over.
        message.list = list.get();
        message.count = count;
    }
    Match match;
    const COSAPI_RET ret = runMatch(m, &message, kVerifyResultCount, &match);
    if (ret == cosret::OK) {
        std::printf("Verify Result:\n");
        // Both bounds are needed: count comes from the polling call, size() from the array.
        for (unsigned long i = 0; i < match.count && i < match.results.size(); ++i) {
            std::printf("Result %zd: ", static_cast<size_t>(i));
            printResult(match.results[i]);
        }
    }
    return ret;
}

// The match the self-tests start with: a range of slots asked of the operator.
COSAPI_RET verifyRange(const KeyModule& m) {
    size_t start = 0;
    size_t count = 0;
    // Both numbers may be 0, and UINT32_MAX is the sole upper limit set here; the slot range of
    // the module is not consulted.
    COSAPI_RET ret = key::askNumber("Please input start ID: ", 0, UINT32_MAX, &start);
    if (ret == cosret::OK) {
        ret = key::askNumber("Please input search count: ", 0, UINT32_MAX, &count);
    }
    if (ret != cosret::OK) {
        return ret;
    }
    _COSAPI_VerifyFPMessage message{};
    COSAPI_InitVerifyFPMessage(&message);
    message.mode = COSAPI_VERIFY_RANGE;
    message.count = count;
    ret = COSAPI_InitFPRecord_Index(&message.start, start);
    Match match;
    if (ret == cosret::OK) {
        // Room for one result is enough, since just the first is printed.
        ret = runMatch(m, &message, 1, &match);
    }
    // Reached after success and failure alike; the early return above comes before the message is
    // initialised.
    COSAPI_FreeVerifyFPMessage(&message);
    // An OK without results prints nothing and still counts as success, so the self-tests go on.
    if (ret == cosret::OK && match.count != 0) {
        std::printf("Verify Result:\n");
        printResult(match.results[0]);
    }
    return ret;
}

COSAPI_RET sm4Speed(const KeyModule& m, unsigned char mode, const char* title,
                    const char* direction) {
    std::printf("%s\n", title);
    // One measurement spans all the runs; a failed run ends the test without printing a speed.
    const uint64_t start = CommUtil_GetTickCount();
    for (int run = 0; run < kSM4Runs; ++run) {
        const COSAPI_RET ret = COSAPI_Test_SM4(m.handle(), nullptr, mode);
        if (ret != cosret::OK) {
            return ret;
        }
    }
    // Twenty quick runs may finish within the clock's resolution.
    const uint64_t elapsed = std::max<uint64_t>(CommUtil_GetTickCount() - start, 1);
    // The runs add up to 20 x 256 / 1024 = 5 Kbit, so 50 ms gives 5 x 1000 / 50 = 100.000 Kbps.
    // The lower bound of 1 ms avoids a division by zero and caps the figure at 5000.
    std::printf("SM4 %s speed: %.3f Kbps\n", direction,
                kSM4Runs * kSM4BitsPerRun / 1024 * 1000 / static_cast<double>(elapsed));
    return cosret::OK;
}

}  // namespace

COSAPI_RET test_key_verify_fp(_FPMODULE_TYPE kind) {
    return key::onModule(kind, false, [](KeyModule& m) {
        Match match;
        // With a null message no list or range is chosen here. There is room for 256 results,
        // though just the first record is printed.
        const COSAPI_RET ret = runMatch(m, nullptr, kVerifyResultCount, &match);
        if (ret == cosret::OK && match.count != 0) {
            print_fp_list(&match.results[0].record, 1);
        }
        return ret;
    });
}

COSAPI_RET test_key_verify_FP(_FPMODULE_TYPE kind) {
    return key::onModule(kind, false, verifyByList);
}

COSAPI_RET test_key_test_sm2(_FPMODULE_TYPE kind) {
    return key::onModule(kind, true, [](KeyModule& m) {
        COSAPI_RET ret = verifyRange(m);
        if (ret != cosret::OK) {
            return ret;
        }
        unsigned char output[kSM2OutputSize];
        unsigned long length = sizeof(output);
        ret = COSAPI_Test_SM2(m.handle(), nullptr, output, &length);
        if (ret == cosret::OK) {
            // The clamp keeps the print inside output even if the reported length is larger.
            key::printHexLine("Signature: ", output,
                              std::min<unsigned long>(length, sizeof(output)));
        }
        return ret;
    });
}

COSAPI_RET test_key_test_sm4(_FPMODULE_TYPE kind) {
    return key::onModule(kind, true, [](KeyModule& m) {
        COSAPI_RET ret = verifyRange(m);
        if (ret == cosret::OK) {
            // Mode 1 is the encrypt run and mode 0 the decrypt run, which is skipped if encryption
            // fails.
            ret = sm4Speed(m, 1, "Encrypt performance testing...", "encrypt");
        }
        if (ret == cosret::OK) {
            ret = sm4Speed(m, 0, "Decrypt performance testing...", "decrypt");
        }
        return ret;
    });
}

}  // namespace trftools
