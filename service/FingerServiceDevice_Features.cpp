/*
 * Turns the configuration entry of a COS type into the features of a connected device and into the
 * verdict on its product id. Both set_features() and check_pid_supported_ex() look the entry up
 * through entryFor(), so an unlisted type is answered with NOT_SUPPORTED in either.
 * readDeviceSettings() calls them in that order, once the device information is read. The
 * constructor just stores what the service works with and starts no exchange.
 */
#include <algorithm>

#include "service/FingerServiceDevice.h"
#include "service/TR_Util.h"

namespace {

constexpr uint32_t kCosTypeUsbWbf = 25;

// The first entry of a type wins and later duplicates are ignored. The result points into the
// configuration, so it holds as long as that list is not changed; null means the type is not
// listed.
const DevConfigSupportCOSType* firstEntryOf(const DevConfigAll& config, uint32_t cosType) {
    const auto& entries = config.m_support_cos_types;
    auto entry = std::find_if(entries.begin(), entries.end(),
                              [cosType](const auto& e) { return e.m_cos_type == cosType; });
    return entry == entries.end() ? nullptr : &*entry;
}

}  // namespace

FingerServiceDevice::FingerServiceDevice(FingerServiceState& state, DeviceLibrary& library,
                                         ConfigManager& config, FingerRecordFiles& files,
                                         const FingerFirmware& firmware)
    : m_state(state), m_library(library), m_config(config), m_files(files), m_firmware(firmware) {}

// `all` may be null. On NOT_SUPPORTED *entry is null, and when the configuration cannot be had it
// is not written at all, so callers must check the return code before using it.
COSAPI_RET FingerServiceDevice::entryFor(uint32_t cosType, const DevConfigSupportCOSType** entry,
                                         DevConfigAll** all) {
    DevConfigAll* config = nullptr;
    const COSAPI_RET ret = m_config.getCurConfig(&config);
    if (ret != cosret::OK) {
        return ret;
    }
    if (all != nullptr) {
        *all = config;
    }
    *entry = firstEntryOf(*config, cosType);
    return *entry == nullptr ? cosret::NOT_SUPPORTED : cosret::OK;
}

// Fills *features for one device and leaves it untouched on any failure. The version is not
// evaluated beyond the check that it is present and at least four bytes long. defaultFirstSlot and
// slotLimit come from the module and serve where the configuration gives no value of its own.
COSAPI_RET FingerServiceDevice::set_features(_COSAPI_COSTYPE cosType, const unsigned char* version,
                                             size_t length, _COSAPI_PID product,
                                             unsigned defaultFirstSlot, unsigned slotLimit,
                                             _tr_features* features) {
    if (features == nullptr || length < 4 || version == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    const DevConfigSupportCOSType* entry = nullptr;
    DevConfigAll* config = nullptr;
    const COSAPI_RET ret = entryFor(cosType, &entry, &config);
    if (ret != cosret::OK) {
        return ret;
    }
    // False in one case: type 25 while m_wbf_as_moh is 0. Such a device gets no finger list
    // support and has its records taken as vectors, whatever its entry says.
    const bool listed = config->m_wbf_as_moh != 0 || cosType != kCosTypeUsbWbf;
    features->support_fp_list = listed ? 1 : 0;
    features->verify_with_list = listed ? 1 : 0;
    features->record_is_vector = listed ? (entry->m_record_is_vector != 0 ? 1 : 0) : 1;
    features->support_fp_list_aux1 = listed ? 1 : 0;
    features->support_fp_list_aux2 = listed ? 1 : 0;
    // Makes linkWorks() test the connection with a device information query instead of
    // checkDeviceValid().
    features->check_device_valid = 0;
    features->sn_binding = entry->m_sn_binding;
    TR_LOG("need_sn_binding = %d", features->sn_binding);
    features->product_id = product;
    TR_LOG("product_id = %d", features->product_id);
    TR_LOG("start_enroll_id_valid = %d", entry->m_start_enroll_id_valid);
    // Must be settled before the record count below, which is measured from this slot.
    features->start_enroll_id =
        entry->m_start_enroll_id_valid != 0 ? entry->m_start_enroll_id : defaultFirstSlot;
    TR_LOG("start_enroll_id = %d", features->start_enroll_id);
    TR_LOG("max_total_record_count_valid = %d", entry->m_max_total_record_count_valid);
    // A configured count is taken as it stands, without comparing it with the module's limit.
    // Otherwise a limit of 100 and a first slot of 10 give 90 records.
    features->max_total_record_count = entry->m_max_total_record_count_valid != 0
                                           ? entry->m_max_total_record_count
                                           : slotRoom(slotLimit, features->start_enroll_id);
    TR_LOG("max_total_record_count = %d", features->max_total_record_count);
    TR_LOG("support_usb_selective_suspend = %d", entry->m_support_usb_selective_suspend);
    features->support_usb_selective_suspend = entry->m_support_usb_selective_suspend;
    features->enroll_timeout = entry->m_enroll_timeout;
    features->verify_before_enroll = entry->m_verify_before_enroll;
    features->support_fast_launch_poa = entry->m_support_fast_launch_poa;
    features->fast_launch_poa_abort_time_gap = entry->m_fast_launch_poa_abort_time_gap;
    features->fast_launch_poa_next_verify_time_gap = entry->m_fast_launch_poa_next_verify_time_gap;
    return cosret::OK;
}

// The slots from the first one up to the module's limit; a first slot at or past
// the limit leaves no room rather than wrapping round to four thousand million.
uint32_t FingerServiceDevice::slotRoom(uint32_t slotLimit, uint32_t firstSlot) {
    // 50 and 10 give 40; 10 and 10 give 0, and so do 5 and 10.
    return slotLimit > firstSlot ? slotLimit - firstSlot : 0;
}

// Compares the product id with the entry's list. NOT_SUPPORTED can mean an unlisted product as
// well as an unlisted COS type.
COSAPI_RET FingerServiceDevice::check_pid_supported_ex(_COSAPI_COSTYPE cosType,
                                                       _COSAPI_PID product) {
    const DevConfigSupportCOSType* entry = nullptr;
    COSAPI_RET ret = entryFor(cosType, &entry, nullptr);
    const uint32_t pid = product;
    // An empty list is no filter: every product of the type passes. The entry is touched just
    // after ret is known to be OK, since it may be null otherwise.
    if (ret == cosret::OK && entry->m_support_pids.empty()) {
        TR_LOG("product_id = 0x%x, no filter pid, success", pid);
    } else if (ret == cosret::OK) {
        const auto& pids = entry->m_support_pids;
        const bool valid = std::find(pids.begin(), pids.end(), pid) != pids.end();
        TR_LOG(valid ? "product_id = 0x%x, valid" : "product_id = 0x%x, invalid", pid);
        ret = valid ? cosret::OK : cosret::NOT_SUPPORTED;
    }
    TR_LOG("check pid supported ex, return 0x%x", ret);
    return ret;
}
