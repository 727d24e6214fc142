#ifndef EMULATOR_MODULE_FINGERPRINTFAMILY_H
#define EMULATOR_MODULE_FINGERPRINTFAMILY_H

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "emulator/module/ModuleCore.h"

namespace emu {

class ModuleEmulator;

// How the module reads a touch of the presented finger. A pressed touch (wet skin, hard
// press: wider ridges, smudges) and a dry one (thin, broken ridges) are good touches whose
// impression differs from the finger's others as real ones do; an askew one is a pressed
// one pressed hardest and placed furthest off and turned. The chip reads them as accepted
// ones, the host's algorithm may refuse them (an askew one about every other time).
enum class TouchQuality { Accepted, Redundant, Partial, Bad, Pressed, Dry, Askew };

// The match-on-chip side of a module: templates in slots, enrolment by touches,
// matching, the state request, the data area and sensor images. Fingers are names;
// a test (or the control socket) presents one and lifts it.
class FingerprintFamily {
  public:
    // Score the module reports with a match.
    static constexpr uint16_t kMatchScore = 100;

    explicit FingerprintFamily(ModuleEmulator& module);

    // The finger touches the sensor and the running enrolment or match reads the
    // touch as `quality`. False for a name that is empty or holds white space.
    bool touch(const std::string& finger, TouchQuality quality = TouchQuality::Accepted);
    void lift();
    // The finger on the sensor, as the touch presented it; `touch` counts every touch
    // since the module started, so a new touch of the same finger is told apart.
    struct Presence {
        std::optional<std::string> finger;
        TouchQuality quality = TouchQuality::Accepted;
        uint64_t touch = 0;
    };
    Presence presence() const;
    // Stores a template without an enrolment; false for a slot outside the module's range.
    bool store(uint16_t slot, const std::string& finger);
    std::map<uint16_t, std::string> slots() const;
    // Held: the state request is answered only when there is news (the asynchronous
    // modules). Otherwise every state request is answered at once.
    void setHeldPolls(bool held);
    // A module without a data area refuses the data-area commands.
    void setDataArea(bool present);

  private:
    enum class Operation { Idle, Enroll, Match };
    struct News {
        uint8_t status;
        Bytes data;
    };

    void installHandlers();
    void installVerbs();
    CommandResult enroll(const Bytes& data);
    CommandResult match(const Bytes& data, bool list);
    CommandResult state();
    CommandResult abort();
    CommandResult remove(const Bytes& data);
    CommandResult removeAll();
    CommandResult slotTable();
    CommandResult compare(const Bytes& data);
    CommandResult readArea(const Bytes& data);
    CommandResult writeArea(const Bytes& data);
    CommandResult image(unsigned type);

    std::optional<News> readTouch(const std::string& finger, TouchQuality quality);
    // Hands news to a held state request (the frame to send) or keeps it for the next one.
    std::optional<Bytes> publish(News news);
    static bool inRange(const ModuleIdentity& identity, unsigned slot);
    void load();
    void save() const;

    ModuleEmulator& m_module;
    std::string m_path;  // "" when nothing is kept across restarts
    mutable std::mutex m_mutex;
    std::map<uint16_t, std::string> m_slots;
    Bytes m_area;
    bool m_hasArea = true;
    bool m_heldPolls = false;
    Operation m_operation = Operation::Idle;
    uint16_t m_enrollSlot = 0;
    unsigned m_touchesNeeded = 0;
    unsigned m_touchesTaken = 0;
    std::string m_enrollFinger;
    std::vector<uint16_t> m_candidates;
    std::optional<std::string> m_present;
    TouchQuality m_presentQuality = TouchQuality::Accepted;
    uint64_t m_touches = 0;
    // State requests that found the running enrolment or match waiting for a touch (held
    // ones included), over all operations: one counted after a touch shows that the host
    // has taken the touch's news and polls for the next.
    uint64_t m_waitingPolls = 0;
    std::deque<News> m_news;
    // The state requests that wait for news, oldest first, each with the keys its
    // reply travels under. Each one is answered in turn, however late: a module
    // does not forget a request because the host stopped reading.
    std::deque<std::optional<ChannelKeys>> m_heldPollQueue;
    // Takes the oldest held request and builds its reply.
    Bytes answerHeldPoll(uint8_t status, const Bytes& data);
};

}  // namespace emu

#endif
