#ifndef SERVICE_FINGERSERVICEDEVICE_H
#define SERVICE_FINGERSERVICEDEVICE_H

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "COSAPI/COSAPI.h"
#include "deviceConfig/ConfigManager.h"
#include "service/DeviceLibrary.h"
#include "service/FingerFirmware.h"
#include "service/FingerRecordFiles.h"
#include "service/FingerRecordList.h"
#include "service/FingerServiceState.h"

// The service's side of the module: the connection, the per-device settings, the
// records against the module, the firmware update and the calibration. It works
// on the service's state through the library, the configuration and the record
// files it is given, so that tests can give it their own.
class FingerServiceDevice {
  public:
    static constexpr unsigned long kRecordListCapacity = 255;

    FingerServiceDevice(FingerServiceState& state, DeviceLibrary& library, ConfigManager& config,
                        FingerRecordFiles& files, const FingerFirmware& firmware);

    // Whether a slot delete may start: no deadline is in force (devio::ExchangeDeadline), or
    // it leaves the delete the room to learn its outcome (slotDeleteRoom).
    static bool slotDeleteFits();

    // Connection. `goOn`, when given, is asked before the link check and before each
    // attempt; false abandons the connection there with DEV_OP_CANCEL, open or closed as
    // it then is. A deadline in force (devio::ExchangeDeadline) bounds every exchange of it;
    // once it has passed, the connection is abandoned so too, with DEV_TIMEOUT.
    using AttemptGate = std::function<bool()>;
    COSAPI_RET connect(bool force, const AttemptGate& goOn = AttemptGate());
    COSAPI_RET try_connect(_COSAPI_COSTYPE cosType);
    COSAPI_RET disconnect();

    // Per-device settings.
    COSAPI_RET set_features(_COSAPI_COSTYPE cosType, const unsigned char* version, size_t length,
                            _COSAPI_PID product, unsigned defaultFirstSlot, unsigned slotLimit,
                            _tr_features* features);
    COSAPI_RET check_pid_supported_ex(_COSAPI_COSTYPE cosType, _COSAPI_PID product);

    // Records against the module.
    COSAPI_RET fpRecord2StoreData(const _COSAPI_FPRecord* record, _tr_store_data* store) const;
    COSAPI_RET isSameDevice(const _tr_store_data* store) const;
    COSAPI_RET isSameRecord(const _tr_store_data* store, const _COSAPI_FPRecord* record) const;
    static COSAPI_RET isFPRecordsIdentical(const _COSAPI_FPRecord* a, const _COSAPI_FPRecord* b);
    // The slot a record file names, when it is a slot record.
    static bool storedSlot(const _tr_store_data& store, uint64_t* slot);
    // Whether a record file carries the finger name (any name when null).
    static bool fingerNameIs(const _tr_store_data& store, const char* finger);
    // The lowest slot from `start` that neither the module's list nor a record file of this
    // module (of any user) names. While a record file or a user's directory could not be
    // read, DEV_STORAGE_ERROR; while an entry is no record, the list is read again:
    // RECEIVE_DATA_INVALID when the two reads differ.
    COSAPI_RET findFreeSlot(size_t start, const _COSAPI_FPRecord* list, size_t count,
                            size_t* result);
    // A delete of `records` that answered `deleted`: when its answer did not come or did not
    // fit, the module's list settles it, OK when two agreeing reads lack every record. Any
    // other answer, or a list that does not settle it, stays the delete's. `count` becomes
    // the number of the records, moved to the front, that the module holds or may hold: a
    // list that settles the delete in part tells the others, whose delete went through. The
    // pairs of reads go on while the line may still be out of step (see settleReadAgain): the
    // call answers within the library's bound for a reply owed after the delete gave up, plus
    // the pair then under way and one more, and no pair starts once the deadline in force has
    // passed.
    COSAPI_RET settleDelete(_COSAPI_FPRecord* records, size_t* count, COSAPI_RET deleted);
    // Whether a delete that answered `deleted` is one whose outcome the module's list settles:
    // its answer did not come or did not fit.
    static bool settledByList(COSAPI_RET deleted);
    // Of the records behind the user's files of `finger` (of every name when null), which a
    // delete removes, moves those that another record file still names (of any user, or of
    // this user under another name; another directory entry, not the same one reached
    // through a linked directory) behind the others, and sets `count` to the number of the
    // others: only they may leave the module. While not every record file could be read, none
    // may.
    COSAPI_RET spareNamedElsewhere(_COSAPI_FPRecord* records, size_t* count, const char* finger);
    // Whether a pair of list reads that settles a delete, begun at `started` and failed with
    // `status`, is made again. A failure of a line out of step (nothing came, or an answer
    // that did not fit, or two that disagree) is, until the library counts the delete's
    // answer lost, owed since `gaveUp`; a pair begun after that is the last. A link that
    // fails otherwise settles nothing.
    using Clock = std::chrono::steady_clock;
    static bool settleReadAgain(COSAPI_RET status, Clock::time_point gaveUp,
                                Clock::time_point started);
    // Whether a settling's bound, from the give-up at `gaveUp`, has passed at `now`.
    static bool settlingOver(Clock::time_point gaveUp, Clock::time_point now);
    static COSAPI_RET findDiff(const _COSAPI_FPRecord* records, size_t n,
                               const _COSAPI_FPRecord* others, size_t m, _COSAPI_FPRecord* out,
                               size_t* count);
    // Type 1 the slot in decimal, type 2 the bytes in lower-case hex; nothing for other types.
    static std::optional<std::string> formatFPString(const _COSAPI_FPRecord* record);
    static void print_fp_list_ex(const _COSAPI_FPRecord* records, size_t n);
    COSAPI_RET getValidRecords(_COSAPI_FPRecord* out, size_t* count, const char* finger);
    // `complete`, when given, says whether every record file of the user could be read.
    COSAPI_RET getValidStores(_tr_store_data* out, size_t* count, const char* finger,
                              bool* complete = nullptr);
    // The user's record files of the module last connected (by its serial, where records
    // are bound to it), without asking the module: while a worker uses the module, a
    // command of the list's could take an answer that the module owes the library.
    COSAPI_RET getBoundStores(_tr_store_data* out, size_t* count);
    COSAPI_RET syncInvalidSystemStores();
    COSAPI_RET syncInvalidDeviceRecords();

    // Firmware and calibration. A Transfer is what differs between the update
    // through the loader and the download through the raw boot loader.
    struct Transfer;
    COSAPI_RET try_update_firmware(_COSAPI_ENUM_ELEMENT element, _cosDeviceContext& options);
    COSAPI_RET try_download_firmware(_COSAPI_ENUM_ELEMENT element, _cosDeviceContext& options);
    COSAPI_RET smartCalibrate();
    // True when the element answers its connection as a module that runs its loader.
    bool runsItsLoader(const _COSAPI_ENUM_ELEMENT& element, _cosDeviceContext& options);
    bool get_update_fw_flag();
    COSAPI_RET set_update_fw_flag();
    bool get_download_fw_flag();
    COSAPI_RET set_download_fw_flag();
    bool get_custom_flag(const char* name);
    COSAPI_RET set_custom_flag(const char* name);
    static bool parse_ver_string(const char* text, unsigned char* major, unsigned char* minor,
                                 unsigned char* build, unsigned char* sub);
    static bool check_need_update(const char* target, const char* module);
    static bool is_to_loader_new_version(const char* module);

  private:
    // The module's records and, for data records, their slot indexes (same order).
    struct ModuleLists {
        FingerRecordList records{kRecordListCapacity};
        FingerRecordList ids{kRecordListCapacity};
        bool vector = false;
        uint64_t slotAt(size_t k) const;
    };
    struct TransferAttempt;

    static uint32_t slotRoom(uint32_t slotLimit, uint32_t firstSlot);
    COSAPI_RET entryFor(uint32_t cosType, const DevConfigSupportCOSType** entry,
                        DevConfigAll** config);
    const _COSAPI_DevInfo& connectedInfo() const;
    const _tr_features& connectedFeatures() const;
    COSAPI_RET fetchModuleList(FingerRecordList& list, int32_t presetType);
    COSAPI_RET fetchModuleLists(ModuleLists& lists);
    // Reads the list again: RECEIVE_DATA_INVALID unless it gives the same records.
    COSAPI_RET confirmModuleList(const _COSAPI_FPRecord* first, size_t count, int32_t presetType);
    COSAPI_RET confirmModuleLists(const ModuleLists& first);
    bool inConfiguredRange(uint64_t slot) const;
    COSAPI_RET readUserStores(const std::string& user, std::unique_ptr<_tr_store_data[]>& stores,
                              size_t& files, bool* complete);
    template <class Out>
    COSAPI_RET collectValid(Out* out, size_t* count, const char* finger, bool* complete);

    COSAPI_RET runTransfer(const Transfer& transfer, const _COSAPI_ENUM_ELEMENT& element,
                           _cosDeviceContext& options);
    COSAPI_RET transferAttempt(const Transfer& transfer, TransferAttempt& attempt,
                               _cosDeviceContext& options);
    COSAPI_RET findLoader(const DevConfigSupportCOSType& entry, const Transfer& transfer,
                          _cosDeviceContext& options, _COSAPI_ENUM_ELEMENT* loader);
    COSAPI_RET checkTargetBack(const _COSAPI_ENUM_ELEMENT& element);
    COSAPI_RET prepareLoader(const Transfer& transfer, void* module, _cosDeviceContext& options,
                             bool* done);
    COSAPI_RET moduleVersion(void* handle, _cosDeviceContext& options, std::string* version);
    COSAPI_RET snHex(std::string* hex) const;

    size_t enumerateSupported();
    COSAPI_RET openSelected(_cosDeviceContext& context);
    COSAPI_RET connectAttempt(DevConfigAll& config, _cosDeviceContext& context);
    COSAPI_RET readDeviceSettings();
    COSAPI_RET communicationTest(DevConfigAll& config);
    // One attempt of the test: connects unless connected, then reads the version.
    COSAPI_RET testExchange(DevConfigAll& config);
    void switchSerialSpeed(DevConfigAll& config, _cosDeviceContext& context);
    bool linkWorks();
    COSAPI_RET giveUp(COSAPI_RET status);
    // Leaves the connection as it is once the deadline in force has passed; a closed
    // module's list answers DEV_TIMEOUT meanwhile.
    COSAPI_RET outOfTime();

    FingerServiceState& m_state;
    DeviceLibrary& m_library;
    ConfigManager& m_config;
    FingerRecordFiles& m_files;
    const FingerFirmware& m_firmware;
};

// Enumerates through the library and keeps the elements that the configuration
// supports, in the configuration's order of preference.
COSAPI_RET deviceEnum(DeviceLibrary& library, ConfigManager& config, _COSAPI_ENUM_ELEMENT* out,
                      size_t* count);
// The connection options for a COS type.
COSAPI_RET serial_get_connect_dev_context(ConfigManager& config, _COSAPI_COSTYPE cosType,
                                          _cosDeviceContext* options, bool withTimeout);
// Progress of a firmware transfer, for the log.
void update_firmware_callback(void* user, unsigned long percent);

#endif
