// Templates, enrolment, matching, data area and images of a match-on-chip module.
#include "emulator/module/FingerprintFamily.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "emulator/module/CommandFamilies.h"
#include "emulator/module/ModuleEmulator.h"

namespace emu {

namespace {

constexpr uint8_t kCmdDeleteSlots = 0x0C;
constexpr uint8_t kCmdDeleteAll = 0x0D;
constexpr uint8_t kCmdSlotTableBios = 0x1E;
constexpr uint8_t kCmdSlotTable = 0x1F;
constexpr uint8_t kCmdEnroll = 0x31;
constexpr uint8_t kCmdMatchRange = 0x32;
constexpr uint8_t kCmdMatchList = 0x33;
constexpr uint8_t kCmdCalibrate = 0x40;
constexpr uint8_t kCmdImage = 0x43;  // 0x43 + image type 0..2
constexpr uint8_t kCmdCompare = 0xA3;
constexpr uint8_t kCmdWriteArea = 0xA5;
constexpr uint8_t kCmdReadArea = 0xA6;
constexpr uint8_t kCmdState = 0xF1;
constexpr uint8_t kCmdAbort = 0xF2;

// State answers of the running operation.
constexpr uint8_t kWaiting = 0xE0;
constexpr uint8_t kNoMatch = 0xE2;
constexpr uint8_t kCancelled = 0xF3;
constexpr uint8_t kGoodTouch = 0xE4;
constexpr uint8_t kRedundantTouch = 0xE5;
constexpr uint8_t kBadTouch = 0xE6;
constexpr uint8_t kNoFinger = 0xE7;
constexpr uint8_t kPartialTouch = 0xE8;
constexpr uint8_t kIdle = 0xFA;

constexpr size_t kRecordSize = 64;
constexpr size_t kAreaSize = 256 * kRecordSize;  // one record for each possible slot
constexpr unsigned kImageSide = 64;              // grows by 32 per image type
// The slot table covers slots 0 to 255 whatever the module's own range: the hosts on
// serial, HID and mass-storage links refuse a shorter one.
constexpr size_t kSlotTableSize = 32;

// High byte first, and bits above the lower 16 are dropped: 300 becomes 01 2C.
Bytes be16(unsigned value) {
    return Bytes{static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
}

// Does no bounds check, so callers test the data's size before they call it.
unsigned readBe16(const Bytes& data, size_t at) {
    return (unsigned(data[at]) << 8) | data[at + 1];
}

// White space separates the fields of the state file and of the slots answer, so a name that held
// any could not be read back whole. The characters are taken as unsigned char because std::isspace
// is undefined for negative values.
bool validName(const std::string& name) {
    return !name.empty() && std::none_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isspace(c) != 0 || std::iscntrl(c) != 0;
    });
}

std::optional<TouchQuality> qualityNamed(const std::string& name) {
    static const std::map<std::string, TouchQuality> names{
        {"accepted", TouchQuality::Accepted}, {"redundant", TouchQuality::Redundant},
        {"partial", TouchQuality::Partial},   {"bad", TouchQuality::Bad},
        {"pressed", TouchQuality::Pressed},   {"dry", TouchQuality::Dry},
        {"askew", TouchQuality::Askew}};
    auto found = names.find(name);
    return found == names.end() ? std::nullopt : std::optional<TouchQuality>(found->second);
}

// Pressed, dry and askew touches give the same status as an accepted one; the difference is kept
// only in the presence.
uint8_t touchStatus(TouchQuality quality) {
    switch (quality) {
        case TouchQuality::Redundant:
            return kRedundantTouch;
        case TouchQuality::Partial:
            return kPartialTouch;
        case TouchQuality::Bad:
            return kBadTouch;
        case TouchQuality::Accepted:
        case TouchQuality::Pressed:
        case TouchQuality::Dry:
        case TouchQuality::Askew:
            break;
    }
    return kGoodTouch;
}

// A grey image whose ridges depend on the finger, so two fingers give two images.
Bytes fingerImage(const std::string& finger, unsigned type) {
    // Types 0, 1 and 2 give sides of 64, 96 and 128 pixels, so 4096, 9216 and 16384 bytes.
    const unsigned side = kImageSide + 32 * type;
    unsigned seed = 0;
    for (unsigned char c : finger) {
        seed = seed * 31 + c;
    }
    Bytes image(side * side);
    for (unsigned y = 0; y < side; ++y) {
        for (unsigned x = 0; x < side; ++x) {
            // The seed sets the slope of the pattern, and the cast wraps the grey value at 256.
            // For the name "ab" the seed is 97 * 31 + 98 = 3105, so x counts 3 and y counts 6, and
            // pixel (1, 1) is (3 + 6) * 8 = 72.
            image[y * side + x] =
                static_cast<uint8_t>((x * (3 + seed % 5) + y * (2 + seed % 7)) * 8);
        }
    }
    return image;
}

std::string hexOf(const Bytes& bytes) {
    // One character more than the digits need is offered to the conversion as room for a
    // terminator; the resize below cuts it off again.
    std::string text(2 * bytes.size() + 1, '\0');
    size_t length = text.size();
    CommUtil_Hex2String(bytes.data(), bytes.size(), &text[0], &length, 0);
    text.resize(2 * bytes.size());
    return text;
}

}  // namespace

std::unique_ptr<FingerprintFamily> installFingerprintFamily(ModuleEmulator& module) {
    return std::make_unique<FingerprintFamily>(module);
}

// The area gets its full size before load() runs, because load() fills it in place. Loading also
// comes before the handlers and verbs are installed, so the first command already sees the stored
// slots. Those callbacks capture this object, which must therefore outlive their use.
FingerprintFamily::FingerprintFamily(ModuleEmulator& module)
    : m_module(module),
      m_path(module.statePath().empty() ? "" : module.statePath() + ".fingers"),
      m_area(kAreaSize, 0) {
    load();
    installHandlers();
    installVerbs();
}

// Both ends belong to the range.
bool FingerprintFamily::inRange(const ModuleIdentity& identity, unsigned slot) {
    return slot >= identity.slotIndexStart && slot <= identity.slotIndexEnd;
}

void FingerprintFamily::installHandlers() {
    ModuleCore& core = m_module.core();
    core.setHandler(kCmdEnroll, [this](const Bytes& data) { return enroll(data); });
    core.setHandler(kCmdMatchRange, [this](const Bytes& data) { return match(data, false); });
    core.setHandler(kCmdMatchList, [this](const Bytes& data) { return match(data, true); });
    core.setHandler(kCmdState, [this](const Bytes&) { return state(); });
    core.setHandler(kCmdAbort, [this](const Bytes&) { return abort(); });
    core.setHandler(kCmdDeleteSlots, [this](const Bytes& data) { return remove(data); });
    core.setHandler(kCmdDeleteAll, [this](const Bytes&) { return removeAll(); });
    core.setHandler(kCmdSlotTable, [this](const Bytes&) { return slotTable(); });
    core.setHandler(kCmdSlotTableBios, [this](const Bytes&) { return slotTable(); });
    core.setHandler(kCmdCompare, [this](const Bytes& data) { return compare(data); });
    core.setHandler(kCmdReadArea, [this](const Bytes& data) { return readArea(data); });
    core.setHandler(kCmdWriteArea, [this](const Bytes& data) { return writeArea(data); });
    core.setHandler(kCmdCalibrate, [](const Bytes&) { return CommandResult::answer(status::OK); });
    for (unsigned type = 0; type <= 2; ++type) {
        // The type is captured by value, since the loop variable changes and is gone when the
        // handler runs. The commands are 0x43, 0x44 and 0x45.
        core.setHandler(static_cast<uint8_t>(kCmdImage + type),
                        [this, type](const Bytes&) { return image(type); });
    }
}

// Takes exactly five bytes: the slot, the number of touches and two bytes that are not evaluated.
// It only arms the operation; readTouch() does the work as touches arrive. An operation that is
// still running is replaced.
CommandResult FingerprintFamily::enroll(const Bytes& data) {
    const ModuleIdentity identity = m_module.core().identity();
    if (data.size() != 5 || !inRange(identity, readBe16(data, 0))) {
        return CommandResult::answer(status::COMMON_ERROR);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_operation = Operation::Enroll;
    m_enrollSlot = static_cast<uint16_t>(readBe16(data, 0));
    // A count of 0 asks for the module's own default from its identity.
    m_touchesNeeded = data[2] != 0 ? data[2] : identity.enrollTouches;
    m_touchesTaken = 0;
    m_enrollFinger.clear();
    // News of an earlier operation is dropped, or the next state request would take it for this
    // enrolment's.
    m_news.clear();
    return CommandResult::answer(status::OK);
}

CommandResult FingerprintFamily::match(const Bytes& data, bool list) {
    std::vector<uint16_t> candidates;
    if (list) {
        // In the list form each byte is one slot, so it reaches slots 0 to 255 only. An empty list
        // is accepted, and the first readable touch then ends in kNoMatch.
        candidates.assign(data.begin(), data.end());
    } else if (data.size() == 4) {
        const unsigned first = readBe16(data, 0);
        // The data holds the first slot and a count: 00 0A 00 05 makes slots 10 to 14 candidates.
        // The second condition ends the loop before the cast to 16 bits could wrap to slot 0.
        // Slots are not checked against the module's range; an empty one just never matches.
        for (unsigned slot = first; slot < first + readBe16(data, 2) && slot <= 0xFFFF; ++slot) {
            candidates.push_back(static_cast<uint16_t>(slot));
        }
    } else {
        return CommandResult::answer(status::COMMON_ERROR);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_operation = Operation::Match;
    m_candidates = std::move(candidates);
    m_news.clear();
    return CommandResult::answer(status::OK);
}

CommandResult FingerprintFamily::state() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Queued news goes out first, one item per request, even when polls are held. Only a request
    // that finds none is counted, held or told to wait.
    if (!m_news.empty()) {
        News news = std::move(m_news.front());
        m_news.pop_front();
        return CommandResult::answer(news.status, std::move(news.data));
    }
    if (m_operation != Operation::Idle) {
        ++m_waitingPolls;
    }
    if (m_heldPolls) {
        // The reply keys are taken now, because the reply is built later, outside this request. A
        // request is held even when no operation runs.
        m_heldPollQueue.push_back(m_module.core().replyKeys());
        return CommandResult::none();
    }
    return CommandResult::answer(m_operation == Operation::Idle ? kIdle : kWaiting);
}

// The outcome depends on who is waiting. A held state request receives kCancelled and the abort
// gets no reply. Without one, a running operation leaves kCancelled as news for the next state
// request, and the abort is answered with OK unless polls are held.
CommandResult FingerprintFamily::abort() {
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool running = m_operation != Operation::Idle;
    m_operation = Operation::Idle;
    // Results the host has not fetched are discarded, so that after an abort it cannot read a
    // stale match or enrolment.
    m_news.clear();
    if (!m_heldPollQueue.empty()) {
        // The oldest waiting state request learns of the abort; the abort itself gets
        // no reply.
        return CommandResult::built(answerHeldPoll(kCancelled, {}));
    }
    if (running) {
        m_news.push_back({kCancelled, {}});
    }
    return m_heldPolls ? CommandResult::none() : CommandResult::answer(status::OK);
}

// Moves the running operation on by one touch and returns what the host should learn, or nothing
// when no operation runs. The caller must hold m_mutex.
std::optional<FingerprintFamily::News> FingerprintFamily::readTouch(const std::string& finger,
                                                                    TouchQuality quality) {
    if (m_operation == Operation::Enroll) {
        // A redundant, partial or bad touch is reported but not counted, so the enrolment still
        // needs as many good ones.
        if (touchStatus(quality) != kGoodTouch) {
            return News{touchStatus(quality), {}};
        }
        // The first good touch names the template; later good touches only count towards the
        // total, whatever finger they present.
        if (m_touchesTaken++ == 0) {
            m_enrollFinger = finger;
        }
        // With three touches needed, the first and second return kGoodTouch here, and the third
        // falls through to store the template.
        if (m_touchesTaken < m_touchesNeeded) {
            return News{kGoodTouch, {}};
        }
        // Replaces a template already in the slot. It is saved before the success is reported to
        // the host.
        m_slots[m_enrollSlot] = m_enrollFinger;
        save();
        m_operation = Operation::Idle;
        return News{status::OK, be16(m_enrollSlot)};
    }
    if (m_operation != Operation::Match) {
        return std::nullopt;
    }
    // An unreadable touch leaves the match running for another try. A redundant one is good enough
    // to match with, unlike in an enrolment.
    if (quality == TouchQuality::Partial || quality == TouchQuality::Bad) {
        return News{touchStatus(quality), {}};
    }
    // One readable touch ends the match, whether a slot is found or not.
    m_operation = Operation::Idle;
    for (uint16_t slot : m_candidates) {
        auto found = m_slots.find(slot);
        if (found != m_slots.end() && found->second == finger) {
            // The answer is the slot followed by the score: slot 5 with score 100 gives 00 05 00
            // 64. The first candidate that fits wins, in the order the host gave them.
            Bytes data = be16(slot);
            const Bytes score = be16(kMatchScore);
            data.insert(data.end(), score.begin(), score.end());
            return News{status::OK, data};
        }
    }
    return News{kNoMatch, {}};
}

// The caller must hold m_mutex, and has to send a returned frame itself once the lock is released.
std::optional<Bytes> FingerprintFamily::publish(News news) {
    if (m_heldPollQueue.empty()) {
        m_news.push_back(std::move(news));
        return std::nullopt;
    }
    return answerHeldPoll(news.status, news.data);
}

Bytes FingerprintFamily::answerHeldPoll(uint8_t status, const Bytes& data) {
    // The queue must not be empty. The keys are copied out before the pop, because the frame
    // builder gets a pointer to them.
    const std::optional<ChannelKeys> keys = m_heldPollQueue.front();
    m_heldPollQueue.pop_front();
    return buildReplyFrame(status, data, keys ? &*keys : nullptr);
}

bool FingerprintFamily::touch(const std::string& finger, TouchQuality quality) {
    if (!validName(finger)) {
        return false;
    }
    std::optional<Bytes> late;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The presence is recorded even when no operation runs, so an image can be taken of a
        // finger that is merely resting on the sensor.
        m_present = finger;
        m_presentQuality = quality;
        ++m_touches;
        std::optional<News> news = readTouch(finger, quality);
        if (news) {
            late = publish(std::move(*news));
        }
    }
    // Sent outside the family's lock: the bus calls the handlers the other way round.
    if (late) {
        m_module.sendLateReply(std::move(*late));
    }
    return true;
}

void FingerprintFamily::lift() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the finger is cleared. The running operation goes on, and the touch count stays so that
    // the next touch gets a new number.
    m_present.reset();
}

FingerprintFamily::Presence FingerprintFamily::presence() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return Presence{m_present, m_presentQuality, m_touches};
}

bool FingerprintFamily::store(uint16_t slot, const std::string& finger) {
    // The identity is read before the family's lock, in the order the handlers take them.
    if (!validName(finger) || !inRange(m_module.identity(), slot)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_slots[slot] = finger;
    save();
    return true;
}

// Returns a copy, so the caller can walk through it without holding the lock.
std::map<uint16_t, std::string> FingerprintFamily::slots() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_slots;
}

void FingerprintFamily::setHeldPolls(bool held) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Requests already held stay in the queue when this is switched off; later news or an abort
    // still answers them.
    m_heldPolls = held;
}

void FingerprintFamily::setDataArea(bool present) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The contents are kept while the area is switched off.
    m_hasArea = present;
}

CommandResult FingerprintFamily::remove(const Bytes& data) {
    if (data.size() != 4) {
        return CommandResult::answer(status::COMMON_ERROR);
    }
    const unsigned first = readBe16(data, 0);
    const unsigned end = first + readBe16(data, 2);
    std::lock_guard<std::mutex> lock(m_mutex);
    // Erases from the first slot up to, but not including, the end: first 10 and count 5 remove
    // slots 10 to 14. An end above 0xFFFF would wrap in the cast, so the map's own end is used
    // instead. Slots that hold nothing are skipped without an error.
    m_slots.erase(m_slots.lower_bound(static_cast<uint16_t>(first)),
                  end > 0xFFFF ? m_slots.end() : m_slots.lower_bound(static_cast<uint16_t>(end)));
    save();
    return CommandResult::answer(status::OK);
}

CommandResult FingerprintFamily::removeAll() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_slots.clear();
    save();
    return CommandResult::answer(status::OK);
}

CommandResult FingerprintFamily::slotTable() {
    Bytes table(kSlotTableSize, 0);
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& entry : m_slots) {
        // One bit per slot, lowest bit first: slot 10 sets bit 2 of byte 1, which is 0x04. Slots
        // above 255 have no place in the table and are left out.
        if (entry.first / 8 < table.size()) {
            table[entry.first / 8] |= static_cast<uint8_t>(1 << (entry.first % 8));
        }
    }
    return CommandResult::answer(status::OK, table);
}

CommandResult FingerprintFamily::compare(const Bytes& data) {
    if (data.size() != 2) {
        return CommandResult::answer(status::COMMON_ERROR);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // The two slots are single bytes here, not 16-bit values as in the delete command. An empty
    // slot equals nothing, not even itself.
    auto a = m_slots.find(data[0]);
    auto b = m_slots.find(data[1]);
    const bool same = a != m_slots.end() && b != m_slots.end() && a->second == b->second;
    return CommandResult::answer(same ? status::OK : kNoMatch);
}

CommandResult FingerprintFamily::readArea(const Bytes& data) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_hasArea) {
        return CommandResult::answer(status::COMMAND_INVALID);
    }
    // Offset and length are added as unsigned int, so the sum of two 16-bit values cannot wrap.
    // Offset 16320 with length 64 reaches exactly 16384 and is accepted; length 65 is refused.
    if (data.size() != 4 || readBe16(data, 0) + readBe16(data, 2) > m_area.size()) {
        return CommandResult::answer(status::COMMON_ERROR);
    }
    auto from = m_area.begin() + readBe16(data, 0);
    return CommandResult::answer(status::OK, Bytes(from, from + readBe16(data, 2)));
}

CommandResult FingerprintFamily::writeArea(const Bytes& data) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_hasArea) {
        return CommandResult::answer(status::COMMAND_INVALID);
    }
    // The payload follows a four-byte header and must be as long as the header says. The size is
    // tested first, because subtracting 4 from a smaller one would wrap to a huge number.
    if (data.size() < 4 || data.size() - 4 != readBe16(data, 2) ||
        readBe16(data, 0) + readBe16(data, 2) > m_area.size()) {
        return CommandResult::answer(status::COMMON_ERROR);
    }
    std::copy(data.begin() + 4, data.end(), m_area.begin() + readBe16(data, 0));
    save();
    return CommandResult::answer(status::OK);
}

CommandResult FingerprintFamily::image(unsigned type) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_present) {
        return CommandResult::answer(kNoFinger);
    }
    // The image depends on the finger's name and the type alone, not on the quality of the touch.
    return CommandResult::answer(status::OK, fingerImage(*m_present, type));
}

void FingerprintFamily::load() {
    // An empty path or a file that does not exist leaves the stream failed, so the loop never runs
    // and the module starts without templates.
    std::ifstream in(m_path);
    for (std::string line; in && std::getline(in, line);) {
        std::istringstream fields(line);
        std::string key;
        std::string value;
        unsigned slot = 0;
        fields >> key;
        // Lines that do not parse are skipped one by one, so the rest of the file still loads.
        // When a slot appears twice, the later line wins.
        if (key == "slot" && fields >> slot >> value && slot <= 0xFFFF && validName(value)) {
            m_slots[static_cast<uint16_t>(slot)] = value;
        } else if (key == "area" && fields >> value && value.size() == 2 * kAreaSize) {
            // Only a value with exactly two digits for each byte of the area gets here, so the
            // conversion has the room it needs.
            size_t length = m_area.size();
            CommUtil_String2Hex(value.c_str(), m_area.data(), &length);
        }
    }
}

// Written whole beside the module's state file and renamed over the old one.
void FingerprintFamily::save() const {
    // Callers hold m_mutex, so the slots and the area cannot change while they are written.
    if (m_path.empty()) {
        return;
    }
    const std::string temporary = m_path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        for (const auto& entry : m_slots) {
            out << "slot " << entry.first << ' ' << entry.second << '\n';
        }
        out << "area " << hexOf(m_area) << '\n';
        if (!out.flush()) {
            // When writing fails, the rename is not reached and the previous file stays as it was.
            return;
        }
    }
    // The stream went out of scope above, so the file is closed before it takes the old one's
    // place.
    std::rename(temporary.c_str(), m_path.c_str());
}

void FingerprintFamily::installVerbs() {
    ControlCommands& commands = m_module.commands();
    commands.addVerb("touch", [this](const std::vector<std::string>& args) {
        // Without a second argument the touch counts as accepted. A wrong number of arguments gets
        // the same default here and is refused by the next condition, which tests for an empty
        // list before it reads the first argument.
        std::optional<TouchQuality> quality =
            args.size() == 2 ? qualityNamed(args[1])
                             : std::optional<TouchQuality>(TouchQuality::Accepted);
        if (args.empty() || args.size() > 2 || !quality || !touch(args[0], *quality)) {
            return std::string(
                "error usage: touch <finger> [accepted|redundant|partial|bad|pressed|dry|askew]");
        }
        return std::string("ok");
    });
    commands.addVerb("lift", [this](const std::vector<std::string>&) {
        lift();
        return std::string("ok");
    });
    commands.addVerb("slots", [this](const std::vector<std::string>&) {
        std::string text = "ok";
        for (const auto& entry : slots()) {
            // Slots come in ascending order, for example "ok 3:thumb 7:index".
            text += ' ' + std::to_string(entry.first) + ':' + entry.second;
        }
        return text;
    });
    commands.addVerb("store", [this](const std::vector<std::string>& args) {
        unsigned slot = 0;
        char extra = 0;
        // The %c catches anything after the number: "7" converts one field and passes, while "7x"
        // converts two and is refused. The limit is tested before the cast, which would otherwise
        // turn 65541 into slot 5.
        if (args.size() != 2 || std::sscanf(args[0].c_str(), "%u%c", &slot, &extra) != 1 ||
            slot > 0xFFFF || !store(static_cast<uint16_t>(slot), args[1])) {
            return std::string("error usage: store <slot> <finger>");
        }
        return std::string("ok");
    });
    commands.addVerb("waiting-polls", [this](const std::vector<std::string>&) {
        // The counter is read here directly, so this verb takes the lock itself; the other verbs
        // leave that to the methods they call.
        std::lock_guard<std::mutex> lock(m_mutex);
        return "ok polls " + std::to_string(m_waitingPolls);
    });
    commands.addVerb("state-poll", [this](const std::vector<std::string>& args) {
        if (args.size() != 1 || (args[0] != "held" && args[0] != "immediate")) {
            return std::string("error usage: state-poll held|immediate");
        }
        setHeldPolls(args[0] == "held");
        return std::string("ok");
    });
    commands.addVerb("data-area", [this](const std::vector<std::string>& args) {
        if (args.size() != 1 || (args[0] != "on" && args[0] != "off")) {
            return std::string("error usage: data-area on|off");
        }
        setDataArea(args[0] == "on");
        return std::string("ok");
    });
}

}  // namespace emu
