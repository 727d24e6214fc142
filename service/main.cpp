#include <QCoreApplication>
#include <QDBusConnection>
#include <QMetaClassInfo>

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

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    CosapiLibrary library;
    FingerRecordFiles files;
    auto* context = new FingerServiceContext();
    auto* service =
        new FingerService(context, library, *ConfigManager::getInstance(), files, g_firmwares());
    QDBusConnection bus = QDBusConnection::systemBus();

    const FingerServiceState& state = service->serviceState();
    if (state.m_need_check_dev_count && state.m_bioDevs.devCount == 0) {
        TR_LOG("device not connected");
        return -1;
    }
    const char* interface = classInfo(FingerService::staticMetaObject, "D-Bus Interface");
    if (interface == nullptr) {
        TR_LOG("get D-Bus Interface info failed");
        return -1;
    }
    TR_LOG("D-Bus Interface: %s", interface);
    if (!bus.registerService(QString::fromLatin1(interface))) {
        TR_LOG("registerService failed");
        return -1;
    }
    const char* path = classInfo(FingerService::staticMetaObject, "D-Bus ObjPath");
    if (path == nullptr) {
        TR_LOG("get D-Bus ObjPath info failed");
        return -1;
    }
    TR_LOG("D-Bus ObjPath: %s", path);
    if (!bus.registerObject(QString::fromLatin1(path), context, QDBusConnection::ExportAdaptors)) {
        TR_LOG("registerService failed");
        return -1;
    }
    return application.exec();
}
