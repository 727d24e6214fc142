#ifndef FUZZ_HARNESS_MODULERECORDS_H
#define FUZZ_HARNESS_MODULERECORDS_H

#include <string>
#include <vector>

#include "COSAPI/COSAPI_Records.h"
#include "COSAPI/api/FPAPI.h"
#include "emulator/module/FingerprintFamily.h"
#include "emulator/module/ModuleEmulator.h"
#include "fuzz/harness/ReplyScript.h"
#include "fuzz/harness/ScriptedTarget.h"

// What the match-on-chip targets share: their families, record arrays and the
// emulated module's fingers for their seeds.
namespace fuzzing {

// The polling match-on-chip families: slots only, slots with identities in a data
// area, and the same read after the interrupt endpoint's signal.
inline const std::vector<_COSAPI_COSTYPE> kPollingFamilies = {USB_MOC_TR560, USB_MOC_DATA_TR560,
                                                              USB_MOC_DATA_INTER_TR560};
// The families with a data area.
inline const std::vector<_COSAPI_COSTYPE> kDataFamilies = {USB_MOC_DATA_TR560,
                                                           USB_MOC_DATA_INTER_TR560};

// The fingerprint object of the family that the first settings byte picks, as the
// class `API`; null when the family has none.
template <class API = FPAPI>
API* openFingers(Session& session, const std::vector<_COSAPI_COSTYPE>& families) {
    COSInstance* instance = session.open(session.pick(0, families));
    return instance == nullptr ? nullptr : dynamic_cast<API*>(instance->m_fpAPI);
}

// An array of records made and released by the library's record functions, every
// element preset with `type` as a caller presets the form it wants back.
class RecordArray {
  public:
    RecordArray(unsigned long count, int32_t type) : m_count(count) {
        if (COSAPI_NewFPRecord(count, &m_records) != cosret::OK) {
            m_records = nullptr;
            m_count = 0;
        }
        for (unsigned long i = 0; i < m_count; ++i) {
            m_records[i].type = type;
        }
    }
    ~RecordArray() { COSAPI_DeleteFPRecord(m_records, m_count); }
    RecordArray(const RecordArray&) = delete;
    RecordArray& operator=(const RecordArray&) = delete;

    // Null for an empty array, as a caller that only asks for the count passes.
    _COSAPI_FPRecord* get() { return m_count == 0 ? nullptr : m_records; }
    unsigned long size() const { return m_count; }

  private:
    _COSAPI_FPRecord* m_records = nullptr;
    unsigned long m_count;
};

// A module with three enrolled fingers, for seeds that list or match them.
inline void storeThreeFingers(emu::ModuleEmulator& module) {
    module.fingers().store(0, "thumb");
    module.fingers().store(3, "index");
    module.fingers().store(9, "middle");
}

// From now on the finger touches the sensor right after each `command` is answered,
// so a captured run sees the module's progress without waiting for a person.
inline void touchAfter(emu::ModuleEmulator& module, uint8_t command, const std::string& finger) {
    emu::ModuleCore::Handler inner = module.core().handler(command);
    emu::FingerprintFamily& fingers = module.fingers();
    module.core().setHandler(command, [inner, &fingers, finger](const Bytes& data) {
        emu::CommandResult result = inner(data);
        fingers.touch(finger);
        return result;
    });
}

}  // namespace fuzzing

#endif
