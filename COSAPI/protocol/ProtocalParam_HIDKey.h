#ifndef COSAPI_PROTOCOL_PROTOCALPARAM_HIDKEY_H
#define COSAPI_PROTOCOL_PROTOCALPARAM_HIDKEY_H

#include <memory>

#include "COSAPI/protocol/ProtocalParam.h"

// Per-command report parameters of the HID transport. The subclasses only change the
// defaults for their families.
class ProtocalParam_HIDKey : public ProtocalParam {
  public:
    ProtocalParam_HIDKey();
    ~ProtocalParam_HIDKey() override = default;

    // Opens every report written.
    std::unique_ptr<unsigned char[]> m_sendPrefix;
    unsigned long m_sendPrefixLen = 0;
    // Must open every report read.
    std::unique_ptr<unsigned char[]> m_recvPrefix;
    unsigned long m_recvPrefixLen = 0;
    // Where a report read carries its channel byte.
    unsigned long m_channelPos = 0;
    unsigned char m_useChannel = 0;
    unsigned char m_channel = 0;
    // Transfer timeout in milliseconds when the caller's context sets none.
    unsigned long m_timeout = 0;
    // Size of every report written and read.
    unsigned long m_reportSize = 0;
    // Nonzero: one more report follows each reply and is dropped.
    unsigned char m_readTrailer = 0;
    // Nonzero: a reply's first report whose channel byte is m_refusalByte is the device
    // refusing the channel (COMMAND_INVALID), and reports of other channels are read,
    // not skipped.
    unsigned char m_channelRefusal = 0;
    unsigned char m_refusalByte = 0;

    // Takes every field of `other`.
    void copyFrom(const ProtocalParam_HIDKey& other);

  protected:
    void setPrefixes(const unsigned char* send, unsigned long sendLen, const unsigned char* recv,
                     unsigned long recvLen);
};

// The HID SKF keys: their own channel.
class ProtocalParam_HIDSKFKey : public ProtocalParam_HIDKey {
  public:
    ProtocalParam_HIDSKFKey();
};

// The HID lock module and its loader: no report after the reply.
class ProtocalParam_MD418 : public ProtocalParam_HIDKey {
  public:
    ProtocalParam_MD418();
};

// The legacy HID key: one-byte prefixes, no channel, 255-byte reports.
class ProtocalParam_HIDLegacyKey : public ProtocalParam_HIDKey {
  public:
    ProtocalParam_HIDLegacyKey();
};

#endif
