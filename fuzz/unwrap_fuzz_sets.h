#ifndef FUZZ_UNWRAP_FUZZ_SETS_H
#define FUZZ_UNWRAP_FUZZ_SETS_H

#include <cstring>
#include <memory>

#include "COSAPI/protocol/CmdCryptParam.h"
#include "COSAPI/protocol/CmdProtocal_WBFKey.h"

// Fuzz input: one selector byte, then the received frame. The selector's low
// bits pick the reply set, bit 6 leaves the set without a reply buffer (a size
// query), bit 7 hands the framing a channel key.
namespace unwrap_fuzz {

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

inline std::unique_ptr<CmdSet> makeSet(unsigned char selector) {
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

// The channel key the fuzzer's encrypted seeds are made with.
inline void installKey(CmdCryptParam& crypt) {
    static const unsigned char kKey[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    crypt.m_key.reset(new unsigned char[128]());
    crypt.m_iv.reset(new unsigned char[128]());
    std::memcpy(crypt.m_key.get(), kKey, sizeof(kKey));
    std::memset(crypt.m_iv.get(), 0xA5, 16);
    crypt.m_keyLen = 16;
    crypt.m_ivLen = 16;
}

}  // namespace unwrap_fuzz

#endif
