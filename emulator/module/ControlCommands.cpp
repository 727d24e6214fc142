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

bool parseCount(const std::vector<std::string>& args, size_t index, unsigned& value) {
    if (args.size() <= index) {
        value = 1;
        return true;
    }
    return ControlCommands::parseNumber(args[index], 100000, value);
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

void ControlCommands::addModuleVerbs(ModuleEmulator& module) {
    addVerb("info", [&module](const std::vector<std::string>&) {
        return describe(module.identity(), module.inLoader());
    });
    addVerb("unplug", [&module](const std::vector<std::string>&) {
        module.unplug();
        return std::string("ok");
    });
    addVerb("plug", [&module](const std::vector<std::string>&) {
        module.plug();
        return std::string("ok");
    });
    addVerb("fault", [&module](const std::vector<std::string>& args) {
        unsigned count = 0;
        if (args.empty() || !parseCount(args, 1, count)) {
            return std::string(
                "error usage: fault bad-crc|late-claim [n] | "
                "lost-reply|hostile-reply [n [command]] | slow-reply ms");
        }
        std::optional<uint8_t> command;
        if (args.size() == 3 && !parseCommandByte(args[2], command)) {
            return std::string("error bad command byte");
        }
        if (args[0] == "lost-reply" && args.size() <= 3) {
            module.loseReplies(count, command);
        } else if (args[0] == "bad-crc") {
            module.corruptReplyCrc(count);
        } else if (args[0] == "late-claim") {
            module.claimLate(count);
        } else if (args[0] == "hostile-reply" && args.size() <= 3) {
            module.sendHostileReplies(count, command);
        } else if (args[0] == "slow-reply" && args.size() == 2) {
            module.slowNextReply(std::chrono::milliseconds(count));
        } else {
            return std::string("error unknown fault");
        }
        return std::string("ok");
    });
}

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
