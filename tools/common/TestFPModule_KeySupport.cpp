/*
 * Holds what the key module tests share: opening and closing the connection, reading the record
 * list, polling, asking for numbers and storing images. KeyModule owns the handle and disconnects
 * in its destructor, so the other functions merely borrow it. An enrolment test takes a list
 * before it starts and hands it to printNewRecords afterwards. pollState sits under both polling
 * functions, which supply the call to repeat and the rule for carrying on.
 */
#include <algorithm>
#include <cstdio>

#include "tools/common/Bmp.h"
#include "tools/common/ConsoleRead.h"
#include "tools/common/TestFPModuleKeySupport.h"
#include "tools/common/TestUtil.h"

namespace trftools::key {

namespace {

constexpr size_t kImagePathSize = 1024;

// Names every polled status but a repeat of the waiting one (or, `onChange`, any repeat).
template <typename Poll, typename InProgress>
COSAPI_RET pollState(Poll poll, InProgress inProgress, bool onChange) {
    // previous starts as OK, so without this flag an OK on the very first poll would count as a
    // repeat and go unprinted under onChange.
    bool first = true;
    COSAPI_RET previous = cosret::OK;
    for (;;) {
        const COSAPI_RET status = poll();
        const bool repeat = !first && status == previous;
        // For waiting, waiting, no finger, no finger, OK this prints waiting, no finger, no
        // finger, OK; with onChange the second no finger is dropped too.
        if (!(repeat && (onChange || status == cosret::DEV_WAITING))) {
            std::printf("%s\n", getReturnString(status));
        }
        first = false;
        previous = status;
        if (!inProgress(status)) {
            return status;
        }
    }
}

// Data records are asked for where a module would otherwise answer slot indexes.
void presetRecordTypes(_COSAPI_COSTYPE cosType, _COSAPI_FPRecord* records, unsigned long count) {
    // For other module types the condition is false at once and the records stay as they are.
    for (unsigned long i = 0; cosType == USB_WBF && i < count; ++i) {
        records[i].type = COSAPI_FPRECORD_DATA;
    }
}

}  // namespace

KeyModule::~KeyModule() {
    if (m_handle != nullptr) {
        COSAPI_DisConnect(m_handle, nullptr);
    }
}

COSAPI_RET KeyModule::open(_FPMODULE_TYPE kind, bool noKey, bool chinese, const char* deviceName) {
    return openFpModule(kind, &m_handle, &m_cosType, noKey ? 1 : 0, chinese ? 1 : 0, deviceName);
}

COSAPI_RET KeyModule::openFirstOf(const _COSAPI_COSTYPE* types, size_t typeCount) {
    return openDeviceEx(&m_handle, types, typeCount, true);
}

COSAPI_RET listRecords(const KeyModule& module, RecordList* list) {
    // Cleared first, so a failure or an empty module leaves a count of 0 even if the list was used
    // before.
    list->count = 0;
    unsigned long count = 0;
    // With a null array the call gives just the count, which sizes the array for the second call.
    COSAPI_RET ret = COSAPI_GetFPList(module.handle(), nullptr, nullptr, &count);
    if (ret != cosret::OK || count == 0) {
        return ret;
    }
    ret = list->records.create(count);
    if (ret != cosret::OK) {
        return cosret::ARGUMENTBAD;
    }
    presetRecordTypes(module.cosType(), list->records.get(), count);
    ret = COSAPI_GetFPList(module.handle(), nullptr, list->records.get(), &count);
    if (ret == cosret::OK) {
        // The second call may have changed count; taking the smaller value keeps readers inside
        // the array.
        list->count = std::min(count, list->records.size());
    }
    return ret;
}

COSAPI_RET listAndPrint(const KeyModule& module, RecordList* list) {
    const COSAPI_RET ret = listRecords(module, list);
    if (ret == cosret::OK) {
        print_fp_list(list->records.get(), list->count);
    }
    return ret;
}

COSAPI_RET printNewRecords(const KeyModule& module, const RecordList& before, bool always) {
    RecordList now;
    COSAPI_RET ret = listRecords(module, &now);
    if (ret != cosret::OK) {
        return ret;
    }
    size_t found = 0;
    FPRecordArray added;
    // An empty list holds nothing new, so found stays 0 and added stays empty.
    if (now.count != 0) {
        // Two passes: the first counts with a null output, the second fills an array of that size.
        // With A and B before and A, B and C now, found is 1 and added receives C.
        ret = findDiff(now.records.get(), now.count, before.records.get(), before.count, nullptr,
                       &found);
        if (ret == cosret::OK && found != 0) {
            ret = added.create(found);
        }
        if (ret == cosret::OK && found != 0) {
            ret = findDiff(now.records.get(), now.count, before.records.get(), before.count,
                           added.get(), &found);
        }
        if (ret != cosret::OK) {
            return ret;
        }
    }
    if (always || found != 0) {
        // With no new record the title line is ended here.
        std::printf("New enrolled finger print: %s", found == 0 ? "\n" : "");
        print_fp_list(added.get(), found);
    }
    return cosret::OK;
}

COSAPI_RET pollEnrollState(void* handle, bool (*inProgress)(COSAPI_RET), bool onChange) {
    return pollState([handle] { return COSAPI_GetEnrollFPState(handle, nullptr, nullptr); },
                     inProgress, onChange);
}

// A match goes on only while the module reports waiting; another status, even one asking for a new
// touch, ends it and is returned.
COSAPI_RET pollVerifyState(const KeyModule& module, unsigned long room, VerifyResultArray* results,
                           unsigned long* count) {
    const COSAPI_RET ret = results->create(room);
    if (ret != cosret::OK) {
        return cosret::ARGUMENTBAD;
    }
    return pollState(
        [&] {
            // Done before each poll, because the previous call was given the same array and
            // counter and may have changed them. count goes in as the capacity.
            for (unsigned long i = 0; module.cosType() == USB_WBF && i < results->size(); ++i) {
                (*results)[i].record.type = COSAPI_FPRECORD_DATA;
            }
            *count = results->size();
            return COSAPI_GetVerifyFPState(module.handle(), nullptr, results->get(), count);
        },
        [](COSAPI_RET status) { return status == cosret::DEV_WAITING; }, false);
}

COSAPI_RET askIndex(const char* question, const char* retry, size_t minimum, size_t maximum,
                    size_t* value) {
    // Both texts are format strings that receive minimum first and maximum second.
    console::prompt(question, minimum, maximum);
    return readSizeInRange(minimum, maximum, value,
                           [&] { console::prompt(retry, minimum, maximum); });
}

COSAPI_RET askNumber(const char* question, size_t minimum, size_t maximum, size_t* value) {
    return askIndex(question, question, minimum, maximum, value);
}

COSAPI_RET askInRange(const std::string& question, size_t minimum, size_t maximum, size_t* value) {
    // The text arrives complete, so it is passed through %s; a percent sign in it is then not read
    // as a placeholder.
    const auto ask = [&] { console::prompt("%s", question.c_str()); };
    ask();
    return readSizeInRange(minimum, maximum, value, ask);
}

COSAPI_RET storeImage(const char* directory, const char* stem, size_t number, size_t width,
                      size_t height, const uint8_t* pixels) {
    char name[kImagePathSize];
    const int written = std::snprintf(name, sizeof(name), "%s/%s_%zd.bmp", directory, stem, number);
    // snprintf returns the length it needed without the terminating zero, so 1024 or more means
    // the name was cut off.
    if (written < 0 || static_cast<size_t>(written) >= sizeof(name)) {
        return cosret::BUFFER_TOO_SMALL;
    }
    char path[kImagePathSize];
    COSAPI_RET ret = test_util_expand_path_to_absolute(name, path, sizeof(path));
    if (ret == cosret::OK) {
        ret = writeBmpCore(path, width, height, pixels);
    }
    // The bitmap has to be written before encryptFile is given its path; if writing failed, that
    // error is returned instead.
    return ret == cosret::OK ? encryptFile(path, path) : ret;
}

// The enrolment predicates build on this list, so a status added here keeps them polling unless
// one excludes it, as enrollingImage does with a bad image.
bool asksForAnotherTouch(COSAPI_RET status) {
    switch (status) {
        case cosret::DEV_FP_NO_FINGER:
        case cosret::DEV_FP_NOT_FULL_FINGER:
        case cosret::DEV_FP_BAD_IMAGE:
        case cosret::DEV_FP_REDUNDANT:
        case cosret::DEV_FP_NOT_FULL_FINGER_ACCEPT:
        case cosret::DEV_FP_SIMILAR:
        case cosret::DEV_FP_MULTI_FINGER:
            return true;
        default:
            return false;
    }
}

void printHexLine(const char* title, const uint8_t* data, size_t length) {
    std::printf("%s", title);
    print_buf(data, length);
    std::printf("\n");
}

}  // namespace trftools::key
