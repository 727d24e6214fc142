#ifndef COSAPI_PROTOCOL_CMDCRYPTPARAM_H
#define COSAPI_PROTOCOL_CMDCRYPTPARAM_H

#include <cstdint>
#include <memory>

// The channel-key record a transport owns; framings read it for one call only.
class CmdCryptParam {
  public:
    using Buffer = std::unique_ptr<unsigned char[]>;

    CmdCryptParam() = default;
    // Key material does not outlive the record.
    ~CmdCryptParam();
    CmdCryptParam(const CmdCryptParam&) = delete;
    CmdCryptParam& operator=(const CmdCryptParam&) = delete;

    // Channel key; the SM4 framings use its first 16 bytes.
    Buffer m_key;
    unsigned long m_keyLen = 0;
    // Initialisation vector; the SM4 framings use its first 16 bytes.
    Buffer m_iv;
    unsigned long m_ivLen = 0;
    // Cipher settings as the family that fills the record records them.
    uint32_t m_modeLow = 0;
    uint32_t m_modeHigh = 0;
    // Optional further key material.
    Buffer m_third;
    unsigned long m_thirdLen = 0;
    Buffer m_fourth;
    unsigned long m_fourthLen = 0;
    // Report or channel byte of the HID e-wallet transport.
    unsigned char m_channel = 0;

    // Overwrites the channel key's bytes and forgets its length; the IV stays.
    void wipeKey();
};

#endif
