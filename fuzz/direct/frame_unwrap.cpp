// Unframing of received replies: whatever the bytes, the framing must answer with a
// code and never read outside them.
// Input: one selector byte, then the received frame. The selector's low bits pick the
// reply set, bit 6 leaves the set without a reply buffer (a size query), bit 7 hands
// the framing a channel key.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "COSAPI/protocol/CmdCryptParam.h"
#include "COSAPI/protocol/CmdProtocal_WBFKey.h"
#include "fuzz/harness/SeedMode.h"

namespace {

constexpr unsigned char kNoBuffer = 0x40;
constexpr unsigned char kWithKey = 0x80;
constexpr unsigned int kSetCount = 9;

enum SetIndex : unsigned char {
    SET_UKEYEX,
    SET_BINSTREAM,
    SET_SMODULEBIN,
    SET_SMODULE,
    SET_PUREBINSTREAM,
    SET_UKEYEX2,
    SET_UARTUKEYEX,
    SET_LOCKMODULE,
    SET_LOCKMODULEBIN,
};

std::unique_ptr<CmdSet> makeSet(unsigned char selector) {
    switch ((selector & 0x3F) % kSetCount) {
        case SET_UKEYEX:
            return std::make_unique<CmdSet_UKeyEx>();
        case SET_BINSTREAM:
            return std::make_unique<CmdSet_BinStream>();
        case SET_SMODULEBIN:
            return std::make_unique<CmdSet_SModuleBin>();
        case SET_SMODULE:
            return std::make_unique<CmdSet_SModule>();
        case SET_PUREBINSTREAM:
            return std::make_unique<CmdSet_PureBinStream>();
        case SET_UKEYEX2:
            return std::make_unique<CmdSet_UKeyEx2>();
        case SET_UARTUKEYEX:
            return std::make_unique<CmdSet_UartUKeyEx>();
        case SET_LOCKMODULE:
            return std::make_unique<CmdSet_LockModule>();
        default:
            return std::make_unique<CmdSet_LockModuleBin>();
    }
}

// The channel key the encrypted seeds are made with.
void installKey(CmdCryptParam& crypt) {
    static const unsigned char kKey[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    crypt.m_key.reset(new unsigned char[128]());
    crypt.m_iv.reset(new unsigned char[128]());
    std::memcpy(crypt.m_key.get(), kKey, sizeof(kKey));
    std::memset(crypt.m_iv.get(), 0xA5, 16);
    crypt.m_keyLen = 16;
    crypt.m_ivLen = 16;
}

// A valid reply of one set, made by the framing itself.
bool writeSeed(const std::string& dir, int number, unsigned char selector,
               const CmdCryptParam* crypt, const CmdSet& command) {
    CmdProtocal_WBFKey protocal;
    ProtocalParam_WBFKey param;
    unsigned long size = 0;
    if (protocal.wrapCmd(crypt, &param, &command, nullptr, &size) != cosret::OK) {
        return false;
    }
    fuzzing::Bytes seed(size + 1);
    seed[0] = selector;
    if (protocal.wrapCmd(crypt, &param, &command, seed.data() + 1, &size) != cosret::OK) {
        return false;
    }
    return fuzzing::writeSeedFile(dir, "seed" + std::to_string(number), seed);
}

}  // namespace

// Valid replies of every reply set, plain and under the channel key.
bool fuzzing::writeSeeds(const std::string& dir) {
    CmdCryptParam crypt;
    installKey(crypt);
    const unsigned char data[] = {0x90, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    const unsigned char address[4] = {0xFF, 0xFF, 0xFF, 0xFF};

    CmdSet_SModule module;
    module.compose(0x00, data, sizeof(data));
    CmdSet_UKeyEx apdu;
    apdu.compose(0x80, 0x10, 0x00, 0x00, data, 2ul);
    CmdSet_UartUKeyEx uart;
    uart.compose(0x80, 0x10, 0x00, 0x00, data, 2ul);
    CmdSet_BinStream stream;
    stream.compose(data, sizeof(data));
    CmdSet_LockModule lock;
    lock.compose_package(PACKAGE_ACK, address, 0x00, data, 4);

    return writeSeed(dir, 0, SET_SMODULE, nullptr, module) &&
           writeSeed(dir, 1, SET_SMODULE | kWithKey, &crypt, module) &&
           writeSeed(dir, 2, SET_SMODULEBIN, nullptr, module) &&
           writeSeed(dir, 3, SET_UARTUKEYEX, nullptr, uart) &&
           writeSeed(dir, 4, SET_UARTUKEYEX | kWithKey, &crypt, uart) &&
           writeSeed(dir, 5, SET_UKEYEX, nullptr, apdu) &&
           writeSeed(dir, 6, SET_UKEYEX2 | kNoBuffer, nullptr, apdu) &&
           writeSeed(dir, 7, SET_BINSTREAM, nullptr, stream) &&
           writeSeed(dir, 8, SET_PUREBINSTREAM, nullptr, stream) &&
           writeSeed(dir, 9, SET_LOCKMODULE, nullptr, lock) &&
           writeSeed(dir, 10, SET_LOCKMODULEBIN, nullptr, lock);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    static CmdCryptParam* crypt = [] {
        auto* record = new CmdCryptParam;
        installKey(*record);
        return record;
    }();
    const unsigned char selector = data[0];
    // An exact-size copy, so that any read past the frame is caught.
    const size_t length = size - 1;
    std::unique_ptr<unsigned char[]> frame(new unsigned char[length]);
    if (length != 0) {
        std::memcpy(frame.get(), data + 1, length);
    }
    std::unique_ptr<CmdSet> reply = makeSet(selector);
    if ((selector & kNoBuffer) == 0) {
        reply->resetInData();
    }
    CmdProtocal_WBFKey protocal;
    ProtocalParam_WBFKey param;
    protocal.unwrapCmd((selector & kWithKey) ? crypt : nullptr, &param, frame.get(), length,
                       reply.get());
    return 0;
}
