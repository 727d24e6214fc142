#include <memory>
#include <new>

#include "service/FingerServiceDevice.h"
#include "service/TR_Util.h"

namespace {

// All users' record files, read whole. FILE_NOT_FOUND says that the base directory is not
// there at all; a base that cannot be listed is another failure.
struct AllStores {
    std::unique_ptr<_tr_store_data_ex[]> stores;
    size_t count = 0;
    bool complete = true;  // every record file there is was read
};

COSAPI_RET readAllStores(const FingerRecordFiles& files, AllStores& all) {
    all.count = 0;
    COSAPI_RET ret = files.readAllFingers(nullptr, &all.count, &all.complete);
    if (ret != cosret::OK || all.count == 0) {
        return ret;
    }
    all.stores.reset(new (std::nothrow) _tr_store_data_ex[all.count]());
    if (!all.stores) {
        return cosret::HOST_MEMORY;
    }
    return files.readAllFingers(all.stores.get(), &all.count, &all.complete);
}

}  // namespace

uint64_t FingerServiceDevice::ModuleLists::slotAt(size_t k) const {
    return vector ? ids[k].index : records[k].index;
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
    for (size_t f = 0; ret == cosret::OK && f < all.count; ++f) {
        const _tr_store_data& store = all.stores[f].store;
        // A slot outside the range ends the walk and keeps the file.
        bool keep = false;
        for (size_t k = 0; k < lists.records.m_count && !keep; ++k) {
            keep = !inConfiguredRange(lists.slotAt(k)) ||
                   isSameRecord(&store, &lists.records[k]) == cosret::OK;
        }
        if (!keep) {
            TR_LOG("delete invalid system record, user_id: %s", all.stores[f].user_id);
            m_files.deleteFingers(all.stores[f].user_id, &store, 1);
        }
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
    if (ret == cosret::OK && !all.complete) {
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
            ret = m_library.deleteFP(m_state.m_context, &m_state.m_options, &lists.records[k], 1);
        }
    }
    TR_LOG("leave function %s, return code 0x%x", __func__, ret);
    return ret;
}
