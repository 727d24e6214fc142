// The user's fingers deleted and renamed, as the bus's methods ask.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "COSAPI/DeviceIo/ExchangeDeadline.h"
#include "COSAPI/protocol/NamedMutexHold.h"
#include "service/FingerRecordList.h"
#include "service/FingerServiceBase.h"
#include "service/TR_Util.h"

// The user's module records and record files of one finger name, or of every name.
struct FingerServiceBase::UserFingers {
    FingerRecordList records{FingerServiceDevice::kRecordListCapacity};
    size_t recordCount = FingerServiceDevice::kRecordListCapacity;
    std::vector<_tr_store_data> stores =
        std::vector<_tr_store_data>(FingerServiceDevice::kRecordListCapacity);
    size_t storeCount = FingerServiceDevice::kRecordListCapacity;
    bool complete = true;  // whether every record file of the user could be read
    size_t gone = 0;       // the stores, at the front, whose fingers went

    void report(DeletedFingers* deleted) const {
        if (deleted != nullptr) {
            *deleted = DeletedFingers{storeCount, gone};
        }
    }
};

namespace {

// A delete or a rename answers within this of its call, inside the bus's default 25 s,
// however many records it takes, however late each answer comes and whatever it waits for
// first.
constexpr std::chrono::seconds kChangeAnswerTime{20};
// What follows the module work: the removal or renaming of the files and the answer.
constexpr std::chrono::seconds kChangeFinishTime{1};

}  // namespace

// Every wait of the work, the stop of a running worker and each exchange with the module
// among them, ends by the call's deadline. A worker that could not be stopped by then keeps
// the module: the user's fingers stay as they are, and the listing answers DEV_TIMEOUT.
template <class Work>
COSAPI_RET FingerServiceBase::forUser(const QString& id, COSAPI_RET* listed, Work work) {
    const devio::ExchangeDeadline bounded(devio::ExchangeDeadline::Clock::now() +
                                          kChangeAnswerTime - kChangeFinishTime);
    if (FingerServiceCore::StopVerify() == cosret::DEV_TIMEOUT) {
        *listed = cosret::DEV_TIMEOUT;
        return cosret::DEV_TIMEOUT;
    }
    protocol::NamedMutexHold op(locks().m_op_mutex);
    UserScope user(serviceState().m_id, id);
    return work();
}

// A user without a file of that name (of any name when null) leaves nothing to act on that
// the module could tell: the work answers from the files alone, at once.
void FingerServiceBase::connectWhenNamed(const char* finger) {
    const std::string user = utf8(userId());
    bool found = false;
    if (finger == nullptr) {
        size_t count = 0;
        found = files().readFingers(user, nullptr, &count) == cosret::OK && count != 0;
    } else {
        files().hasFinger(user, finger, &found);
    }
    if (found) {
        openConnection(false);
    }
}

COSAPI_RET FingerServiceBase::listUserFingers(const char* finger, UserFingers& fingers) {
    COSAPI_RET ret = fingers.records.status();
    if (ret == cosret::OK) {
        ret = getValidRecords(fingers.records.records(), &fingers.recordCount, finger);
    }
    if (ret == cosret::OK) {
        ret = deviceSide().getValidStores(fingers.stores.data(), &fingers.storeCount, finger,
                                          &fingers.complete);
    }
    return ret;
}

COSAPI_RET FingerServiceBase::deleteFinger(const QString& id, const QString& finger,
                                           COSAPI_RET* listed, DeletedFingers* deleted) {
    const std::string name = utf8(finger);
    return forUser(id, listed, [&] {
        serviceState().m_finger = finger;
        return deleteUserFinger(name.c_str(), listed, deleted);
    });
}

// A name that none of the user's valid files carries leaves no file to delete, unless a
// file that could not be read carries it. Such a file may carry it beside those read: what
// was read goes, and the file that stays is the failure.
COSAPI_RET FingerServiceBase::deleteUserFinger(const char* finger, COSAPI_RET* listed,
                                               DeletedFingers* deleted) {
    connectWhenNamed(finger);
    UserFingers fingers;
    COSAPI_RET ret = listUserFingers(finger, fingers);
    if (ret == cosret::OK && fingers.storeCount == 0 && !fingers.complete) {
        ret = cosret::DEV_STORAGE_ERROR;
    }
    *listed = ret;
    if (ret != cosret::OK) {
        return ret;
    }
    ret = deleteListed(fingers, finger);
    fingers.report(deleted);
    return ret == cosret::OK && !fingers.complete ? cosret::DEV_STORAGE_ERROR : ret;
}

COSAPI_RET FingerServiceBase::deleteAllFingers(const QString& id, COSAPI_RET* listed,
                                               DeletedFingers* deleted) {
    return forUser(id, listed, [&] { return deleteUserFingers(listed, deleted); });
}

COSAPI_RET FingerServiceBase::deleteUserFingers(COSAPI_RET* listed, DeletedFingers* deleted) {
    connectWhenNamed(nullptr);
    UserFingers fingers;
    COSAPI_RET ret = listUserFingers(nullptr, fingers);
    *listed = ret;
    if (ret != cosret::OK) {
        return ret;
    }
    // A finger whose file could not be read is still there, and so is its directory.
    const COSAPI_RET left = fingers.complete ? cosret::OK : cosret::DEV_STORAGE_ERROR;
    if (fingers.recordCount == 0) {
        // Entries that are not records go with a directory that holds no record either.
        size_t kept = fingers.stores.size();
        if (fingers.complete &&
            files().readFingers(utf8(userId()), fingers.stores.data(), &kept) == cosret::OK &&
            kept == 0) {
            removeUserDirectory();
        }
        return left;
    }
    ret = deleteListed(fingers, nullptr);
    fingers.report(deleted);
    if (ret == cosret::OK && fingers.complete) {
        removeUserDirectory();
    }
    return ret == cosret::OK ? left : ret;
}

// The listed fingers leave the module, then their files go. When the module's part did not
// go through as a whole, the files of the fingers whose records did go, as far as that could
// be learnt, go all the same, and the others stay whole.
COSAPI_RET FingerServiceBase::deleteListed(UserFingers& fingers, const char* finger) {
    size_t kept = fingers.recordCount;
    COSAPI_RET ret = deleteModuleRecords(fingers.records.records(), &kept, finger);
    const _COSAPI_FPRecord* held = fingers.records.records();
    const auto stays = [&](const _tr_store_data& store) {
        return std::any_of(held, held + kept, [&](const _COSAPI_FPRecord& record) {
            return deviceSide().isSameRecord(&store, &record) == cosret::OK;
        });
    };
    const auto end = fingers.stores.begin() + static_cast<std::ptrdiff_t>(fingers.storeCount);
    const size_t gone = static_cast<size_t>(std::remove_if(fingers.stores.begin(), end, stays) -
                                            fingers.stores.begin());
    const COSAPI_RET removed =
        gone == 0 ? cosret::OK : files().deleteFingers(utf8(userId()), fingers.stores.data(), gone);
    if (removed == cosret::OK) {
        fingers.gone = gone;
    }
    return ret == cosret::OK ? removed : ret;
}

// The records of the user's files of `finger` (null: of every name) leave the module, but
// for those that another record file still names: a copy of a record under another user or
// name is a finger too, and keeps its slot. A delete whose answer was lost is settled by the
// module's list, and the records left are asked again while each round takes at least one
// and the settling's bound, from the first round's give-up, has not passed. No slot delete
// starts that, with the reads that may settle it, would not end by the call's deadline.
// `count` becomes the number of the records, moved to the front, that stay on the module or
// may.
COSAPI_RET FingerServiceBase::deleteModuleRecords(_COSAPI_FPRecord* records, size_t* count,
                                                  const char* finger) {
    print_fp_list_ex(records, *count);
    size_t left = *count;
    COSAPI_RET ret = deviceSide().spareNamedElsewhere(records, &left, finger);
    if (ret != cosret::OK) {
        return ret;
    }
    std::optional<Clock::time_point> firstGaveUp;
    while (left != 0) {
        size_t held = left;
        const COSAPI_RET deleted = deleteInTurn(records, &held);
        if (!FingerServiceDevice::settledByList(deleted)) {
            // Every record went, one was refused, or the time is up for those not asked.
            ret = deleted;
            if (ret == cosret::OK && held != 0) {
                TR_LOG("the delete's time is up, the next call asks for the %zu records left",
                       held);
                ret = cosret::DEV_TIMEOUT;
            }
            left = held;
            break;
        }
        firstGaveUp = firstGaveUp.value_or(Clock::now());
        ret = deviceSide().settleDelete(records, &held, deleted);
        if (ret == cosret::OK || held == left) {
            break;
        }
        TR_LOG("%zu of the records left the module, %zu stay", left - held, held);
        left = held;
        if (FingerServiceDevice::settlingOver(*firstGaveUp, Clock::now())) {
            TR_LOG("the delete's time is up, the next call asks for the rest");
            break;
        }
    }
    *count = ret == cosret::OK ? 0 : left;
    return ret;
}

// The records leave the module one slot delete at a time, in order, until one fails or no
// more may start. Those whose delete answered success move behind the others, and `count`
// becomes the number of the others: the one whose delete failed, which answers its status,
// and those not asked.
COSAPI_RET FingerServiceBase::deleteInTurn(_COSAPI_FPRecord* records, size_t* count) {
    COSAPI_RET ret = cosret::OK;
    size_t went = 0;
    for (; went < *count && FingerServiceDevice::slotDeleteFits(); ++went) {
        ret = deleteRecords(&records[went], 1);
        if (ret != cosret::OK) {
            break;
        }
    }
    std::rotate(records, records + went, records + *count);
    *count -= went;
    return ret;
}

// Once the user's fingers have gone, so does the directory. What keeps it (an entry that
// the service did not make) keeps no finger: that is only logged.
void FingerServiceBase::removeUserDirectory() {
    std::string directory;
    COSAPI_RET ret = files().userDirectory(utf8(userId()), &directory);
    if (ret == cosret::OK) {
        ret = FingerRecordFiles::rmdir(directory.c_str());
    }
    if (ret != cosret::OK) {
        TR_LOG("the directory of %s stays, %s", utf8(userId()).c_str(),
               TR_Util_GetCOSAPIRetString(static_cast<int>(ret)));
    }
}

COSAPI_RET FingerServiceBase::renameFinger(const QString& id, const QString& finger,
                                           const QString& newName, COSAPI_RET* listed) {
    return forUser(id, listed, [&] { return renameUserFinger(finger, newName, listed); });
}

// A name that no file carries leaves nothing to rename, and needs no module, though a taken
// new name is still refused; while a file could not be read, the old name may be in it and
// the new one may be taken.
COSAPI_RET FingerServiceBase::renameUserFinger(const QString& finger, const QString& newName,
                                               COSAPI_RET* listed) {
    const std::string target = utf8(newName);
    bool found = false;
    *listed = files().hasFinger(utf8(userId()), utf8(finger).c_str(), &found);
    if (*listed == cosret::OK && !found) {
        *listed = files().hasFinger(utf8(userId()), target.c_str(), &found);
        return *listed == cosret::OK && found ? cosret::IN_DATA_INVALID : *listed;
    }
    if (*listed != cosret::OK) {
        return *listed;
    }
    openConnection(false);
    std::vector<_tr_store_data> stores(FingerServiceDevice::kRecordListCapacity);
    size_t m = FingerServiceDevice::kRecordListCapacity;
    bool complete = true;
    *listed = deviceSide().getValidStores(stores.data(), &m, nullptr, &complete);
    if (*listed == cosret::OK && !complete) {
        *listed = cosret::DEV_STORAGE_ERROR;
    }
    if (*listed != cosret::OK) {
        return *listed;
    }
    for (size_t i = 0; i < m; ++i) {
        if (target == stores[i].finger_name) {
            return cosret::IN_DATA_INVALID;
        }
    }
    return files().renameFinger(utf8(userId()), utf8(finger).c_str(), target.c_str());
}
