/*
 * Starts and stops the service and guards its bus side. Construction starts the power monitor
 * thread, clears leftovers of interrupted writes and then, if the configuration asks for it,
 * enumerates and connects a module in bounded rounds. Checks on callers and arguments answer a
 * refusal as an error on the current bus message, taken from the parent context. Worker statuses
 * arrive through queued connections at the relay slots, which log them and emit the bus signals;
 * the Emit slots for statuses reach the same relays after a caller check.
 */
#include "service/FingerService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "service/FingerRecordFiles.h"
#include "service/FingerThread.h"
#include "service/TR_Util.h"

namespace {

const char kInterfaceName[] = "com.vantorisk.tr560.fprint";
constexpr uint32_t kPauseBeforeConnectMs = 32;
// A finger name fills a 512-byte record field with its terminator.
constexpr int kMaxFingerNameBytes = 511;

}  // namespace

FingerService::FingerService(FingerServiceContext* parent, DeviceLibrary& library,
                             ConfigManager& config, FingerRecordFiles& files,
                             const FingerFirmware& firmware)
    : QDBusAbstractAdaptor(parent), FingerServiceBase(library, config, files, firmware) {
    serviceState().m_poa.clear();
    serviceState().m_poa.clear();
    locks().m_sleeping = false;
    setAutoRelaySignals(true);
    // The thread runs alongside the rest of the construction, so the rounds and sleeps of the
    // start-up enumeration do not hold back its start.
    m_monitorThread = std::thread([this] { power_state_monitor(); });
    files.removeWriteLeftovers();
    config.removeWriteLeftovers();
    startUp(config);
}

FingerService::~FingerService() {
    stop_power_state_monitor();
    // Destroying a std::thread that is still joinable ends the process, so it is joined here, and
    // the module is disconnected once the monitor has ended.
    if (m_monitorThread.joinable()) {
        m_monitorThread.join();
    }
    deviceSide().disconnect();
}

void FingerService::startUp(ConfigManager& config) {
    DevConfigAll* all = nullptr;
    if (config.getCurConfig(&all) != cosret::OK) {
        return;
    }
    serviceState().m_need_check_dev_count = all->m_need_check_dev_count != 0;
    if (!serviceState().m_need_check_dev_count) {
        return;
    }
    // With a retry count of 3 and a gap of 500, three empty rounds sleep 500 ms each, the last one
    // included; a count of 0 or less makes no round at all.
    const int32_t attempts = all->m_enum_retry_count;
    for (int32_t attempt = 1; attempt <= attempts; ++attempt) {
        if (enumerateAndConnect(config, attempt, attempts)) {
            return;
        }
        if (all->m_enum_retry_gap > 0) {
            CommUtil_Sleep(static_cast<uint32_t>(all->m_enum_retry_gap));
        }
    }
}

// One round of the start-up enumeration; true when a device was found (connected or not).
bool FingerService::enumerateAndConnect(ConfigManager& config, int32_t attempt, int32_t attempts) {
    TR_LOG("try to enum %zd / %zd time", static_cast<size_t>(attempt),
           static_cast<size_t>(attempts));
    FingerServiceState& state = serviceState();
    state.m_context = nullptr;
    locks().clearRequests();
    BioDevs& devs = state.m_bioDevs;
    devs.reset();
    // Goes in as the room in enumElements and comes back as the number of devices found; a failed
    // enumeration counts as none, which lets the caller try another round.
    size_t count = kTrMaxDevices;
    if (deviceEnum(library(), config, devs.enumElements, &count) != cosret::OK) {
        count = 0;
    }
    devs.devCount = count;
    if (count == 0) {
        return false;
    }
    CommUtil_Sleep(kPauseBeforeConnectMs);
    devs.devIndex = 0;
    const _COSAPI_ENUM_ELEMENT& element = devs.enumElements[0];
    _cosDeviceContext options{};
    serial_get_connect_dev_context(config, static_cast<_COSAPI_COSTYPE>(element.nCOSType), &options,
                                   true);
    COSAPI_RET tested = deviceSide().try_connect(static_cast<_COSAPI_COSTYPE>(element.nCOSType));
    // A module left in its loader (an update cut short) answers no test; the update, where
    // it is allowed, brings it back, and the test then decides on the module it brought.
    const bool inLoader = tested != cosret::OK && deviceSide().runsItsLoader(element, options);
    if (inLoader && deviceSide().try_update_firmware(element, options) == cosret::OK) {
        // The type is read again through devIndex, not taken from the first element, and this
        // second status replaces the first, so a module recovered from its loader is kept.
        tested = deviceSide().try_connect(
            static_cast<_COSAPI_COSTYPE>(devs.enumElements[devs.devIndex].nCOSType));
    }
    // A module that fails the test is dropped from the count, yet the round still returns true:
    // the retries are for finding a device, not for connecting to one.
    if (tested != cosret::OK) {
        devs.devCount = 0;
    } else if (!inLoader) {
        // The status is not looked at, as the module already passed its test; one that was found
        // in its loader had its update above and skips this.
        deviceSide().try_update_firmware(element, options);
    }
    return true;
}

QString FingerService::name() const {
    return QString::fromLatin1(kInterfaceName);
}

FingerServiceContext* FingerService::getBusContext() {
    if (m_bus_context == nullptr) {
        m_bus_context = qobject_cast<FingerServiceContext*>(parent());
    }
    return m_bus_context;
}

// Only a bus call from root passes: a call without a bus message to check has no
// caller to vouch for (the workers' statuses reach the bus through the relays).
bool FingerService::callerAllowed() {
    FingerServiceContext* context = getBusContext();
    if (context == nullptr || !context->calledFromDBus()) {
        TR_LOG("refused a call without a bus caller");
        return false;
    }
    QDBusConnectionInterface* bus = context->connection().interface();
    // The bus itself supplies the uid behind the sender's connection, so the caller does not get
    // to state it; a failed lookup is refused like a uid other than 0.
    QDBusReply<uint> uid = bus->serviceUid(context->message().service());
    if (uid.isValid() && uid.value() == 0) {
        return true;
    }
    context->sendErrorReply(QDBusError::AccessDenied,
                            QStringLiteral("The fingerprint service serves root only"));
    return false;
}

void FingerService::refuseCall(QDBusError::ErrorType type, const QString& message) {
    FingerServiceContext* context = getBusContext();
    if (context != nullptr && context->calledFromDBus()) {
        context->sendErrorReply(type, message);
    }
}

void FingerService::refuseStatus(const QString& what, COSAPI_RET status) {
    refuseCall(QDBusError::Failed, QStringLiteral("%1: %2").arg(
                                       what, TR_Util_GetCOSAPIRetString(static_cast<int>(status))));
}

bool FingerService::validUser(const QString& id) {
    if (FingerRecordFiles::isValidUserId(id.toUtf8().toStdString())) {
        return true;
    }
    refuseCall(QDBusError::InvalidArgs, QStringLiteral("Invalid user id"));
    return false;
}

bool FingerService::validFinger(const QString& finger) {
    const QByteArray bytes = finger.toUtf8();
    // The limit counts UTF-8 bytes, not characters: 170 three-byte characters make 510 bytes and
    // pass, 171 make 513 and are refused. A zero byte inside would end the name early where it is
    // read as a C string.
    if (bytes.size() <= kMaxFingerNameBytes && !bytes.contains('\0')) {
        return true;
    }
    refuseCall(QDBusError::InvalidArgs, QStringLiteral("Invalid finger name"));
    return false;
}

// Queued, also for a status sent on the bus thread (an operation asked for while not
// claimed): a client that listens once its call has returned still gets the status.
void FingerService::connectWorker(FingerThread* worker) {
    QObject::connect(worker, &FingerThread::EnrollStatus, this, &FingerService::relayEnrollStatus,
                     Qt::QueuedConnection);
    QObject::connect(worker, &FingerThread::VerifyStatus, this, &FingerService::relayVerifyStatus,
                     Qt::QueuedConnection);
}

void FingerService::EmitEnrollStatus(const QString& id, int code, const QString& msg) {
    if (callerAllowed()) {
        relayEnrollStatus(id, code, msg);
    }
}

void FingerService::EmitVerifyStatus(const QString& id, int code, const QString& msg) {
    if (callerAllowed()) {
        relayVerifyStatus(id, code, msg);
    }
}

// No caller check here: a status delivered from a worker has no bus message behind it, and
// callerAllowed would refuse it.
void FingerService::relayEnrollStatus(const QString& id, int code, const QString& msg) {
    TR_LOG("EmitEnrollStatus id=%s, code=%d, msg=%s", id.toUtf8().constData(), code,
           msg.toUtf8().constData());
    emit EnrollStatus(id, code, msg);
}

void FingerService::relayVerifyStatus(const QString& id, int code, const QString& msg) {
    TR_LOG("EmitVerifyStatus id=%s, code=%d, msg=%s", id.toUtf8().constData(), code,
           msg.toUtf8().constData());
    emit VerifyStatus(id, code, msg);
}

void FingerService::EmitTouch(const QString& id, bool pressed) {
    if (!callerAllowed()) {
        return;
    }
    emit Touch(id, pressed);
}
