// The HID transport's report reader and its framing's unwrap: reports skipped by
// channel or for being empty, the reply joined from its first and further reports, the
// report after it, and the joined reply read into each reply set. Whatever the device
// sends, the transport must answer with a code, read no more than was sent and stop.
// Input: one selector byte, then the device's reports, each a length byte and that many
// bytes (an empty report is a read that brought nothing). Selector bits 0-2 pick the
// reply set, bits 3-4 the report layout, bit 5 the e-wallet transport in place of
// the key's (its own layout; a refusal of the channel is answered once), bit 6 leaves the set
// without a reply buffer (a size query), bit 7 hands the framing a channel key. The device times a
// read out once its reports are spent.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "COSAPI/protocol/BaseAPIEx_HIDEWallet.h"
#include "emulator/devices/HidReportFirmware.h"
#include "fuzz/harness/MessageLink.h"
#include "fuzz/harness/SeedMode.h"

namespace {

constexpr unsigned char kEWallet = 0x20;
constexpr unsigned char kNoBuffer = 0x40;
constexpr unsigned char kWithKey = 0x80;

enum SetIndex : unsigned char {
    SET_UKEY,
    SET_UKEYEX,
    SET_UKEYEX_LE,
    SET_SMODULE,
    SET_READER,
    SET_BINSTREAM,
    SET_SMODULEBIN,
    SET_LOCKMODULEBIN,
};

enum LayoutIndex : unsigned char { LAYOUT_KEY, LAYOUT_SKF, LAYOUT_LOCK, LAYOUT_LEGACY };

// The wallet's cipher takes a 32-byte key, which the link's 16-byte record is not.
const CmdCryptParam* walletKey() {
    static CmdCryptParam* record = [] {
        auto* crypt = new CmdCryptParam;
        crypt->m_key.reset(new unsigned char[128]());
        crypt->m_iv.reset(new unsigned char[128]());
        std::copy(fuzzing::kLinkKey, fuzzing::kLinkKey + sizeof(fuzzing::kLinkKey),
                  crypt->m_key.get());
        crypt->m_keyLen = 32;
        crypt->m_ivLen = 16;
        return crypt;
    }();
    return record;
}

std::unique_ptr<CmdSet> makeSet(unsigned char selector) {
    switch (static_cast<SetIndex>(selector & 0x07)) {
        case SET_UKEY:
            return std::make_unique<CmdSet_UKey>();
        case SET_UKEYEX:
            return std::make_unique<CmdSet_UKeyEx>();
        case SET_UKEYEX_LE:
            return std::make_unique<CmdSet_UKeyEx_LittleEndian>();
        case SET_SMODULE:
            return std::make_unique<CmdSet_SModule>();
        case SET_READER:
            return std::make_unique<CmdSet_Reader>();
        case SET_BINSTREAM:
            return std::make_unique<CmdSet_BinStream>();
        case SET_SMODULEBIN:
            return std::make_unique<CmdSet_SModuleBin>();
        default:
            return std::make_unique<CmdSet_LockModuleBin>();
    }
}

std::unique_ptr<ProtocalParam_HIDKey> makeParam(unsigned char selector) {
    switch (static_cast<LayoutIndex>((selector >> 3) & 0x03)) {
        case LAYOUT_KEY:
            return std::make_unique<ProtocalParam_HIDKey>();
        case LAYOUT_SKF:
            return std::make_unique<ProtocalParam_HIDSKFKey>();
        case LAYOUT_LOCK:
            return std::make_unique<ProtocalParam_MD418>();
        default:
            return std::make_unique<ProtocalParam_HIDLegacyKey>();
    }
}

// The reports of a device of `layout` that answers with `frame`.
fuzzing::Bytes reportsOf(emu::HidReportLayout layout, const fuzzing::Bytes& frame) {
    const emu::HidReportFirmware device(layout, nullptr);
    std::vector<emu::Bytes> reports = device.replyReports(frame, frame.size());
    reports.push_back(layout.devicePrefix);  // the report after the reply
    fuzzing::Bytes records;
    for (const emu::Bytes& report : reports) {
        records.push_back(static_cast<uint8_t>(report.size()));
        records.insert(records.end(), report.begin(), report.end());
    }
    return records;
}

bool writeSeed(const std::string& dir, int number, unsigned char selector,
               const fuzzing::Bytes& records) {
    fuzzing::Bytes seed{selector};
    seed.insert(seed.end(), records.begin(), records.end());
    return fuzzing::writeSeedFile(dir, "seed" + std::to_string(number), seed);
}

unsigned char selectorOf(SetIndex set, LayoutIndex layout, unsigned char flags = 0) {
    return static_cast<unsigned char>(set | layout << 3 | flags);
}

}  // namespace

// What the emulated HID devices send: module replies plain and under the key, APDU and
// reader replies, a long stream over several reports, raw module and lock packets, a
// reply behind reports of another channel, the legacy key's reports, and e-wallet
// replies, one after a refusal of the channel.
bool fuzzing::writeSeeds(const std::string& dir) {
    const emu::ChannelKeys keys = linkDeviceKey();
    const emu::HidReportLayout key = emu::HidReportLayout::key();
    emu::HidReportLayout skf = key;
    skf.channelByte = 0xD0;
    Bytes otherChannel = reportsOf(skf, {0x90, 0x00});
    const Bytes module = emu::buildPacket({0x00, 0x11, 0x22}, nullptr);
    Bytes behindNoise = otherChannel;
    const Bytes reply = reportsOf(key, {0xAA, 0x90, 0x00});
    behindNoise.insert(behindNoise.end(), reply.begin(), reply.end());
    // The e-wallet refuses the channel, then answers on the other.
    Bytes refused{static_cast<uint8_t>(key.reportSize), 'V', 'N', 'R', 'K', 0xBF};
    refused.resize(1 + key.reportSize, 0);
    const Bytes other = reportsOf(key, {0x42});
    refused.insert(refused.end(), other.begin(), other.end());
    Bytes stream(200);
    for (size_t i = 0; i < stream.size(); ++i) {
        stream[i] = static_cast<uint8_t>(i);
    }
    return writeSeed(dir, 0, selectorOf(SET_SMODULE, LAYOUT_KEY), reportsOf(key, module)) &&
           writeSeed(dir, 1, selectorOf(SET_SMODULE, LAYOUT_KEY, kWithKey),
                     reportsOf(key, emu::buildPacket({0x00, 0x11, 0x22}, &keys))) &&
           writeSeed(dir, 2, selectorOf(SET_UKEYEX, LAYOUT_KEY),
                     reportsOf(key, {0x01, 0x90, 0x00})) &&
           writeSeed(dir, 3, selectorOf(SET_UKEY, LAYOUT_SKF), otherChannel) &&
           writeSeed(dir, 4, selectorOf(SET_READER, LAYOUT_KEY), behindNoise) &&
           writeSeed(dir, 5, selectorOf(SET_BINSTREAM, LAYOUT_KEY), reportsOf(key, stream)) &&
           writeSeed(dir, 6, selectorOf(SET_SMODULEBIN, LAYOUT_LOCK), reportsOf(key, module)) &&
           writeSeed(dir, 7, selectorOf(SET_LOCKMODULEBIN, LAYOUT_LOCK, kNoBuffer),
                     reportsOf(key, {0xEF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0x00, 0x03, 0x00,
                                     0x00, 0x0A})) &&
           writeSeed(dir, 8, selectorOf(SET_UKEYEX_LE, LAYOUT_LEGACY),
                     reportsOf(emu::HidReportLayout::legacy(), stream)) &&
           writeSeed(dir, 9, selectorOf(SET_UKEYEX, LAYOUT_KEY, kEWallet),
                     reportsOf(skf, {0x01, 0x90, 0x00})) &&
           writeSeed(dir, 10, selectorOf(SET_BINSTREAM, LAYOUT_KEY, kEWallet), refused);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    emu::MessageDevice& link = fuzzing::silentLink();
    link.clear();
    for (size_t at = 1; at < size;) {
        const size_t length = std::min<size_t>(data[at], size - at - 1);
        link.queue(emu::Bytes(data + at + 1, data + at + 1 + length));
        at += 1 + length;
    }
    const unsigned char selector = data[0];
    std::unique_ptr<CmdSet> reply = makeSet(selector);
    if ((selector & kNoBuffer) == 0) {
        reply->resetInData();
    }
    const unsigned char byte = 0x00;
    CmdSet_BinStream command;
    command.compose(&byte, 1);
    const _cosDeviceContext ctx{};
    const CmdCryptParam* crypt = (selector & kWithKey) ? fuzzing::linkHostKey() : nullptr;
    if ((selector & kEWallet) != 0) {
        BaseAPIEx_HIDEWallet transport;
        ProtocalParam_HIDEWallet param;
        transport.sendCommand(link.device(), &ctx, crypt != nullptr ? walletKey() : nullptr,
                              nullptr, &param, &command, reply.get());
        return 0;
    }
    std::unique_ptr<ProtocalParam_HIDKey> param = makeParam(selector);
    BaseAPIEx_HIDKey transport;
    transport.sendCommand(link.device(), &ctx, crypt, nullptr, param.get(), &command, reply.get());
    return 0;
}
