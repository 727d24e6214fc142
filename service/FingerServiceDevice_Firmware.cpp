/*
 * Brings a module's firmware up to the image in m_firmware and keeps the operation log that tells
 * what was already done. Both try_ methods feed runTransfer() with a Transfer record, which
 * selects the update through the loader or the download through the raw boot loader.
 * transferAttempt() then opens the module, compares versions, moves it to its loader, finds the
 * loader by enumeration, sends the image and records success. The enumeration table is overwritten
 * on the way, and no service connection should be open meanwhile. The version parser, the log
 * flags and the one-time calibration are here too.
 */
#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "COSAPI/protocol/BaseAPIEx.h"
#include "service/FingerServiceDevice.h"
#include "service/TR_Util.h"

namespace {

constexpr unsigned long kEnumCapacity = 256;
constexpr uint32_t kLoaderStartPause = 800;        // ms after switching to the loader or erasing
constexpr uint32_t kModuleReturnPause = 1500;      // ms after a transfer, before looking for it
constexpr uint64_t kLoaderCommandTimeout = 10000;  // ms for one command of a loader
constexpr size_t kVersionPieceMax = 15;
// Tries for the whole transfer: a failed opening of the module and a failed sending of the image
// draw on the same two.
constexpr int kAttempts = 2;

// These texts are stored in the operation log and compared with it later; changing one makes
// earlier entries stop matching, so the operation would be done again.
const char kUpdateFlag[] = "update_firmware";
const char kDownloadFlag[] = "download_firmware";
const char kCalibrateFlag[] = "calibrate";

// One piece of a version text: the characters up to `end`, at most 15 of them,
// beginning with a decimal number; the number is kept modulo 256.
bool readPiece(const char*& text, char end, unsigned char* value) {
    // The piece ends at the first `end` after the current position. A missing separator, an empty
    // piece, one over 15 characters or one not starting with a digit is refused, and `text` then
    // stays where it was.
    const char* stop = std::strchr(text, end);
    if (stop == nullptr || stop == text || static_cast<size_t>(stop - text) > kVersionPieceMax ||
        !std::isdigit(static_cast<unsigned char>(*text))) {
        return false;
    }
    unsigned long number = 0;
    // Stops at the first character that is not a digit; the rest of the piece is skipped, so
    // "68a_" gives 68.
    for (const char* p = text; p < stop && std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        // Fifteen digits can exceed a 32-bit unsigned long, but unsigned wrap-around does not
        // change the low eight bits, which are all that is kept.
        number = number * 10 + static_cast<unsigned long>(*p - '0');
    }
    *value = static_cast<unsigned char>(number);
    // Steps past the separator, so the next call starts at the following piece.
    text = stop + 1;
    return true;
}

}  // namespace

// What differs between the update through the loader and the download through
// the raw boot loader.
struct FingerServiceDevice::Transfer {
    // True selects the raw boot loader path: erase instead of switching to the loader, downloadCOS
    // instead of updateCOS.
    bool download;
    // Name of the operation log entry that keeps a finished transfer from being repeated.
    const char* flag;
    const char* offLog;
    const char* doneLog;
    const char* notFoundLog;
    const char* noNeedLog;
    const char* noLoaderLog;
    const char* connectedLog;
    const char* failedLog;
    const char* successLog;
};

// State of one try, passed down by runTransfer(). It holds references, so the configuration entry
// and the element must outlive the transfer.
struct FingerServiceDevice::TransferAttempt {
    const DevConfigSupportCOSType& entry;
    const _COSAPI_ENUM_ELEMENT& element;
    // Counts from 1 to kAttempts.
    int number;
    bool retry;  // the attempt failed in a way that the next attempt may mend
};

namespace {

const FingerServiceDevice::Transfer& updateTransfer();
const FingerServiceDevice::Transfer& downloadTransfer();

}  // namespace

// Splits a version text into four numbers. "V3.1.68_2|x" gives 3, 1, 68 and 2; the closing '|' is
// required. On false, numbers read before the bad piece have already been written, so callers must
// not use the outputs then.
bool FingerServiceDevice::parse_ver_string(const char* text, unsigned char* major,
                                           unsigned char* minor, unsigned char* build,
                                           unsigned char* sub) {
    if (text == nullptr || major == nullptr || minor == nullptr || build == nullptr ||
        sub == nullptr || text[0] == '\0') {
        return false;
    }
    // The first character is skipped whatever it is.
    const char* p = text + 1;
    return readPiece(p, '.', major) && readPiece(p, '.', minor) && readPiece(p, '_', build) &&
           readPiece(p, '|', sub);
}

// Same major and minor, and the module's build older than the target's: a module
// that runs a newer build keeps it.
bool FingerServiceDevice::check_need_update(const char* target, const char* module) {
    unsigned char t[4];
    unsigned char m[4];
    // A text that cannot be parsed on either side means no update. For example, target 3.1.70 and
    // module 3.1.68 give true, while module 3.1.70 or 3.2.10 gives false; the fourth number is not
    // compared.
    if (!parse_ver_string(target, &t[0], &t[1], &t[2], &t[3]) ||
        !parse_ver_string(module, &m[0], &m[1], &m[2], &m[3])) {
        return false;
    }
    return t[0] == m[0] && t[1] == m[1] && m[2] < t[2];
}

// True for major 3, minor 0 or 1, and a build of 68 or more: 3.1.68 passes, 3.1.67 and 3.2.90 do
// not. prepareLoader() uses it to choose between toLoaderV2 and toLoader.
bool FingerServiceDevice::is_to_loader_new_version(const char* module) {
    unsigned char v[4];
    return parse_ver_string(module, &v[0], &v[1], &v[2], &v[3]) && v[0] == 3 && v[1] <= 1 &&
           v[2] > 67;
}

// Matches the operation name alone; the serial number in the entry is not compared, unlike in
// smartCalibrate(). A null name or an unavailable configuration reads as not set.
bool FingerServiceDevice::get_custom_flag(const char* name) {
    TR_LOG("enter function %s", __func__);
    bool found = false;
    DevConfigAll* config = nullptr;
    COSAPI_RET ret = name == nullptr ? cosret::ARGUMENTBAD : m_config.getCurConfig(&config);
    if (ret == cosret::OK) {
        found = std::any_of(config->m_op_logs.begin(), config->m_op_logs.end(),
                            [name](const DevConfigOpLog& log) { return log.m_operation == name; });
    }
    TR_LOG("leave function %s, return code 0x%x", __func__, ret);
    return found;
}

// Adds the entry when the log holds none of that name yet, so repeated calls do not pile up
// duplicates.
COSAPI_RET FingerServiceDevice::set_custom_flag(const char* name) {
    TR_LOG("enter function %s", __func__);
    DevConfigAll* config = nullptr;
    COSAPI_RET ret = name == nullptr ? cosret::ARGUMENTBAD : m_config.getCurConfig(&config);
    std::string serial;
    if (ret == cosret::OK &&
        std::none_of(config->m_op_logs.begin(), config->m_op_logs.end(),
                     [name](const DevConfigOpLog& log) { return log.m_operation == name; }) &&
        snHex(&serial) == cosret::OK) {
        config->appendOpLog(serial.c_str(), name);
        // Appending changes the loaded configuration; storing it is what lets the entry be found
        // after a restart.
        m_config.storeConfig();
    }
    TR_LOG("leave function %s, return code 0x%x", __func__, ret);
    return ret;
}

bool FingerServiceDevice::get_update_fw_flag() {
    return get_custom_flag(kUpdateFlag);
}

COSAPI_RET FingerServiceDevice::set_update_fw_flag() {
    return set_custom_flag(kUpdateFlag);
}

bool FingerServiceDevice::get_download_fw_flag() {
    return get_custom_flag(kDownloadFlag);
}

COSAPI_RET FingerServiceDevice::set_download_fw_flag() {
    return set_custom_flag(kDownloadFlag);
}

// Converts the serial of the connected device to text; *hex is written on success alone. After
// readDeviceSettings() that serial is the chip id.
COSAPI_RET FingerServiceDevice::snHex(std::string* hex) const {
    const unsigned char* serial = connectedInfo().pbSerialNumber;
    size_t length = 0;
    // The first call, without a buffer, asks for the length; the second fills it. The one extra
    // zero byte keeps the text terminated for assign().
    uint32_t ret = CommUtil_Hex2String(serial, kTrDeviceSnSize, nullptr, &length, 1);
    std::vector<char> text(length + 1, '\0');
    if (ret == 0) {
        ret = CommUtil_Hex2String(serial, kTrDeviceSnSize, text.data(), &length, 1);
    }
    if (ret != 0) {
        return COSCommon_CommUtilRetConvert(ret);
    }
    hex->assign(text.data());
    return cosret::OK;
}

// Calibrates a module once: an entry with both the operation and this serial keeps it from being
// done again. It needs an open connection, and the stored serial must already be that of this
// module.
COSAPI_RET FingerServiceDevice::smartCalibrate() {
    TR_LOG("enter function %s", __func__);
    std::string serial;
    DevConfigAll* config = nullptr;
    COSAPI_RET ret = snHex(&serial);
    if (ret == cosret::OK) {
        ret = m_config.getCurConfig(&config);
    }
    if (ret == cosret::OK && std::none_of(config->m_op_logs.begin(), config->m_op_logs.end(),
                                          [&serial](const DevConfigOpLog& log) {
                                              return log.m_operation == kCalibrateFlag &&
                                                     log.m_device_sn == serial;
                                          })) {
        TR_LOG("calibrating...");
        // The answer is logged and does not change the return code; the entry below is written
        // either way.
        const COSAPI_RET calibrated = m_library.calibrateFP(m_state.m_context, &m_state.m_options);
        TR_LOG("calibrate returns %s", TR_Util_GetCOSAPIRetString(calibrated));
        config->appendOpLog(serial.c_str(), kCalibrateFlag);
        m_config.storeConfig();
    }
    TR_LOG("leave function %s, return code 0x%x", __func__, ret);
    return ret;
}

// The element is taken by value on purpose of lifetime: callers pass one out of the enumeration
// table, and findLoader() overwrites that table while the element is still needed.
COSAPI_RET FingerServiceDevice::try_update_firmware(_COSAPI_ENUM_ELEMENT element,
                                                    _cosDeviceContext& options) {
    TR_LOG("enter function %s", __func__);
    const COSAPI_RET ret = runTransfer(updateTransfer(), element, options);
    TR_LOG("leave function %s, return code 0x%x", __func__, ret);
    return ret;
}

// Follows the same path as the update, with the raw loader's settings, flag and COS types; the
// element is a copy for the same reason.
COSAPI_RET FingerServiceDevice::try_download_firmware(_COSAPI_ENUM_ELEMENT element,
                                                      _cosDeviceContext& options) {
    TR_LOG("enter function %s", __func__);
    const COSAPI_RET ret = runTransfer(downloadTransfer(), element, options);
    TR_LOG("leave function %s, return code 0x%x", __func__, ret);
    return ret;
}

// Opens the module for a moment and reads the state off the answer: DEV_STATE_INVALID means the
// loader is running. Any other failure gives false, so false does not prove that the module works.
bool FingerServiceDevice::runsItsLoader(const _COSAPI_ENUM_ELEMENT& element,
                                        _cosDeviceContext& options) {
    void* module = nullptr;
    const COSAPI_RET ret = m_library.connect(&element, &options, &module);
    if (ret == cosret::OK) {
        m_library.disConnect(module, &options);
    }
    if (ret == cosret::DEV_STATE_INVALID) {
        TR_LOG("the module runs its loader");
    }
    return ret == cosret::DEV_STATE_INVALID;
}

// Runs the checks that need no exchange first, and opens the module when all of them pass. A
// transfer that is switched off or already logged counts as success.
COSAPI_RET FingerServiceDevice::runTransfer(const Transfer& transfer,
                                            const _COSAPI_ENUM_ELEMENT& element,
                                            _cosDeviceContext& options) {
    const DevConfigSupportCOSType* entry = nullptr;
    COSAPI_RET ret = entryFor(element.nCOSType, &entry, nullptr);
    if (ret != cosret::OK) {
        return ret;
    }
    const uint8_t wanted =
        transfer.download ? entry->m_download_firmware_valid : entry->m_update_firmware_valid;
    if (wanted == 0) {
        TR_LOG("%s", transfer.offLog);
        return cosret::OK;
    }
    if (get_custom_flag(transfer.flag)) {
        TR_LOG("%s", transfer.doneLog);
        return cosret::OK;
    }
    // Unlike the two cases above this is a failure: connectAttempt() hands it on, and connect()
    // gives up because FILE_NOT_FOUND is not transient.
    if (!m_firmware.appliesTo(element.nCOSType)) {
        TR_LOG("%s", transfer.notFoundLog);
        return cosret::FILE_NOT_FOUND;
    }
    TransferAttempt attempt{*entry, element, 1, false};
    // transferAttempt() sets `retry` anew each time and grants it just below kAttempts, so attempt
    // 1 may lead to attempt 2, whose answer is final.
    for (; attempt.number <= kAttempts; ++attempt.number) {
        ret = transferAttempt(transfer, attempt, options);
        if (!attempt.retry) {
            return ret;
        }
    }
    return ret;
}

namespace {

const FingerServiceDevice::Transfer& updateTransfer() {
    // Initialised by position: a field added to Transfer needs its value at the same place here
    // and in downloadTransfer(). Being static, the record outlives each reference handed out.
    static const FingerServiceDevice::Transfer transfer{false,
                                                        kUpdateFlag,
                                                        "m_update_firmware_valid == 0",
                                                        "already updated firmware",
                                                        "firmware update config not found",
                                                        "firmware do not need to update.\n",
                                                        "enum found no loader device",
                                                        "connect loader success",
                                                        "update",
                                                        "update firmware success"};
    return transfer;
}

const FingerServiceDevice::Transfer& downloadTransfer() {
    // Has a log flag of its own, so a finished update does not count as a finished download.
    static const FingerServiceDevice::Transfer transfer{true,
                                                        kDownloadFlag,
                                                        "m_download_firmware_valid == 0",
                                                        "already downloaded firmware",
                                                        "firmware download config not found",
                                                        "firmware do not need to download.\n",
                                                        "enum found no raw loader device",
                                                        "connect raw loader success",
                                                        "download",
                                                        "download firmware success"};
    return transfer;
}

}  // namespace

COSAPI_RET FingerServiceDevice::moduleVersion(void* handle, _cosDeviceContext& options,
                                              std::string* version) {
    _COSAPI_DevInfo info{};
    const COSAPI_RET ret =
        m_library.getDeviceInfo(handle, &options, devinfo::FIRMWARE_VERSION, &info);
    if (ret == cosret::OK) {
        // strnlen stops at the end of the field, so a version that fills it without a terminating
        // zero is not read past its end.
        version->assign(info.szFirmwareVersion,
                        strnlen(info.szFirmwareVersion, sizeof(info.szFirmwareVersion)));
    }
    return ret;
}

// Reads the module's version and, when it needs the image, sends it to its loader
// (or erases it for the raw boot loader). `done` tells that the module is up to date.
COSAPI_RET FingerServiceDevice::prepareLoader(const Transfer& transfer, void* module,
                                              _cosDeviceContext& options, bool* done) {
    // Takes over `module`: each way out closes it, and the caller must not use the handle again.
    // `done` is written in the up-to-date case alone, so it has to come in as false.
    std::string version;
    COSAPI_RET ret = moduleVersion(module, options, &version);
    if (ret != cosret::OK) {
        m_library.disConnect(module, &options);
        // The download goes on to the raw boot loader all the same.
        return transfer.download ? cosret::OK : ret;
    }
    TR_LOG("dest version: %s, device module version: %s\n", m_firmware.version, version.c_str());
    // A version that cannot be parsed also ends here as needing no image.
    if (!check_need_update(m_firmware.version, version.c_str())) {
        TR_LOG("%s", transfer.noNeedLog);
        m_library.disConnect(module, &options);
        *done = true;
        return cosret::OK;
    }
    if (transfer.download) {
        // The answer is not kept; ret is still OK from reading the version, and findLoader()
        // decides whether the raw loader has appeared.
        m_library.clearCOS(module, &options);
    } else {
        ret = is_to_loader_new_version(version.c_str()) ? m_library.toLoaderV2(module, &options)
                                                        : m_library.toLoader(module, &options);
    }
    m_library.disConnect(module, &options);
    // The pause gives the module time to come up as its loader before it is enumerated.
    if (ret == cosret::OK) {
        m_library.sleep(kLoaderStartPause);
    }
    return ret;
}

// Looks for the first enumerated element whose type the entry lists as a loader. It refills the
// shared table with all elements found, not just the supported ones, so indexes and references
// into the table no longer mean what they did before.
COSAPI_RET FingerServiceDevice::findLoader(const DevConfigSupportCOSType& entry,
                                           const Transfer& transfer, _cosDeviceContext& options,
                                           _COSAPI_ENUM_ELEMENT* loader) {
    BioDevs& devs = m_state.m_bioDevs;
    unsigned long count = kEnumCapacity;
    // A failed enumeration finds no loader.
    if (m_library.enumDevice(&options, devs.enumElements, &count) != cosret::OK) {
        count = 0;
    }
    // Capped so that the search below stays inside the table even if the library reports more.
    devs.devCount = std::min<unsigned long>(count, kEnumCapacity);
    if (devs.devCount == 0) {
        TR_LOG("enum found no loader device");
        return cosret::ENUM_FAIL;
    }
    const std::vector<uint32_t>& types =
        transfer.download ? entry.m_raw_loader_cos_types : entry.m_loader_cos_types;
    for (uint64_t i = 0; i < devs.devCount; ++i) {
        if (std::find(types.begin(), types.end(), devs.enumElements[i].nCOSType) != types.end()) {
            *loader = devs.enumElements[i];
            return cosret::OK;
        }
    }
    TR_LOG("%s", transfer.noLoaderLog);
    return cosret::ENUM_FAIL;
}

// After an update the module must come back as the first supported device.
COSAPI_RET FingerServiceDevice::checkTargetBack(const _COSAPI_ENUM_ELEMENT& element) {
    const BioDevs& devs = m_state.m_bioDevs;
    // Fills the table with supported elements again, replacing what findLoader() left there;
    // `devs` refers to that same table, so the check below sees the new content.
    const size_t count = enumerateSupported();
    if (count == 0) {
        TR_LOG("enum found no target device");
        return cosret::ENUM_FAIL;
    }
    if (devs.devIndex >= count || devs.enumElements[devs.devIndex].nCOSType != element.nCOSType) {
        TR_LOG("first device is not target device");
        return cosret::ENUM_FAIL;
    }
    // Set once the module is seen back with its former type. A module that did not return stays
    // unmarked, and the next connect() examines it again.
    set_update_fw_flag();
    return cosret::OK;
}

// One complete try. `retry` is granted for a failed opening of the module and for a failed
// transfer; failures in between, such as a loader that is not found, end the matter at once.
COSAPI_RET FingerServiceDevice::transferAttempt(const Transfer& transfer, TransferAttempt& attempt,
                                                _cosDeviceContext& options) {
    attempt.retry = false;
    void* module = nullptr;
    COSAPI_RET ret = m_library.connect(&attempt.element, &options, &module);
    // DEV_STATE_INVALID goes on without a handle: there is no version to read and nothing to
    // close, and the search for the loader starts directly.
    if (ret != cosret::OK && ret != cosret::DEV_STATE_INVALID) {
        TR_LOG("connect faild(%zd/%zd): 0x%x", static_cast<size_t>(attempt.number),
               static_cast<size_t>(kAttempts), ret);
        attempt.retry = attempt.number < kAttempts;
        return ret;
    }
    // DEV_STATE_INVALID: the module runs its loader already.
    if (ret == cosret::OK) {
        bool done = false;
        ret = prepareLoader(transfer, module, options, &done);
        // prepareLoader() has closed the module in each case. An up-to-date module returns OK here
        // without a log entry, so its version is compared again at the next connection.
        if (ret != cosret::OK || done) {
            return ret;
        }
    }
    _COSAPI_ENUM_ELEMENT loaderElement{};
    ret = findLoader(attempt.entry, transfer, options, &loaderElement);
    void* loader = nullptr;
    if (ret == cosret::OK) {
        ret = m_library.connect(&loaderElement, &options, &loader);
    }
    if (ret != cosret::OK) {
        return ret;
    }
    TR_LOG("%s", transfer.connectedLog);
    // A loader writes flash between two answers: each of its commands is given far
    // longer than a module command, but not for ever.
    const _cosDeviceContext loaderOptions =
        BaseAPIEx::timedContext(&options, kLoaderCommandTimeout);
    ret = transfer.download
              ? m_library.downloadCOS(loader, &loaderOptions, m_firmware.image, m_firmware.size,
                                      update_firmware_callback, nullptr)
              : m_library.updateCOS(loader, &loaderOptions, m_firmware.image, m_firmware.size,
                                    update_firmware_callback, nullptr);
    // The loader connection is closed before anything else, also before a second attempt.
    m_library.disConnect(loader, &options);
    if (ret != cosret::OK) {
        TR_LOG("%s cos faild(%zd/%zd): 0x%x", transfer.failedLog,
               static_cast<size_t>(attempt.number), static_cast<size_t>(kAttempts), ret);
        // The next attempt starts from the top. A module still in its loader then answers
        // DEV_STATE_INVALID and goes straight to findLoader().
        attempt.retry = attempt.number < kAttempts;
        return ret;
    }
    TR_LOG("%s", transfer.successLog);
    // Gives the module time to restart before checkTargetBack() enumerates.
    m_library.sleep(kModuleReturnPause);
    // A download is logged as done as soon as the loader accepted the image, without looking for
    // the module; an update is logged after the module is found again.
    if (transfer.download) {
        set_download_fw_flag();
        return cosret::OK;
    }
    return checkTargetBack(attempt.element);
}
