#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "service/FingerServiceDevice.h"
#include "service/TR_Util.h"

namespace {

// All users' record files, read whole. FILE_NOT_FOUND says that the base directory is not
// there at all; a base that cannot be listed is another failure.
struct AllStores {
    std::unique_ptr<_tr_store_data_ex[]> stores;
    size_t count = 0;
    std::vector<std::string> unread;  // the paths of what was not read as a record
    std::vector<std::string> failed;  // those of them that could not be read at all

    // Every record file there is was read.
    bool complete() const { return unread.empty(); }
};

COSAPI_RET readAllStores(const FingerRecordFiles& files, AllStores& all) {
    all.count = 0;
    COSAPI_RET ret = files.readAllFingers(nullptr, &all.count, nullptr, &all.unread, &all.failed);
    if (ret != cosret::OK || all.count == 0) {
        return ret;
    }
    all.stores.reset(new (std::nothrow) _tr_store_data_ex[all.count]());
    if (!all.stores) {
        return cosret::HOST_MEMORY;
    }
    return files.readAllFingers(all.stores.get(), &all.count, nullptr, &all.unread, &all.failed);
}

// The entries of the user's record files of `finger` (of every name when null).
std::vector<const _tr_store_data_ex*> entriesOf(const AllStores& all, const std::string& user,
                                                const char* finger) {
    std::vector<const _tr_store_data_ex*> entries;
    for (size_t f = 0; f < all.count; ++f) {
        if (user == all.stores[f].user_id &&
            FingerServiceDevice::fingerNameIs(all.stores[f].store, finger)) {
            entries.push_back(&all.stores[f]);
        }
    }
    return entries;
}

bool sameEntry(const _tr_store_data_ex& a, const _tr_store_data_ex& b) {
    return a.directory_device == b.directory_device && a.directory_inode == b.directory_inode &&
           std::strncmp(a.file_name, b.file_name, sizeof(a.file_name)) == 0;
}

}  // namespace

uint64_t FingerServiceDevice::ModuleLists::slotAt(size_t k) const {
    return vector ? ids[k].index : records[k].index;
}

COSAPI_RET FingerServiceDevice::confirmModuleLists(const ModuleLists& first) {
    COSAPI_RET ret = confirmModuleList(first.records.records(), first.records.m_count,
                                       first.vector ? COSAPI_FPRECORD_DATA : 0);
    if (ret == cosret::OK && first.vector) {
        ret = confirmModuleList(first.ids.records(), first.ids.m_count, COSAPI_FPRECORD_INDEX);
    }
    return ret;
}

// A module list that may be out of step can lack a slot that a finger holds: a slot that a
// record file names is never taken, whatever the module listed. A file or a user's directory
// that could not be read may name any slot, one that the module lacks among them, and would
// take back a finger enrolled there: no slot is taken while one stays unread. A file that is
// not a record names no slot that can be read from it: the list, read again and alike, says
// which slots hold a template (RECEIVE_DATA_INVALID when the two reads differ).
COSAPI_RET FingerServiceDevice::findFreeSlot(size_t start, const _COSAPI_FPRecord* list,
                                             size_t count, size_t* result) {
    if (result == nullptr || (list == nullptr && count != 0)) {
        return cosret::ARGUMENTBAD;
    }
    AllStores all;
    COSAPI_RET ret = readAllStores(m_files, all);
    if (ret == cosret::FILE_NOT_FOUND) {
        all.count = 0;
        ret = cosret::OK;
    } else if (ret == cosret::OK && !all.failed.empty()) {
        for (const std::string& path : all.failed) {
            TR_LOG("%s could not be read: no slot is taken", path.c_str());
        }
        ret = cosret::DEV_STORAGE_ERROR;
    } else if (ret == cosret::OK && !all.complete()) {
        for (const std::string& path : all.unread) {
            TR_LOG("%s was not read as a record: the slots are taken from the module's list",
                   path.c_str());
        }
        ret = confirmModuleList(list, count, COSAPI_FPRECORD_INDEX);
    }
    if (ret != cosret::OK) {
        return ret;
    }
    std::vector<size_t> used;
    for (size_t i = 0; i < count; ++i) {
        used.push_back(static_cast<size_t>(list[i].index));
    }
    for (size_t f = 0; f < all.count; ++f) {
        uint64_t slot = 0;
        if (isSameDevice(&all.stores[f].store) == cosret::OK &&
            storedSlot(all.stores[f].store, &slot)) {
            used.push_back(static_cast<size_t>(slot));
        }
    }
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    return FingerRecordFiles::findFreeIndex(start, used.data(), used.size(), result);
}

// A copy of a record (a restored backup, a file copied by hand, a hard link) is a finger as
// well: its slot goes only with the last directory entry that names it. One entry reached
// through a linked user directory is one finger under either user. While a record file or a
// user's directory could not be read, it may name any slot: every slot stays, as at the
// start-up synchronisation, which removes a slot that no record names once all reads. A file
// that was read and is no record names no slot that can be read from it, and stays so.
COSAPI_RET FingerServiceDevice::spareNamedElsewhere(_COSAPI_FPRecord* records, size_t* count,
                                                    const char* finger) {
    if (count == nullptr || (records == nullptr && *count != 0)) {
        return cosret::ARGUMENTBAD;
    }
    if (*count == 0) {
        return cosret::OK;
    }
    AllStores all;
    const COSAPI_RET ret = readAllStores(m_files, all);
    if (ret != cosret::OK) {
        return ret == cosret::FILE_NOT_FOUND ? cosret::OK : ret;
    }
    if (!all.failed.empty()) {
        for (const std::string& path : all.failed) {
            TR_LOG("%s could not be read: the slots stay on the module", path.c_str());
        }
        *count = 0;
        return cosret::OK;
    }
    const std::vector<const _tr_store_data_ex*> deleted =
        entriesOf(all, m_state.m_id.toStdString(), finger);
    const auto namedElsewhere = [&](const _COSAPI_FPRecord& record) {
        for (size_t f = 0; f < all.count; ++f) {
            const _tr_store_data_ex& other = all.stores[f];
            if (isSameRecord(&other.store, &record) == cosret::OK &&
                std::none_of(deleted.begin(), deleted.end(), [&](const _tr_store_data_ex* entry) {
                    return sameEntry(*entry, other);
                })) {
                TR_LOG("a record stays on the module: %s's finger %s names it too", other.user_id,
                       other.store.finger_name);
                return true;
            }
        }
        return false;
    };
    *count = static_cast<size_t>(
        std::partition(records, records + *count,
                       [&](const _COSAPI_FPRecord& record) { return !namedElsewhere(record); }) -
        records);
    return cosret::OK;
}

COSAPI_RET FingerServiceDevice::fetchModuleLists(ModuleLists& lists) {
    lists.vector = connectedFeatures().record_is_vector != 0;
    COSAPI_RET ret = fetchModuleList(lists.records, lists.vector ? COSAPI_FPRECORD_DATA : 0);
    if (ret != cosret::OK || !lists.vector) {
        return ret;
    }
    ret = fetchModuleList(lists.ids, COSAPI_FPRECORD_INDEX);
    if (ret == cosret::OK && lists.ids.m_count != lists.records.m_count) {
        TR_LOG("fpCount = %zd, idCount = %zd, not equal, error",
               static_cast<size_t>(lists.records.m_count), static_cast<size_t>(lists.ids.m_count));
        ret = cosret::IN_DATA_INVALID;
    }
    return ret;
}

// The configured slots; the end is computed wide so that a range reaching past
// the 32-bit limit does not wrap round to an empty one.
bool FingerServiceDevice::inConfiguredRange(uint64_t slot) const {
    const _tr_features& features = connectedFeatures();
    const uint64_t start = features.start_enroll_id;
    return slot >= start && slot < start + features.max_total_record_count;
}

COSAPI_RET FingerServiceDevice::syncInvalidSystemStores() {
    TR_LOG("enter function %s", __func__);
    AllStores all;
    ModuleLists lists;
    COSAPI_RET ret = readAllStores(m_files, all);
    if (ret == cosret::OK) {
        ret = fetchModuleLists(lists);
    }
    std::vector<size_t> lacking;
    for (size_t f = 0; ret == cosret::OK && f < all.count; ++f) {
        // A slot outside the range ends the walk and keeps the file.
        bool keep = false;
        for (size_t k = 0; k < lists.records.m_count && !keep; ++k) {
            keep = !inConfiguredRange(lists.slotAt(k)) ||
                   isSameRecord(&all.stores[f].store, &lists.records[k]) == cosret::OK;
        }
        if (!keep) {
            lacking.push_back(f);
        }
    }
    // Only what a second read lacks as well is gone (see confirmModuleList).
    if (!lacking.empty()) {
        ret = confirmModuleLists(lists);
    }
    for (size_t f = 0; ret == cosret::OK && f < lacking.size(); ++f) {
        const _tr_store_data_ex& gone = all.stores[lacking[f]];
        TR_LOG("delete invalid system record, user_id: %s", gone.user_id);
        m_files.deleteFingers(gone.user_id, &gone.store, 1);
    }
    TR_LOG("leave function %s, return code 0x%x", __func__, ret);
    return ret;
}

COSAPI_RET FingerServiceDevice::syncInvalidDeviceRecords() {
    TR_LOG("enter function %s", __func__);
    AllStores all;
    ModuleLists lists;
    COSAPI_RET ret = readAllStores(m_files, all);
    // Only a base directory that is not there at all holds no records.
    if (ret == cosret::FILE_NOT_FOUND) {
        all.count = 0;
        ret = cosret::OK;
    }
    // A record file that could not be read may stand for any module record.
    if (ret == cosret::OK && !all.complete()) {
        TR_LOG("not every record file could be read, no module record is deleted");
    } else if (ret == cosret::OK) {
        ret = fetchModuleLists(lists);
    }
    const _tr_features& features = connectedFeatures();
    for (size_t k = 0; ret == cosret::OK && k < lists.records.m_count; ++k) {
        if (!inConfiguredRange(lists.slotAt(k))) {
            TR_LOG(
                "current finger index = %zd, start_enroll_id = %zd, "
                "max_total_record_count = %zd, skip",
                static_cast<size_t>(lists.slotAt(k)), static_cast<size_t>(features.start_enroll_id),
                static_cast<size_t>(features.max_total_record_count));
            continue;
        }
        bool matched = false;
        for (size_t f = 0; f < all.count && !matched; ++f) {
            matched = isSameRecord(&all.stores[f].store, &lists.records[k]) == cosret::OK;
        }
        if (!matched) {
            TR_LOG("delete invalid device finger record");
            print_fp_list_ex(&lists.records[k], 1);
            const _cosDeviceContext options = m_state.optionsFor(ModuleExchange::Delete);
            ret = m_library.deleteFP(m_state.m_context, &options, &lists.records[k], 1);
        }
    }
    TR_LOG("leave function %s, return code 0x%x", __func__, ret);
    return ret;
}
