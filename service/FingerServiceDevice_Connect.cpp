/*
 * Opens, checks and closes the module connection kept in m_state. connect() keeps a link that
 * still answers; otherwise it runs up to five attempts, each going from enumeration through a
 * possible firmware update, the serial speed switch and the opening to settings, calibration and
 * record sync. giveUp() closes the module and zeroes the device count, while leaveConnection() and
 * outOfTime() leave the connection as it stands. try_connect() is a separate probe that ends
 * closed. These paths share the enumeration table, m_context and m_options, so the table and
 * devIndex must be set before openSelected() runs.
 */
#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>

#include "COSAPI/DeviceIo/ExchangeDeadline.h"
#include "service/FingerServiceDevice.h"
#include "service/TR_Util.h"

namespace {

constexpr unsigned long kEnumCapacity = 256;
constexpr int kConnectAttempts = 5;
constexpr uint32_t kEnumSettlePause = 32;
constexpr uint32_t kSlowBaudrate = 57600;
constexpr unsigned long kSelectiveSuspendIdle = 5000;
// Asked for first; kReducedInfo is the same mask without the bits 0x1800 and is used when the
// module answers NOT_SUPPORTED to this one.
constexpr unsigned int kFullInfo = 0x261810;
constexpr unsigned int kReducedInfo = 0x260010;
// A module answers in order: an answer late past its exchange holds back every answer
// behind it, and each later attempt reads it away while its check waits (up to 2 s) for
// its own. Three attempts give a late identity answer some 4 s (match-on-host) to 6 s
// (match-on-chip) before the test gives up.
constexpr int kTestAttempts = 3;

// Failures that another try may mend. ENUM_FAIL is not among them, so an enumeration that finds no
// device ends connect() at once, while any failed opening is retried because openSelected() turns
// it into CONNECT_FAIL.
bool isTransient(COSAPI_RET status) {
    return status == cosret::COMMUNICATE_FAIL || status == cosret::CONNECT_FAIL ||
           status == cosret::RECEIVE_DATA_INVALID || status == cosret::DEV_TIMEOUT;
}

// A connection left where it stands: the next call that needs the module connects it again.
COSAPI_RET leaveConnection(FingerServiceState& state, COSAPI_RET status) {
    // The mark is set just for a closed module; a connection still open stays usable and needs no
    // reconnecting. disconnect() clears the mark, so it has to run before this, not after.
    state.m_connectionAbandoned = !state.m_bioDevs.connected;
    TR_LOG("connection abandoned%s", state.m_connectionAbandoned ? ", the module closed" : "");
    TR_LOG("leave function %s, return code 0x%x", "connect", status);
    return status;
}

// An empty gate lets the call go on; a gate that is set is asked anew at each check.
bool abandoned(const FingerServiceDevice::AttemptGate& goOn) {
    return goOn && !goOn();
}

}  // namespace

// May be called with nothing open: it then just clears the abandoned mark. The answer of the
// library's disConnect is not looked at, so the state counts as closed either way. m_closedBy and
// devCount stay as they are; giveUp() sets those.
COSAPI_RET FingerServiceDevice::disconnect() {
    TR_LOG("enter function %s", __func__);
    BioDevs& devs = m_state.m_bioDevs;
    if (devs.connected) {
        m_library.disConnect(m_state.m_context, &m_state.m_options);
        devs.connected = false;
        m_state.m_context = nullptr;
    }
    m_state.m_connectionAbandoned = false;
    TR_LOG("leave function %s, return code 0x%x", __func__, cosret::OK);
    return cosret::OK;
}

bool FingerServiceDevice::slotDeleteFits() {
    const std::optional<devio::ExchangeDeadline::Clock::time_point> due =
        devio::ExchangeDeadline::current();
    // Without a deadline every delete fits. Otherwise the whole room for one delete must lie
    // before it: with a room of 2000 ms, 1500 ms left gives false and exactly 2000 ms left still
    // gives true.
    if (!due ||
        devio::ExchangeDeadline::Clock::now() + std::chrono::milliseconds(slotDeleteRoom()) <=
            *due) {
        return true;
    }
    TR_LOG("no time is left for another slot delete of the call");
    return false;
}

COSAPI_RET FingerServiceDevice::outOfTime() {
    // A module still open was not closed by the timeout, so the earlier reason is kept in that
    // case.
    if (!m_state.m_bioDevs.connected) {
        m_state.m_closedBy = cosret::DEV_TIMEOUT;
    }
    return leaveConnection(m_state, cosret::DEV_TIMEOUT);
}

// The final failure of connect(): unlike leaveConnection() it leaves the abandoned mark cleared,
// through disconnect(), and makes the enumeration table count as empty.
COSAPI_RET FingerServiceDevice::giveUp(COSAPI_RET status) {
    disconnect();
    m_state.m_closedBy = status;
    m_state.m_bioDevs.devCount = 0;
    TR_LOG("leave function %s, return code 0x%x", "connect", status);
    return status;
}

// Proves the link with one real exchange. set_features() writes 0 to check_device_valid, so
// features filled there lead to the COS_VERSION query. Its answer goes to a scratch record, which
// leaves the stored device information untouched.
bool FingerServiceDevice::linkWorks() {
    _COSAPI_DevInfo scratch{};
    const COSAPI_RET ret = connectedFeatures().check_device_valid != 0
                               ? m_library.checkDeviceValid(m_state.m_context, &m_state.m_options)
                               : m_library.getDeviceInfo(m_state.m_context, &m_state.m_options,
                                                         devinfo::COS_VERSION, &scratch);
    if (ret != cosret::OK) {
        TR_LOG("get dev info failed, %s, start reconnetting...", TR_Util_GetCOSAPIRetString(ret));
    }
    return ret == cosret::OK;
}

// Returns OK with an open, configured module. With `force` an open connection is closed and made
// again without being tested. The gate and the deadline are looked at between steps, not during an
// exchange, so a step already begun runs to its end first.
COSAPI_RET FingerServiceDevice::connect(bool force, const AttemptGate& goOn) {
    TR_LOG("enter function %s", __func__);
    DevConfigAll* config = nullptr;
    COSAPI_RET ret = m_config.getCurConfig(&config);
    if (ret != cosret::OK) {
        return giveUp(ret);
    }
    m_library.setLibraryConfigure(1);
    if (abandoned(goOn)) {
        return leaveConnection(m_state, cosret::DEV_OP_CANCEL);
    }
    if (m_state.m_bioDevs.connected && !force) {
        // Checked before linkWorks(), so that no exchange starts once the time is up; the
        // connection then stays open for the next call.
        if (devio::ExchangeDeadline::passed()) {
            return outOfTime();
        }
        if (linkWorks()) {
            TR_LOG("leave function %s, return code 0x%x", __func__, cosret::OK);
            return cosret::OK;
        }
    }
    // Reached with an open module when `force` is set or when the link did not answer; both need
    // the old handle closed before a new one is opened.
    if (m_state.m_bioDevs.connected) {
        disconnect();
    } else {
        TR_LOG("not connected yet, start connetting...");
    }
    for (int k = 0; k < kConnectAttempts; ++k) {
        if (abandoned(goOn)) {
            return leaveConnection(m_state, cosret::DEV_OP_CANCEL);
        }
        if (devio::ExchangeDeadline::passed()) {
            return outOfTime();
        }
        // A fresh context for each attempt, so nothing that a failed attempt wrote to it reaches
        // the next.
        _cosDeviceContext context{};
        ret = connectAttempt(*config, context);
        if (ret == cosret::OK) {
            TR_LOG("leave function %s, return code 0x%x", __func__, ret);
            return ret;
        }
        // connectAttempt() can fail after the module was opened, for example while reading its
        // settings. Closing comes before the deadline check because outOfTime() records
        // DEV_TIMEOUT as the reason just for a closed module.
        disconnect();
        // Whatever an exchange that the deadline cut short made the attempt answer.
        if (devio::ExchangeDeadline::passed()) {
            return outOfTime();
        }
        if (!isTransient(ret)) {
            return giveUp(ret);
        }
        TR_LOG("retryCount = %zd", static_cast<size_t>(k));
        // What a list answers while the module stays closed, should no attempt follow.
        m_state.m_closedBy = ret;
    }
    // Five transient failures in a row end here with the answer of the last one.
    return giveUp(ret);
}

// Fills the enumeration table with the supported elements; a failed enumeration
// counts as none found.
size_t FingerServiceDevice::enumerateSupported() {
    BioDevs& devs = m_state.m_bioDevs;
    // Goes in as the room offered to deviceEnum() and is then taken as the number of elements
    // found.
    size_t count = kEnumCapacity;
    if (deviceEnum(m_library, m_config, devs.enumElements, &count) != cosret::OK) {
        count = 0;
    }
    devs.devCount = count;
    return count;
}

// Connects the selected element for use; CONNECT_FAIL when it cannot be opened.
COSAPI_RET FingerServiceDevice::openSelected(_cosDeviceContext& context) {
    BioDevs& devs = m_state.m_bioDevs;
    const _COSAPI_ENUM_ELEMENT& element = devs.enumElements[devs.devIndex];
    const COSAPI_RET ret = m_library.connect(&element, &context, &m_state.m_context);
    TR_LOG("COSAPI_Connect %s(%d) return %s", element.szDevName, element.nCOSType,
           TR_Util_GetCOSAPIRetString(ret));
    if (ret != cosret::OK) {
        // The handle is cleared whatever the library left in it, so that no later call uses it.
        m_state.m_context = nullptr;
        // The library's own code goes to the log alone; with CONNECT_FAIL in its place connect()
        // treats each failed opening as worth another try.
        return cosret::CONNECT_FAIL;
    }
    devs.connected = true;
    // The caller's context is a local variable, while later exchanges and the closing pass
    // &m_options; the copy keeps them on the settings the connection was opened with.
    m_state.m_options = context;
    return cosret::OK;
}

// One full pass from enumeration to a ready module. On failure it may leave the connection open;
// connect() closes it. A non-transient answer from any step before the calibration ends the whole
// connect().
COSAPI_RET FingerServiceDevice::connectAttempt(DevConfigAll& config, _cosDeviceContext& context) {
    BioDevs& devs = m_state.m_bioDevs;
    if (enumerateSupported() == 0) {
        TR_LOG("enum found no supported device");
        return cosret::ENUM_FAIL;
    }
    m_library.sleep(kEnumSettlePause);
    // Set before the firmware step, because checkTargetBack() looks for the returning module at
    // this index.
    devs.devIndex = 0;
    COSAPI_RET ret =
        serial_get_connect_dev_context(m_config, devs.enumElements[0].nCOSType, &context, true);
    if (ret == cosret::OK) {
        // Runs while the service holds no connection, as the transfer opens and closes its own. It
        // may also refill the enumeration table, which is why openSelected() reads the element
        // afresh afterwards.
        ret = try_update_firmware(devs.enumElements[devs.devIndex], context);
    }
    if (ret != cosret::OK) {
        return ret;
    }
    switchSerialSpeed(config, context);
    ret = openSelected(context);
    if (ret == cosret::OK) {
        ret = readDeviceSettings();
    }
    if (ret != cosret::OK) {
        return ret;
    }
    // The result is just logged: a module that could not be calibrated still counts as connected.
    TR_LOG("smartCalibrate return %s", TR_Util_GetCOSAPIRetString(smartCalibrate()));
    // Runs after a successful opening and then clears m_need_sync, so later reconnections skip it
    // until the mark is set again.
    if (config.m_sync_device_records != 0 && m_state.m_need_sync) {
        syncInvalidDeviceRecords();
        syncInvalidSystemStores();
        m_state.m_need_sync = false;
    }
    return cosret::OK;
}

// Device information, per-device settings, selective suspend and the product filter.
COSAPI_RET FingerServiceDevice::readDeviceSettings() {
    BioDevs& devs = m_state.m_bioDevs;
    // Read aside: an attempt that fails here leaves the information of the module last
    // connected, by which a list holds the record files while a worker reconnects.
    _COSAPI_DevInfo read{};
    COSAPI_RET ret =
        m_library.getDeviceInfo(m_state.m_context, &m_state.m_options, kFullInfo, &read);
    TR_LOG("COSAPI_GetDeviceInfo return %s", TR_Util_GetCOSAPIRetString(ret));
    if (ret == cosret::NOT_SUPPORTED) {
        // Cleared again so that nothing from the refused query mixes with the reduced answer.
        read = _COSAPI_DevInfo{};
        ret = m_library.getDeviceInfo(m_state.m_context, &m_state.m_options, kReducedInfo, &read);
        TR_LOG("COSAPI_GetDeviceInfo return %s", TR_Util_GetCOSAPIRetString(ret));
    }
    if (ret != cosret::OK) {
        return ret;
    }
    _COSAPI_DevInfo& info = devs.devInfos[devs.devIndex];
    info = read;
    TR_LOG("use chip id instead of sn");
    // From here on the serial number field holds the chip id. snHex() reads that field, so the
    // calibration log written later in the attempt is keyed by the chip id.
    std::memcpy(info.pbSerialNumber, info.pbChipID, sizeof(info.pbSerialNumber));
    CommUtil_RecData("trfinger", 4, __FILE__, __func__, __LINE__,
                     "m_bioDevs.devInfos[m_bioDevs.devIndex].pbSerialNumber", info.pbSerialNumber,
                     sizeof(info.pbSerialNumber));
    const _COSAPI_COSTYPE cosType = devs.enumElements[devs.devIndex].nCOSType;
    const _COSAPI_PID product = static_cast<_COSAPI_PID>(info.dwProductID);
    _tr_features& features = devs.features[devs.devIndex];
    ret = set_features(cosType, info.pbCOSVersion, sizeof(info.pbCOSVersion), product,
                       info.dwFPStartIndex, info.dwFPIndexEnd, &features);
    if (ret != cosret::OK) {
        return ret;
    }
    if (features.support_usb_selective_suspend != 0) {
        m_library.setUSBSelectiveSuspend(m_state.m_context, &m_state.m_options,
                                         kSelectiveSuspendIdle);
    }
    m_state.m_poa.m_poa_supported = features.support_fast_launch_poa != 0;
    // Comes last, so information and features are already stored when a product is refused.
    // NOT_SUPPORTED is not transient, and connect() gives up on it.
    return check_pid_supported_ex(cosType, product);
}

// Moves a module from 57600 to the configured speed over a short connection of its own. With a
// configured 115200, the context is set to 57600, the module is opened, told to switch to 115200
// and closed, and the context returns to 115200 for openSelected().
void FingerServiceDevice::switchSerialSpeed(DevConfigAll& config, _cosDeviceContext& context) {
    if (config.m_uart_change_from_57600 == 0 || context.baudRate == kSlowBaudrate) {
        return;
    }
    const uint32_t target = context.baudRate;
    TR_LOG("destination baudrate is %d, not 57600", target);
    context.baudRate = kSlowBaudrate;
    const BioDevs& devs = m_state.m_bioDevs;
    const _COSAPI_ENUM_ELEMENT& element = devs.enumElements[devs.devIndex];
    // A local handle keeps m_context and the connected mark out of this short connection.
    void* slow = nullptr;
    const COSAPI_RET ret = m_library.connect(&element, &context, &slow);
    TR_LOG("COSAPI_Connect %s(%d) return %s", element.szDevName, element.nCOSType,
           TR_Util_GetCOSAPIRetString(ret));
    if (ret == cosret::OK) {
        TR_LOG("connect success with 57600, change to %d", target);
        const COSAPI_RET switched =
            m_library.switchSerialParameter(slow, &context, target, 0, 3, 0, 0);
        TR_LOG("COSAPI_SwitchSerialParameter return %s", TR_Util_GetCOSAPIRetString(switched));
        m_library.disConnect(slow, &context);
    }
    // Restored also when the slow opening failed; the caller then tries the configured speed all
    // the same.
    context.baudRate = target;
}

// Probes the element at devIndex; cosType merely selects the configuration entry, so the caller
// must have set both to match. Every path ends in disconnect(), which also closes a connection
// that was open before the call.
COSAPI_RET FingerServiceDevice::try_connect(_COSAPI_COSTYPE cosType) {
    TR_LOG("enter function %s", __func__);
    DevConfigAll* config = nullptr;
    const DevConfigSupportCOSType* entry = nullptr;
    COSAPI_RET ret = m_config.getCurConfig(&config);
    if (ret == cosret::OK) {
        m_library.setLibraryConfigure(1);
        ret = entryFor(cosType, &entry, nullptr);
    }
    // With the test switched off the element is accepted without any exchange.
    if (ret == cosret::OK && entry->m_communicate_test_when_enum == 0) {
        TR_LOG("m_communicate_test_when_enum is %d, no need to check communicate", 0);
    } else if (ret == cosret::OK) {
        ret = communicationTest(*config);
    }
    disconnect();
    TR_LOG("leave function %s, return code 0x%x", __func__, ret);
    return ret;
}

// One device-information command over a connection of its own. A reply lost or late
// on the way fails one attempt, not the module: the exchange is tried again, on the
// same connection when it was made, so that a late reply is read away first.
COSAPI_RET FingerServiceDevice::communicationTest(DevConfigAll& config) {
    COSAPI_RET ret = cosret::OK;
    for (int attempt = 1; attempt <= kTestAttempts; ++attempt) {
        ret = testExchange(config);
        // Ends the loop on success as well as on a failure that repeating would not mend; after
        // the last attempt the transient code itself is returned.
        if (!isTransient(ret)) {
            break;
        }
        TR_LOG("communication test %d/%d failed: %s", attempt, kTestAttempts,
               TR_Util_GetCOSAPIRetString(ret));
    }
    return ret;
}

COSAPI_RET FingerServiceDevice::testExchange(DevConfigAll& config) {
    BioDevs& devs = m_state.m_bioDevs;
    // The first attempt opens the module and leaves it open, so a repeat sends just the command
    // again. If the opening itself failed, the repeat starts with the opening.
    if (!devs.connected) {
        const _COSAPI_ENUM_ELEMENT& element = devs.enumElements[devs.devIndex];
        _cosDeviceContext context{};
        serial_get_connect_dev_context(m_config, element.nCOSType, &context, true);
        switchSerialSpeed(config, context);
        const COSAPI_RET ret = openSelected(context);
        if (ret != cosret::OK) {
            return ret;
        }
    }
    const COSAPI_RET ret = m_library.getDeviceInfo(
        m_state.m_context, &m_state.m_options, devinfo::COS_VERSION, &devs.devInfos[devs.devIndex]);
    TR_LOG("COSAPI_GetDeviceInfo return %s", TR_Util_GetCOSAPIRetString(ret));
    return ret;
}
