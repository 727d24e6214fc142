#ifndef TOOLS_COMMON_TESTFPMODULEKEYSUPPORT_H
#define TOOLS_COMMON_TESTFPMODULEKEYSUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "COSAPI/COSAPI.h"
#include "COSAPI/COSAPI_RecordArrays.h"
#include "tools/common/TestFPModuleKey.h"

// What the single-operation tests share: the module they opened, its record list, the
// state polls and the console questions.
namespace trftools::key {

// A module opened for one test, closed when the test ends.
class KeyModule {
  public:
    KeyModule() = default;
    KeyModule(const KeyModule&) = delete;
    KeyModule& operator=(const KeyModule&) = delete;
    ~KeyModule();

    COSAPI_RET open(_FPMODULE_TYPE kind, bool noKey, bool chinese = false,
                    const char* deviceName = nullptr);
    // The first module of one of `types`, with a fresh channel key.
    COSAPI_RET openFirstOf(const _COSAPI_COSTYPE* types, size_t typeCount);
    void* handle() const { return m_handle; }
    _COSAPI_COSTYPE cosType() const { return m_cosType; }

  private:
    void* m_handle = nullptr;
    _COSAPI_COSTYPE m_cosType = HID_FPMODULEKEY;
};

// Opens the module of `kind` for `operation` and closes it afterwards.
template <typename Operation>
COSAPI_RET onModule(_FPMODULE_TYPE kind, bool noKey, Operation operation) {
    KeyModule module;
    const COSAPI_RET ret = module.open(kind, noKey);
    return ret != cosret::OK ? ret : operation(module);
}

// The records a module holds; `count` 0 with nothing made when it holds none.
struct RecordList {
    FPRecordArray records;
    unsigned long count = 0;
};

COSAPI_RET listRecords(const KeyModule& module, RecordList* list);
// Lists, then prints the records.
COSAPI_RET listAndPrint(const KeyModule& module, RecordList* list);
// Prints the records in `now` that `before` did not hold.
COSAPI_RET printNewRecords(const KeyModule& module, const RecordList& before, bool always);

// Polls until the status leaves `inProgress` and names each status: a run of the
// waiting status once; with `onChange` only a status that differs from the previous.
COSAPI_RET pollEnrollState(void* handle, bool (*inProgress)(COSAPI_RET), bool onChange);
// Statuses after which the operator is asked to touch the sensor again.
bool asksForAnotherTouch(COSAPI_RET status);
// Polls while the module waits, with room for `room` results; `*count` is then the
// number of results.
COSAPI_RET pollVerifyState(const KeyModule& module, unsigned long room, VerifyResultArray* results,
                           unsigned long* count);

// Numbers from the console, asked again until in range; kInputEnded at end of input.
COSAPI_RET askIndex(const char* question, const char* retry, size_t minimum, size_t maximum,
                    size_t* value);
COSAPI_RET askNumber(const char* question, size_t minimum, size_t maximum, size_t* value);
// The same with a question already made.
COSAPI_RET askInRange(const std::string& question, size_t minimum, size_t maximum, size_t* value);

// Writes "<directory>/<stem>_<number>.bmp" as a grey bitmap and enciphers it in place.
COSAPI_RET storeImage(const char* directory, const char* stem, size_t number, size_t width,
                      size_t height, const uint8_t* pixels);

void printHexLine(const char* title, const uint8_t* data, size_t length);

}  // namespace trftools::key

#endif
