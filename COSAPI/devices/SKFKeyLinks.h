#ifndef COSAPI_DEVICES_SKFKEYLINKS_H
#define COSAPI_DEVICES_SKFKEYLINKS_H

class BaseAPIEx_HIDKey;
class BaseAPIEx_SPIKey;
class BaseAPIEx_SerialFPModule;
class BaseAPIEx_WBFKey;
class CmdSet_BinStream;
class CmdSet_UKeyBin;
class CmdSet_UKeyEx;
class CmdSet_UartUKeyEx;
class ProtocalParam_HIDSKFKey;
class ProtocalParam_SPIKey;
class ProtocalParam_SerialFPModule;
class ProtocalParam_WBFKey;

// The kinds of connection of the SKF keys. The transports belong to the connection.
namespace skf_key {

template <class T, class P, class Info, class Raw, bool infoChannel, bool rawChannel, bool clears>
struct Link {
    using Transport = T;
    using Param = P;
    using InfoSet = Info;
    using RawSet = Raw;
    static constexpr bool kInfoUsesChannel = infoChannel;
    static constexpr bool kRawUsesChannel = rawChannel;
    static constexpr bool kClearsCOS = clears;
};

// Whether a command passes the transport's channel parameter.
inline constexpr bool kPlain = false;
inline constexpr bool kThroughChannel = true;
// Whether the key erases its firmware on clearCOS.
inline constexpr bool kErases = true;
inline constexpr bool kKeepsCOS = false;

// Per kind of connection: transport, framing parameter, the sets of the key's APDUs (its
// information command and fingerprint commands), raw sets, the information command's
// channel, the raw commands' channel, firmware erase. The HID keys talk on their own
// report channel (0xD0).
using HIDLink = Link<BaseAPIEx_HIDKey, ProtocalParam_HIDSKFKey, CmdSet_UKeyEx, CmdSet_BinStream,
                     kPlain, kPlain, kErases>;
using SPILink = Link<BaseAPIEx_SPIKey, ProtocalParam_SPIKey, CmdSet_UKeyEx, CmdSet_BinStream,
                     kPlain, kPlain, kErases>;
using SerialLink = Link<BaseAPIEx_SerialFPModule, ProtocalParam_SerialFPModule, CmdSet_UKeyEx,
                        CmdSet_UKeyBin, kThroughChannel, kThroughChannel, kKeepsCOS>;
using UKeyLink = Link<BaseAPIEx_WBFKey, ProtocalParam_WBFKey, CmdSet_UKeyEx, CmdSet_BinStream,
                      kPlain, kPlain, kErases>;
using UartUKeyLink = Link<BaseAPIEx_WBFKey, ProtocalParam_WBFKey, CmdSet_UartUKeyEx,
                          CmdSet_BinStream, kPlain, kPlain, kKeepsCOS>;

}  // namespace skf_key

#endif
