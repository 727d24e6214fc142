#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusReply>
#include <QMetaClassInfo>
#include <cstdio>

#include "deviceConfig/ConfigManager.h"
#include "service/CosapiLibrary.h"
#include "service/FingerFirmware.h"
#include "service/FingerRecordFiles.h"
#include "service/FingerService.h"
#include "service/TR_Util.h"

namespace {

// The value of one class-information entry of the adaptor, or null.
const char* classInfo(const QMetaObject& meta, const char* key) {
    const int index = meta.indexOfClassInfo(key);
    return index < 0 ? nullptr : meta.classInfo(index).value();
}

// Syslog may reach nobody (a machine without /dev/log), so why the service did not start
// goes to standard error too, where a terminal or the journal shows it. Returns false,
// for the caller to return.
bool reportNotStarted(const char* reason, const QString& detail = QString()) {
    if (detail.isEmpty()) {
        std::fprintf(stderr, "trfinger-service: not started: %s\n", reason);
    } else {
        std::fprintf(stderr, "trfinger-service: not started: %s: %s\n", reason,
                     detail.toLocal8Bit().constData());
    }
    return false;
}

bool deviceReady(const FingerServiceState& state) {
    if (!state.m_need_check_dev_count || state.m_bioDevs.devCount != 0) {
        return true;
    }
    TR_LOG("device not connected");
    if (!ConfigManager::getInstance()->loaded()) {
        return reportNotStarted("configuration not loaded",
                                QString::fromLatin1(ConfigManager::kConfigPath) +
                                    QStringLiteral(" is missing or not valid"));
    }
    return reportNotStarted(
        "device not connected",
        QStringLiteral("the configuration requires a fingerprint module at start "
                       "(need_check_dev_count) and none could be connected"));
}

// Reports why the bus did not give the service its name: no bus at all, another owner,
// or a refusal (Qt keeps the bus's error on its own thread, so the owner is asked for).
bool reportNameNotOwned(const QDBusConnection& bus, const QString& name) {
    if (!bus.isConnected()) {
        return reportNotStarted("no system bus", bus.lastError().message());
    }
    const QDBusReply<bool> owned = bus.interface()->isServiceRegistered(name);
    return reportNotStarted("name not owned",
                            name + (owned.isValid() && owned.value()
                                        ? QStringLiteral(": another process owns it")
                                        : QStringLiteral(": refused by the bus (its policy)")));
}

bool registerOnBus(QDBusConnection& bus, FingerServiceContext* context) {
    const char* interface = classInfo(FingerService::staticMetaObject, "D-Bus Interface");
    if (interface == nullptr) {
        TR_LOG("get D-Bus Interface info failed");
        return reportNotStarted("get D-Bus Interface info failed");
    }
    TR_LOG("D-Bus Interface: %s", interface);
    const QString name = QString::fromLatin1(interface);
    if (!bus.registerService(name)) {
        TR_LOG("registerService failed");
        return reportNameNotOwned(bus, name);
    }
    const char* path = classInfo(FingerService::staticMetaObject, "D-Bus ObjPath");
    if (path == nullptr) {
        TR_LOG("get D-Bus ObjPath info failed");
        return reportNotStarted("get D-Bus ObjPath info failed");
    }
    TR_LOG("D-Bus ObjPath: %s", path);
    if (!bus.registerObject(QString::fromLatin1(path), context, QDBusConnection::ExportAdaptors)) {
        TR_LOG("registerService failed");
        return reportNotStarted("object not registered", QString::fromLatin1(path));
    }
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    CosapiLibrary library;
    FingerRecordFiles files;
    auto* context = new FingerServiceContext();
    auto* service =
        new FingerService(context, library, *ConfigManager::getInstance(), files, g_firmwares());
    QDBusConnection bus = QDBusConnection::systemBus();

    if (!deviceReady(service->serviceState()) || !registerOnBus(bus, context)) {
        return -1;
    }
    return application.exec();
}
