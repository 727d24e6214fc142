#ifndef SERVICE_FINGERSERVICE_H
#define SERVICE_FINGERSERVICE_H

#include <QDBusAbstractAdaptor>
#include <QDBusError>
#include <QString>
#include <QStringList>
#include <thread>

#include "service/FingerServiceBase.h"
#include "service/FingerServiceContext.h"

// The fingerprint service's interface on the system bus: its methods, signals and
// read-only properties. Only root may call it; the bus policy says so as well.
class FingerService : public QDBusAbstractAdaptor, public FingerServiceBase {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.vantorisk.tr560.fprint")
    Q_CLASSINFO("D-Bus ObjPath", "/com/vantorisk/tr560")
    Q_PROPERTY(QString Name READ name)
    Q_PROPERTY(int State READ state)
    Q_PROPERTY(int Type READ type)
    Q_PROPERTY(int Capability READ capability)

  public:
    FingerService(FingerServiceContext* parent, DeviceLibrary& library, ConfigManager& config,
                  FingerRecordFiles& files, const FingerFirmware& firmware);
    ~FingerService() override;

    QString name() const;
    int state() const { return serviceState().m_state; }
    int type() const { return 2; }
    int capability() const { return 0; }
    FingerServiceContext* getBusContext();

  public slots:
    void Claim(const QString& id, bool claimed);
    void Enroll(const QString& id, const QString& finger);
    void StopEnroll();
    void Verify(const QString& finger);
    void StopVerify();
    void DeleteFinger(const QString& id, const QString& finger);
    void DeleteAllFingers(const QString& id);
    QStringList ListFingers(const QString& id);
    void RenameFinger(const QString& id, const QString& finger, const QString& newName);
    void CloseDevice();
    void EmitEnrollStatus(const QString& id, int code, const QString& msg);
    void EmitVerifyStatus(const QString& id, int code, const QString& msg);
    void EmitTouch(const QString& id, bool pressed);

  signals:
    void EnrollStatus(const QString& id, int code, const QString& msg);
    void VerifyStatus(const QString& id, int code, const QString& msg);
    void Touch(const QString& id, bool pressed);

  protected:
    void connectWorker(FingerThread* worker) override;

  private slots:
    // The workers' statuses, logged and sent as the bus signals.
    void relayEnrollStatus(const QString& id, int code, const QString& msg);
    void relayVerifyStatus(const QString& id, int code, const QString& msg);

  private:
    void startUp(ConfigManager& config);
    bool enumerateAndConnect(ConfigManager& config, int32_t attempt, int32_t attempts);

    // Refuses (with a bus error) a caller that is not root.
    bool callerAllowed();
    // Refuses (with a bus error) a user id that cannot name a directory, or a finger
    // name that does not fit its record field.
    bool validUser(const QString& id);
    // Answers the current bus call with an error (nothing for calls from inside).
    void refuseCall(QDBusError::ErrorType type, const QString& message);
    // Answers the current bus call with Failed: what did not happen, and the status why.
    void refuseStatus(const QString& what, COSAPI_RET status);
    bool validFinger(const QString& finger);

    bool refuseFailure(COSAPI_RET listed, COSAPI_RET changed, const char* change);
    void refuseDelete(COSAPI_RET listed, COSAPI_RET changed, const DeletedFingers& deleted,
                      const char* change);
    // Whether the user has record files, or they could not be listed.
    bool hasRecordFiles(const QString& id);
    COSAPI_RET listFingers(QStringList& names);
    // The names of the user's record files; `askModule` false takes the files of the
    // module last connected without a command to it.
    COSAPI_RET listStores(QStringList& names, bool askModule);

    FingerServiceContext* m_bus_context = nullptr;  // cache of getBusContext
    std::thread m_monitorThread;
};

#endif
