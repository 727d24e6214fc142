#include "emulator/module/ModuleStateFile.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"

namespace emu {

namespace {

std::string toHex(const uint8_t* data, size_t length) {
    if (length == 0) {
        return "-";
    }
    std::string text(2 * length + 1, '\0');
    size_t textLength = text.size();
    CommUtil_Hex2String(data, length, &text[0], &textLength, 0);
    text.resize(2 * length);
    return text;
}

bool fromHex(const std::string& text, Bytes& bytes) {
    if (text == "-") {
        bytes.clear();
        return true;
    }
    size_t length = text.size() / 2;
    bytes.assign(length, 0);
    return CommUtil_String2Hex(text.c_str(), bytes.data(), &length) == 0;
}

template <size_t N>
bool fromHex(const std::string& text, std::array<uint8_t, N>& bytes) {
    Bytes parsed;
    if (!fromHex(text, parsed) || parsed.size() != N) {
        return false;
    }
    std::copy(parsed.begin(), parsed.end(), bytes.begin());
    return true;
}

bool parseNumber(const std::string& text, unsigned& number) {
    return std::sscanf(text.c_str(), "%u", &number) == 1;
}

bool applyLine(const std::string& key, const std::string& value, ModuleIdentity& id) {
    unsigned first = 0;
    unsigned second = 0;
    if (key == "usb") {
        if (std::sscanf(value.c_str(), "%x:%x", &first, &second) != 2) {
            return false;
        }
        id.usb = {static_cast<uint16_t>(first), static_cast<uint16_t>(second)};
        return true;
    }
    if (key == "slots") {
        if (std::sscanf(value.c_str(), "%u-%u", &first, &second) != 2) {
            return false;
        }
        id.slotIndexStart = static_cast<uint8_t>(first);
        id.slotIndexEnd = static_cast<uint8_t>(second);
        return true;
    }
    if (key == "text") {
        Bytes text;
        if (!fromHex(value, text)) {
            return false;
        }
        id.versionText.assign(text.begin(), text.end());
        return true;
    }
    if (key == "product" || key == "touches" || key == "interrupt") {
        if (!parseNumber(value, first)) {
            return false;
        }
        if (key == "product") {
            id.productId = static_cast<uint16_t>(first);
        } else if (key == "interrupt") {
            id.interruptIn = first != 0;
        } else {
            id.enrollTouches = static_cast<uint8_t>(first);
        }
        return true;
    }
    if (key == "version")
        return fromHex(value, id.version);
    if (key == "serial")
        return fromHex(value, id.serialNumber);
    if (key == "iv")
        return fromHex(value, id.channelIv);
    if (key == "chip")
        return fromHex(value, id.chipId);
    // Keys of later versions are kept for them and skipped here.
    return true;
}

}  // namespace

bool loadModuleState(const std::string& path, ModuleIdentity& identity, bool* inLoader) {
    std::ifstream in(path);
    if (!in) {
        return false;
    }
    ModuleIdentity loaded = identity;
    unsigned loader = 0;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string key;
        std::string value;
        if (!(fields >> key >> value)) {
            return false;
        }
        const bool applied =
            key == "loader" ? parseNumber(value, loader) : applyLine(key, value, loaded);
        if (!applied) {
            return false;
        }
    }
    identity = loaded;
    if (inLoader != nullptr) {
        *inLoader = loader != 0;
    }
    return true;
}

bool saveModuleState(const std::string& path, const ModuleIdentity& id, bool inLoader) {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        char usb[16];
        std::snprintf(usb, sizeof(usb), "%04x:%04x", id.usb.vendorId, id.usb.productId);
        out << "usb " << usb << '\n'
            << "interrupt " << (id.interruptIn ? 1 : 0) << '\n'
            << "version " << toHex(id.version.data(), id.version.size()) << '\n'
            << "slots " << unsigned(id.slotIndexStart) << '-' << unsigned(id.slotIndexEnd) << '\n'
            << "serial " << toHex(id.serialNumber.data(), id.serialNumber.size()) << '\n'
            << "chip " << toHex(id.chipId.data(), id.chipId.size()) << '\n'
            << "product " << id.productId << '\n'
            << "touches " << unsigned(id.enrollTouches) << '\n'
            << "text "
            << toHex(reinterpret_cast<const uint8_t*>(id.versionText.data()), id.versionText.size())
            << '\n'
            << "iv " << toHex(id.channelIv.data(), id.channelIv.size()) << '\n'
            << "loader " << (inLoader ? 1 : 0) << '\n';
        if (!out.flush()) {
            return false;
        }
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace emu
