#ifndef TOOLS_COMMON_TESTUTIL_H
#define TOOLS_COMMON_TESTUTIL_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "COSAPI/COSAPI.h"

// Helpers shared by the two module tools: names of codes, console output and
// input, module selection and opening, record lists, padding, files and paths.
// They keep no state; every status is a library code (0 success).
namespace trftools {

class TestConfigure;
struct TestConfig_COSConfigure;

// Name tables. Values without a name get the table's fallback text.
const char* getReturnString(COSAPI_RET code);
const char* getReturnCNString(COSAPI_RET code);
const char* getCOSTypeString(_COSAPI_COSTYPE type);
const char* getProductIDString(_COSAPI_PID pid);
const char* getPINStateString(unsigned int state);
const char* getFPStateString(unsigned int state);
const char* getChainTypeString(unsigned int type);
const char* getLifeCycleString(unsigned int lifeCycle);
const char* getPinTypeString(unsigned int type);

// A utility code turned into a library status.
COSAPI_RET test_util_CommUtilRetConvert(uint32_t code);

// Console output.
COSAPI_RET print_buf(const uint8_t* data, size_t length);
void print_fp_list(const _COSAPI_FPRecord* records, size_t count);
COSAPI_RET print_menuline(const char* text);
// Shows the entries and runs `run(selection)` for each valid choice until 0 is chosen
// (0 is returned) or standard input ends (kInputEnded).
COSAPI_RET runMenuLoop(const char* const* entries, size_t count,
                       const std::function<void(int)>& run);
// runMenuLoop over a table whose entries carry their menu line in `text`; `run` gets the
// chosen entry.
template <typename Entry, typename Run>
COSAPI_RET runMenuTable(const Entry* entries, size_t count, Run run) {
    std::vector<const char*> texts(count);
    for (size_t i = 0; i < count; ++i) {
        texts[i] = entries[i].text;
    }
    return runMenuLoop(texts.data(), count,
                       [entries, &run](int selection) { run(entries[selection]); });
}
int printDataSize(size_t bytes);
COSAPI_RET printLunInfo(const _COSAPI_LunInfo* info);
COSAPI_RET printLunInfos(const _COSAPI_LunInfo* infos, size_t count);

// Console input. Each helper asks again until the answer is acceptable; when
// standard input ends first it gives up with kInputEnded.
constexpr COSAPI_RET kInputEnded = cosret::DEV_OP_CANCEL;
COSAPI_RET inputPinData(unsigned int pinType, uint8_t* buffer, size_t* length);
COSAPI_RET inputStringData(uint8_t* buffer, size_t* length);
COSAPI_RET inputString(char* buffer, size_t* length, const char* defaultText);
COSAPI_RET inputHexData(uint8_t* buffer, size_t* length);
COSAPI_RET inputBitLen(bool fixed256, int* bits);
COSAPI_RET inputSOID(uint8_t* soid);
COSAPI_RET inputDiskID(uint8_t* diskId);
COSAPI_RET inputCommonNumber(const char* name, size_t minimum, size_t maximum, size_t* value);
COSAPI_RET inputPortNumber(size_t minimum, size_t maximum, size_t* value);
COSAPI_RET inputSize(const char* name, size_t minimum, size_t maximum, size_t* value);
// Reads answers until one is a number in [minimum, maximum]; a refused answer is told
// why, then `retry` runs. A negative number is never in range.
COSAPI_RET readSizeInRange(size_t minimum, size_t maximum, size_t* value,
                           const std::function<void()>& retry);

// Module selection and opening. `names`, when not empty, admits only the devices
// whose name equals one of its entries.
COSAPI_RET enumDeviceEx3(_COSAPI_ENUM_ELEMENT* element, const _COSAPI_COSTYPE* types,
                         size_t typeCount, const std::vector<std::string>& names);
COSAPI_RET enumDeviceEx(_COSAPI_ENUM_ELEMENT* element, const _COSAPI_COSTYPE* types,
                        size_t typeCount);
COSAPI_RET openDeviceEx3(void** handle, const _COSAPI_COSTYPE* types, size_t typeCount,
                         const std::vector<std::string>& names, bool setKey);
COSAPI_RET openDeviceEx(void** handle, const _COSAPI_COSTYPE* types, size_t typeCount, bool setKey);
COSAPI_RET openDevice(void** handle, _COSAPI_COSTYPE type);
// Selection and opening steered by a test configuration; `entry`, when given, receives
// the configuration's entry of the chosen module.
COSAPI_RET enumDeviceEx2(_COSAPI_ENUM_ELEMENT* element, const TestConfigure& configure,
                         const TestConfig_COSConfigure** entry);
COSAPI_RET openDeviceEx2(const char* path, void** handle, const TestConfig_COSConfigure** entry);
COSAPI_RET openSerialDevice(const _COSAPI_ENUM_ELEMENT* element, const _cosDeviceContext* context,
                            void** handle, uint32_t baudRate);
COSAPI_RET common_init_dev_context(_cosDeviceContext* context);
COSAPI_RET serial_init_dev_context(_cosDeviceContext* context);

// COS type predicates.
COSAPI_RET isSerialCOSType(_COSAPI_COSTYPE type);
COSAPI_RET isFPModuleCOSType(_COSAPI_COSTYPE type);
COSAPI_RET supportStandardFPCmd(_COSAPI_COSTYPE type);
COSAPI_RET isSupportCryptCommunicate(_COSAPI_COSTYPE type);
int isCCIDDev(_COSAPI_COSTYPE type);
COSAPI_RET isCOSTypeEqualCore(_COSAPI_COSTYPE a, _COSAPI_COSTYPE b);
bool isCOSTypeEqual(_COSAPI_COSTYPE a, _COSAPI_COSTYPE b);

// Module trust. A fresh channel key is drawn at random and cleared after use. The
// module signs a challenge drawn here; `*verified` is the utility code of checking that
// signature with the genuineness key (a crypto failure for one that is not 64 bytes).
// The status is the module's, or CRYPTO_FAIL when no challenge could be drawn.
COSAPI_RET setFreshChannelKey(void* handle);
COSAPI_RET signFreshChallenge(void* handle, uint32_t* verified);

// How a module's fingerprint records are handled, from its COS type.
struct _FPFeatures {
    uint8_t inputEnrollIndex;
    uint8_t recordAsData;
    uint8_t verifyWithList;
    uint8_t showEnrolledRecord;
    uint8_t reserved;
};
COSAPI_RET getFPFeature(void* handle, const _cosDeviceContext* context, _FPFeatures* features);

// Record arrays of the device library.
_COSAPI_FPRecord* newFPRecords(size_t count);
void freeFPRecords(_COSAPI_FPRecord* records, size_t count);
_COSAPI_EnrollFPMessage* newEnrollFPMessage(size_t count);
void freeEnrollFPMessage(_COSAPI_EnrollFPMessage* messages, size_t count);
_COSAPI_VerifyFPResult* newVerifyFPResult(size_t count);
void freeVerifyFPResult(_COSAPI_VerifyFPResult* results, size_t count);
COSAPI_RET isFPRecordsIdentical(const _COSAPI_FPRecord* a, const _COSAPI_FPRecord* b);
COSAPI_RET findDiff(const _COSAPI_FPRecord* a, size_t aCount, const _COSAPI_FPRecord* b,
                    size_t bCount, _COSAPI_FPRecord* out, size_t* count);

// Block padding: each padding byte holds the padding length.
COSAPI_RET paddingData(const uint8_t* data, size_t length, size_t blockSize, uint8_t* out,
                       size_t* outLength);
COSAPI_RET depaddingData(const uint8_t* data, size_t length, size_t blockSize, uint8_t* out,
                         size_t* outLength);

// Whole files. Reads stop at kMaxWholeFileSize; a read or write that moves fewer
// bytes than expected gives FILE_NOT_FOUND, the code the tools use for file trouble.
constexpr size_t kMaxWholeFileSize = 64u << 20;
COSAPI_RET readFileData(FILE* file, uint8_t* buffer, size_t* length);
COSAPI_RET writeFileData(FILE* file, const uint8_t* data, size_t length);
COSAPI_RET readFile(const char* path, uint8_t* buffer, size_t* length);
COSAPI_RET writeFile(const char* path, const uint8_t* data, size_t length);
// The whole file; ARGUMENTBAD when it cannot be opened.
COSAPI_RET readWholeFile(const char* path, std::vector<uint8_t>* data);
// SM4-CBC with padding under the tools' file key; `in` and `out` may be one file.
COSAPI_RET encryptFile(const char* in, const char* out);
COSAPI_RET decryptFile(const char* in, const char* out);

// Local time as text; each returns `buffer`.
constexpr size_t kTimeTextSize = 32;
char* test_util_get_time(char* buffer, size_t size);
char* test_util_get_time_ex(char* buffer, size_t size);
char* test_util_get_time_ex_without_ms(char* buffer, size_t size);

// Paths. Paths must be shorter than kPathSize.
constexpr size_t kPathSize = 2048;
COSAPI_RET test_util_set_app_dir(char* buffer, size_t size);
COSAPI_RET test_util_expand_path_to_absolute(const char* path, char* buffer, size_t size);
COSAPI_RET test_util_expand_path_to_absolute(const std::string& path, std::string& out);
COSAPI_RET test_util_mkdirs(const char* path);
COSAPI_RET test_util_rmdir(const char* directory);

// What the menu procedures are handed: the program's directory with its '/'.
struct _testContext {
    char appDir[kPathSize];
};
void initTestContext(_testContext* context, int argc, char** argv);

}  // namespace trftools

#endif
