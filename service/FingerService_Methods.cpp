// The working methods of the bus interface.
#include <vector>

#include "COSAPI/DeviceIo/CommUtility/CommMutex.h"
#include "COSAPI/protocol/NamedMutexHold.h"
#include "service/FingerService.h"
#include "service/TR_Util.h"

namespace {

COSAPI_RET logLeave(const char* function, COSAPI_RET status) {
    TR_LOG("leave function %s, return code 0x%x", function, status);
    return status;
}

}  // namespace

// A client that took a failed claim for done would go on to verify the user of the claim
// before: the failure is answered as one.
void FingerService::Claim(const QString& id, bool claimed) {
    if (!callerAllowed() || !validUser(id)) {
        return;
    }
    const COSAPI_RET ret = FingerServiceCore::Claim(id, claimed);
    if (ret != cosret::OK) {
        refuseStatus(QStringLiteral("The device could not be claimed"), ret);
    }
}

void FingerService::Enroll(const QString& id, const QString& finger) {
    if (!callerAllowed() || !validUser(id) || !validFinger(finger)) {
        return;
    }
    // Two fingers of one name could no longer be told apart, as a rename refuses too.
    bool taken = false;
    const COSAPI_RET listed = files().hasFinger(utf8(id), utf8(finger).c_str(), &taken);
    if (taken) {
        TR_LOG("id = %s already has a finger %s", utf8(id).c_str(), utf8(finger).c_str());
        refuseCall(QDBusError::InvalidArgs, QStringLiteral("Finger Name Redundant"));
        return;
    }
    if (!refuseFailure(listed, cosret::OK, "The finger could not be enrolled")) {
        FingerServiceCore::Enroll(id, finger);
    }
}

void FingerService::StopEnroll() {
    if (callerAllowed()) {
        FingerServiceCore::StopEnroll();
    }
}

void FingerService::Verify(const QString& finger) {
    if (callerAllowed() && validFinger(finger)) {
        FingerServiceCore::Verify(finger);
    }
}

void FingerService::StopVerify() {
    if (callerAllowed()) {
        FingerServiceCore::StopVerify();
    }
}

void FingerService::DeleteFinger(const QString& id, const QString& finger) {
    if (!callerAllowed() || !validUser(id) || !validFinger(finger)) {
        return;
    }
    TR_LOG("enter function %s", __func__);
    TR_LOG("id = %s, finger = %s", utf8(id).c_str(), utf8(finger).c_str());
    COSAPI_RET listed = cosret::OK;
    DeletedFingers deleted;
    const COSAPI_RET ret = logLeave(__func__, deleteFinger(id, finger, &listed, &deleted));
    refuseDelete(listed, ret, deleted, "The finger could not be deleted");
}

void FingerService::DeleteAllFingers(const QString& id) {
    if (!callerAllowed() || !validUser(id)) {
        return;
    }
    TR_LOG("enter function %s", __func__);
    TR_LOG("id = %s", utf8(id).c_str());
    COSAPI_RET listed = cosret::OK;
    DeletedFingers deleted;
    const COSAPI_RET ret = logLeave(__func__, deleteAllFingers(id, &listed, &deleted));
    refuseDelete(listed, ret, deleted, "The fingers could not be deleted");
}

// A delete that took some of the fingers but not all says so: the next one goes on with the
// rest.
void FingerService::refuseDelete(COSAPI_RET listed, COSAPI_RET changed,
                                 const DeletedFingers& deleted, const char* change) {
    if (listed != cosret::OK || changed == cosret::OK || deleted.gone == 0 ||
        deleted.gone >= deleted.listed) {
        refuseFailure(listed, changed, change);
        return;
    }
    refuseStatus(QStringLiteral("Not all the fingers could be deleted yet, %1 of %2 were; deleting "
                                "again goes on with the rest")
                     .arg(deleted.gone)
                     .arg(deleted.listed),
                 changed);
}

// Answers a delete or a rename that did not happen, or happened only in part, with the
// status that stopped it: the listing of the user's fingers, or the change itself; an
// enrolment whose name check could not list the fingers, or a listing, likewise. A user without
// record files (a listing that found nothing) has nothing to act on. Whether the call was refused.
bool FingerService::refuseFailure(COSAPI_RET listed, COSAPI_RET changed, const char* change) {
    if (listed == cosret::FILE_NOT_FOUND || (listed == cosret::OK && changed == cosret::OK)) {
        return false;
    }
    const bool unlisted = listed != cosret::OK;
    refuseStatus(
        unlisted ? QStringLiteral("The fingers could not be listed") : QString::fromUtf8(change),
        unlisted ? listed : changed);
    return true;
}

QStringList FingerService::ListFingers(const QString& id) {
    QStringList names;
    if (!callerAllowed() || !validUser(id)) {
        return names;
    }
    TR_LOG("enter function %s", __func__);
    TR_LOG("id = %s", utf8(id).c_str());
    locks().m_getlist_request = true;
    CommUtil_Mutex_Lock(locks().m_getlist_mutex);
    COSAPI_RET listed = cosret::OK;
    {
        UserScope user(serviceState().m_id, id);
        TR_LOG("getting list...");
        // Lent by a worker between two of its steps, the module is not asked: it may owe
        // the library's own poll an answer, which a command of the list's would take.
        listed = logLeave(__func__,
                          locks().workerHolds() ? listStores(names, false) : listFingers(names));
    }
    if (locks().m_getlist_request) {
        locks().endRequest(locks().m_getlist_request);
        CommUtil_Mutex_Unlock(locks().m_getlist_mutex);
    }
    // A list that could not be learnt is no list of fingers, but a user without record
    // files has none, whether the module answers or not.
    if (listed != cosret::OK && hasRecordFiles(id)) {
        refuseFailure(listed, listed, "The fingers could not be listed");
    }
    return names;
}

bool FingerService::hasRecordFiles(const QString& id) {
    size_t count = 0;
    const COSAPI_RET ret = files().readFingers(utf8(id), nullptr, &count);
    return ret != cosret::FILE_NOT_FOUND && (ret != cosret::OK || count != 0);
}

namespace {

bool isReconnectable(COSAPI_RET status) {
    switch (status) {
        case cosret::DEV_TIMEOUT:
        case cosret::COMMUNICATE_FAIL:
        case cosret::UNKOWN:
        case cosret::CONNECT_FAIL:
        case cosret::RECEIVE_DATA_INVALID:
        case cosret::CRYPTO_FAIL:
        case cosret::DEV_BUSY:
            return true;
        default:
            return false;
    }
}

constexpr size_t kMaxListReconnects = 4;

}  // namespace

// Lists the user's fingers, reconnecting (a bounded number of times) when the module
// does not answer.
COSAPI_RET FingerService::listFingers(QStringList& names) {
    COSAPI_RET ret = deviceSide().connect(false);
    if (ret != cosret::OK && !isReconnectable(ret)) {
        return ret;
    }
    // A module that timed out or failed to answer is reconnected at once.
    bool reconnectNow = ret == cosret::DEV_TIMEOUT || ret == cosret::COMMUNICATE_FAIL;
    size_t reconnects = 0;
    for (;;) {
        if (reconnectNow) {
            ++reconnects;
            TR_LOG("need reconnected, %s, reconnect count = %zd", TR_Util_GetCOSAPIRetString(ret),
                   reconnects);
            ret = deviceSide().connect(true);
            if (ret != cosret::OK) {
                CommUtil_RecLog("trfinger", 1, __FILE__, __func__, __LINE__,
                                "reconnected failed, %s", TR_Util_GetCOSAPIRetString(ret));
                return ret;
            }
        }
        if (ret == cosret::OK) {
            ret = listStores(names, true);
            if (ret == cosret::OK) {
                return ret;
            }
        }
        if (!isReconnectable(ret) || reconnects >= kMaxListReconnects) {
            return ret;
        }
        reconnectNow = true;
    }
}

COSAPI_RET FingerService::listStores(QStringList& names, bool askModule) {
    // A user without record files has nothing to renumber.
    files().reorderFinger(utf8(userId()));
    std::vector<_tr_store_data> stores(FingerServiceDevice::kRecordListCapacity);
    size_t m = FingerServiceDevice::kRecordListCapacity;
    const COSAPI_RET ret = askModule ? deviceSide().getValidStores(stores.data(), &m, nullptr)
                                     : deviceSide().getBoundStores(stores.data(), &m);
    if (ret != cosret::OK) {
        return ret;
    }
    for (size_t i = 0; i < m; ++i) {
        names.append(QString::fromUtf8(stores[i].finger_name));
        TR_LOG("finger[%zd]: %s", i, stores[i].finger_name);
    }
    TR_LOG("getting list over");
    return ret;
}

void FingerService::RenameFinger(const QString& id, const QString& finger, const QString& newName) {
    if (!callerAllowed() || !validUser(id) || !validFinger(finger) || !validFinger(newName)) {
        return;
    }
    TR_LOG("enter function %s", __func__);
    TR_LOG("id = %s, finger = %s, newName = %s", utf8(id).c_str(), utf8(finger).c_str(),
           utf8(newName).c_str());
    COSAPI_RET listed = cosret::OK;
    const COSAPI_RET ret = logLeave(__func__, renameFinger(id, finger, newName, &listed));
    // Whether the new name is taken is not known while the fingers cannot be listed.
    if (listed == cosret::OK && ret == cosret::IN_DATA_INVALID) {
        refuseCall(QDBusError::InvalidArgs, QStringLiteral("Finger Name Redundant"));
    } else {
        refuseFailure(listed, ret, "The finger could not be renamed");
    }
}

void FingerService::CloseDevice() {
    if (!callerAllowed()) {
        return;
    }
    TR_LOG("enter function %s", __func__);
    FingerServiceCore::StopVerify();
    protocol::NamedMutexHold op(locks().m_op_mutex);
    logLeave(__func__, deviceSide().disconnect());
}
