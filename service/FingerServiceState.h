#ifndef SERVICE_FINGERSERVICESTATE_H
#define SERVICE_FINGERSERVICESTATE_H

#include <QString>
#include <cstddef>
#include <cstdint>

#include "COSAPI/COSAPI_Records.h"
#include "COSAPI/COSAPI_Ret.h"
#include "COSAPI/DeviceContext.h"
#include "service/FingerPOA.h"

constexpr size_t kTrMaxDevices = 256;

// Per-device settings, built from the configuration when devices are enumerated.
struct _tr_features {
    uint8_t support_fp_list;  // list the module's records and pick a free slot
    uint8_t verify_with_list;
    uint8_t record_is_vector;      // module records carry template data
    uint8_t support_fp_list_aux1;  // set with support_fp_list
    uint8_t support_fp_list_aux2;  // set with support_fp_list
    uint8_t check_device_valid;
    uint8_t sn_binding;
    uint32_t start_enroll_id;
    uint32_t max_total_record_count;
    uint8_t support_usb_selective_suspend;
    uint32_t product_id;
    int64_t enroll_timeout;  // milliseconds, 0 = none
    uint8_t verify_before_enroll;
    uint8_t support_fast_launch_poa;
    int64_t fast_launch_poa_abort_time_gap;        // milliseconds
    int64_t fast_launch_poa_next_verify_time_gap;  // milliseconds
};

// The enumerated devices and the connection to the selected one. The three tables
// of kTrMaxDevices entries (about 220 KiB) live in a mapping of their own: a reset
// has the system drop its pages, which then read as zero, so entries that are never
// used take no memory.
struct BioDevs {
    BioDevs();
    ~BioDevs();
    BioDevs(const BioDevs&) = delete;
    BioDevs& operator=(const BioDevs&) = delete;

    // Empty tables, no device, not connected.
    void reset();

    _COSAPI_ENUM_ELEMENT* enumElements = nullptr;
    _COSAPI_DevInfo* devInfos = nullptr;  // of the connected element
    _tr_features* features = nullptr;
    uint64_t devCount = 0;  // 0: no usable device
    uint64_t devIndex = 0;  // the selected element
    bool connected = false;

  private:
    struct Tables {
        _COSAPI_ENUM_ELEMENT enumElements[kTrMaxDevices];
        _COSAPI_DevInfo devInfos[kTrMaxDevices];
        _tr_features features[kTrMaxDevices];
    };
    Tables* m_tables;
};

// The module exchanges that a working module may take longer over than the connection's
// limit allows: the start of an enrolment or a match, the read of the slot table and a
// delete. Each gets a limit of its own with a wide margin; every other exchange keeps the
// connection's, and the state polls the family's own.
enum class ModuleExchange { Start, SlotTable, Delete };

// Milliseconds the module has to answer an exchange of that kind.
uint64_t exchangeLimit(ModuleExchange kind);

// Milliseconds that a slot delete needs before the deadline of its call for its outcome to
// be learnt even when its answer does not come: its own limit, then the pair of list reads
// that settles it, the first after the check that a line out of step runs.
uint64_t slotDeleteRoom();

// What the service keeps for the life of the process and shares with its device
// side: the session, the connection and the enumeration table. It changes only
// under the service's operation locks.
struct FingerServiceState {
    int m_state = 1;
    int m_mode = 0;  // 1 enrol, 2 verify
    bool m_claimed = false;
    void* m_context = nullptr;  // the library connection
    // The options the connection was made with; every call on it carries them, so that
    // each exchange with the module has its time limit.
    _cosDeviceContext m_options{};
    // The connection's options with the limit of one kind of exchange.
    _cosDeviceContext optionsFor(ModuleExchange kind) const;
    BioDevs m_bioDevs;
    // A stop abandoned a connection with the module closed; a close clears it.
    bool m_connectionAbandoned = false;
    // What the last connection that failed answered: while the module is closed, its list
    // answers that, as why it could not be read.
    COSAPI_RET m_closedBy = cosret::CONNECT_FAIL;
    QString m_id;
    QString m_finger;
    bool m_need_check_dev_count = true;
    bool m_need_sync = true;
    FingerPOA m_poa;
};

#endif
