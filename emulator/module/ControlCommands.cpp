/*
 * Runs text commands that inspect and disturb an emulated module. execute() splits a line into a
 * verb and its words, looks the verb up in a table guarded by m_mutex and returns the verb's reply
 * text. The constructor registers the module's own verbs, and addVerb() takes further ones. The
 * fault verb checks its words in addFault() before applyFault() turns them into a call on the
 * module.
 */
#include "emulator/module/ControlCommands.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "emulator/module/ModuleEmulator.h"

namespace emu {

namespace {

// A command byte in hexadecimal, "1f" or "0x1f".
bool parseCommandByte(const std::string& text, std::optional<uint8_t>& command) {
    // stoul throws on text without a number or too large for its type, which counts as a bad byte.
    // It also stops quietly at the first character it can't use, so `used` must cover the whole
    // text: "1fz" is refused, and so is "100", which is 256.
    try {
        size_t used = 0;
        const unsigned long parsed = std::stoul(text, &used, 16);
        if (used != text.size() || parsed > 0xFF) {
            return false;
        }
        command = static_cast<uint8_t>(parsed);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// A missing word counts as 1, while a word that is there must be a number from 0 to 100000. Zero
// passes here, so callers that can't take it check for themselves.
bool parseCount(const std::vector<std::string>& args, size_t index, unsigned& value) {
    if (args.size() <= index) {
        value = 1;
        return true;
    }
    return ControlCommands::parseNumber(args[index], 100000, value);
}

// The reply counted from 1 among those to one command.
bool parseNth(const std::vector<std::string>& args, size_t index, unsigned& nth) {
    return parseCount(args, index, nth) && nth >= 1;
}

// The largest number of words a fault takes after its kind, 0 for an unknown kind.
size_t faultWords(const std::string& kind) {
    if (kind == "slow-reply") {
        return 4;  // ms, command, nth, n
    }
    if (kind == "lost-reply" || kind == "double-reply" || kind == "held-reply") {
        return 3;  // n or commands, command, nth
    }
    if (kind == "hostile-reply") {
        return 2;
    }
    return kind == "bad-crc" || kind == "late-claim" ? 1 : 0;
}

// Relies on the checks in addFault(): any kind not named here is taken as hostile-reply, and
// held-reply reads `command` without testing it. `count` is a number of milliseconds for
// slow-reply and a number of commands for held-reply.
void applyFault(ModuleEmulator& module, const std::string& kind, unsigned count,
                std::optional<uint8_t> command, unsigned nth, unsigned replies) {
    if (kind == "lost-reply") {
        module.loseReplies(count, command, nth);
    } else if (kind == "slow-reply" && command) {
        module.slowReply(std::chrono::milliseconds(count), *command, nth, replies);
    } else if (kind == "slow-reply") {
        module.slowNextReply(std::chrono::milliseconds(count));
    } else if (kind == "held-reply") {
        module.holdReply(count, *command, nth);
    } else if (kind == "double-reply") {
        module.doubleReplies(count, command, nth);
    } else if (kind == "bad-crc") {
        module.corruptReplyCrc(count);
    } else if (kind == "late-claim") {
        module.claimLate(count);
    } else {
        module.sendHostileReplies(count, command);
    }
}

// "fault <kind> [n [command [nth]]]": a fault aimed at a command hits its nth reply from
// now on.
std::string addFault(ModuleEmulator& module, const std::vector<std::string>& args) {
    const std::string usage =
        "error usage: fault bad-crc|late-claim [n] | hostile-reply [n [command]] | "
        "lost-reply|double-reply [n [command [nth]]] | slow-reply ms [command [nth [n]]] | "
        "held-reply commands command [nth] | pending | given-up";
    if (args.size() == 1 && args[0] == "pending") {
        return "ok" + module.pendingFaults();
    }
    if (args.size() == 1 && args[0] == "given-up") {
        return "ok " + std::to_string(module.slowRepliesGivenUp());
    }
    unsigned count = 0;
    unsigned nth = 1;
    unsigned replies = 1;
    // The numbers are parsed before the kind is looked at, so an unknown kind with a malformed
    // count gets the usage text, not "unknown fault". For "slow-reply 500 1f 2 3" this gives count
    // 500, nth 2 and replies 3; the command byte 1f is parsed further down.
    if (args.empty() || !parseCount(args, 1, count) || !parseNth(args, 3, nth) ||
        !parseNth(args, 4, replies)) {
        return usage;
    }
    const size_t words = faultWords(args[0]);
    if (words == 0) {
        return "error unknown fault";
    }
    // A missing count would pass as 1, so slow-reply must be checked for its time here. The
    // held-reply check guarantees the command that applyFault() reads. "lost-reply 2 1f 1 5" has
    // four words after the kind where three are allowed, and is refused.
    if (args.size() - 1 > words || (args[0] == "slow-reply" && args.size() < 2) ||
        (args[0] == "held-reply" && (args.size() < 3 || count == 0))) {
        return usage;
    }
    std::optional<uint8_t> command;
    if (args.size() >= 3 && !parseCommandByte(args[2], command)) {
        return "error bad command byte";
    }
    applyFault(module, args[0], count, command, nth, replies);
    return "ok";
}

std::string describe(const ModuleIdentity& id, bool inLoader) {
    char text[128];
    std::snprintf(text, sizeof(text), "ok usb %04x:%04x loader %d slots %u-%u version %s",
                  id.usb.vendorId, id.usb.productId, inLoader ? 1 : 0, id.slotIndexStart,
                  id.slotIndexEnd, id.versionText.c_str());
    return text;
}

}  // namespace

ControlCommands::ControlCommands(ModuleEmulator& module) {
    addModuleVerbs(module);
}

// The verbs keep a reference to the module and use it when they run, so the module must outlive
// them.
void ControlCommands::addModuleVerbs(ModuleEmulator& module) {
    addVerb("info", [&module](const std::vector<std::string>&) {
        return describe(module.identity(), module.inLoader());
    });
    // "commands <command>": how many of that command the module has read.
    addVerb("commands", [&module](const std::vector<std::string>& args) {
        std::optional<uint8_t> command;
        if (args.size() != 1 || !parseCommandByte(args[0], command)) {
            return std::string("error usage: commands command");
        }
        return "ok " + std::to_string(module.commandCount(*command));
    });
    addVerb("unplug", [&module](const std::vector<std::string>&) {
        module.unplug();
        return std::string("ok");
    });
    addVerb("plug", [&module](const std::vector<std::string>&) {
        module.plug();
        return std::string("ok");
    });
    addVerb("fault",
            [&module](const std::vector<std::string>& args) { return addFault(module, args); });
}

// `value` is written only on success. The digit test also refuses signs and spaces, and leading
// zeros count towards the nine digits.
bool ControlCommands::parseNumber(const std::string& text, unsigned long limit, unsigned& value) {
    // Nine digits at most: the number fits before it is compared with the limit.
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(c & 0xFF); })) {
        return false;
    }
    const unsigned long parsed = std::stoul(text);
    if (parsed > limit) {
        return false;
    }
    value = static_cast<unsigned>(parsed);
    return true;
}

// A verb registered under a name already in use replaces the earlier one.
void ControlCommands::addVerb(const std::string& name, Verb verb) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_verbs[name] = std::move(verb);
}

std::string ControlCommands::execute(const std::string& line) {
    std::istringstream words(line);
    std::string name;
    if (!(words >> name)) {
        return "error empty command";
    }
    std::vector<std::string> args;
    for (std::string word; words >> word;) {
        args.push_back(word);
    }
    // The verb is copied under the lock and run after it is released. A verb may therefore call
    // addVerb() or execute() itself without deadlocking on the non-recursive mutex, a slow one
    // doesn't hold up other callers, and replacing it meanwhile leaves the running copy intact.
    Verb verb;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto found = m_verbs.find(name);
        if (found == m_verbs.end()) {
            return "error unknown command";
        }
        verb = found->second;
    }
    return verb(args);
}

}  // namespace emu
