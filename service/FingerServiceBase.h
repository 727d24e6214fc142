#ifndef SERVICE_FINGERSERVICEBASE_H
#define SERVICE_FINGERSERVICEBASE_H

#include <QString>
#include <cstddef>
#include <string>

#include "deviceConfig/ConfigManager.h"
#include "service/FingerFirmware.h"
#include "service/FingerRecordFiles.h"
#include "service/FingerServiceCore.h"
#include "service/FingerServiceDevice.h"

class FingerThread;

// The service core joined to the module side: it owns the device handling and
// makes the workers, which connect, list, match and store through that and the
// record files it is given. The bus adaptor derives from it and routes the
// workers' signals.
class FingerServiceBase : public FingerServiceCore {
  public:
    FingerServiceBase(DeviceLibrary& library, ConfigManager& config, FingerRecordFiles& files,
                      const FingerFirmware& firmware);
    // The worker uses the device side: it ends before that goes.
    ~FingerServiceBase() override;

    FingerServiceDevice& deviceSide() { return m_device; }
    FingerRecordFiles& files() { return m_files; }

    // The worker's connection: a stop or a claim abandons it between two of its steps.
    COSAPI_RET connect(bool force) override;
    uint64_t enrollTouchCount() const override;
    COSAPI_RET getValidRecords(_COSAPI_FPRecord* records, size_t* count,
                               const char* finger) override;
    COSAPI_RET findFreeSlot(size_t start, const _COSAPI_FPRecord* records, size_t count,
                            size_t* slot) override;
    COSAPI_RET fpRecord2StoreData(const _COSAPI_FPRecord* record, _tr_store_data* store) override;
    COSAPI_RET storeFinger(const QString& id, const _tr_store_data* store) override;
    COSAPI_RET isFPRecordsIdentical(const _COSAPI_FPRecord* a, const _COSAPI_FPRecord* b) override;
    void print_fp_list_ex(const _COSAPI_FPRecord* records, size_t count) override;

    // Of the user's fingers that a delete listed, how many went: their records left the
    // module and their files are gone.
    struct DeletedFingers {
        size_t listed = 0;
        size_t gone = 0;
    };
    // The work of the bus's deletes and rename for the user `id`, once a running
    // verification has stopped, under the operation lock. `listed` receives the status of
    // the listing of the user's fingers; each answers the status of the whole work. Each is
    // done with the module, as far as it got, within a bound of its call.
    COSAPI_RET deleteFinger(const QString& id, const QString& finger, COSAPI_RET* listed,
                            DeletedFingers* deleted = nullptr);
    COSAPI_RET deleteAllFingers(const QString& id, COSAPI_RET* listed,
                                DeletedFingers* deleted = nullptr);
    COSAPI_RET renameFinger(const QString& id, const QString& finger, const QString& newName,
                            COSAPI_RET* listed);

  protected:
    // A user id or a finger name as the record files and the module take it.
    static std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

    // Puts a user into m_id for one method and gives the previous one back.
    class UserScope {
      public:
        UserScope(QString& current, const QString& id) : m_current(current), m_saved(current) {
            m_current = id;
        }
        ~UserScope() { m_current = m_saved; }
        UserScope(const UserScope&) = delete;
        UserScope& operator=(const UserScope&) = delete;

      private:
        QString& m_current;
        QString m_saved;
    };

    // Routes a new worker's status signals; called before the worker starts.
    virtual void connectWorker(FingerThread* worker) = 0;

  private:
    QThread* newWorker(int mode, uint64_t ticket) override;
    COSAPI_RET openConnection(bool force) override;
    void reportUnclaimed(int mode, const QString& id) override;
    // A bus method's change of the fingers of the user `id`, bounded by a deadline from its
    // call: a running verification stops first, and the work runs under the operation lock.
    // `listed` receives DEV_TIMEOUT when the verification did not stop in time.
    template <class Work>
    COSAPI_RET forUser(const QString& id, COSAPI_RET* listed, Work work);
    // Checks the module's link first when the user's files name a finger of `finger` (of any
    // name when null).
    void connectWhenNamed(const char* finger);
    struct UserFingers;
    COSAPI_RET listUserFingers(const char* finger, UserFingers& fingers);
    using Clock = FingerServiceDevice::Clock;
    COSAPI_RET deleteUserFinger(const char* finger, COSAPI_RET* listed, DeletedFingers* deleted);
    COSAPI_RET deleteUserFingers(COSAPI_RET* listed, DeletedFingers* deleted);
    COSAPI_RET deleteListed(UserFingers& fingers, const char* finger);
    COSAPI_RET deleteModuleRecords(_COSAPI_FPRecord* records, size_t* count, const char* finger);
    COSAPI_RET deleteInTurn(_COSAPI_FPRecord* records, size_t* count);
    void removeUserDirectory();
    COSAPI_RET renameUserFinger(const QString& finger, const QString& newName, COSAPI_RET* listed);

    FingerRecordFiles& m_files;
    FingerServiceDevice m_device;
};

#endif
