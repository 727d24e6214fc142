#ifndef COSAPI_PROTOCOL_PROTOCALPARAM_SERIAL_H
#define COSAPI_PROTOCOL_PROTOCALPARAM_SERIAL_H

#include "COSAPI/protocol/ProtocalParam.h"

// Per-command parameter records of the serial framings. The serial frames need no
// per-command settings: the framings and transports accept the records (or null)
// and read nothing from them.
class ProtocalParam_SerialFPModule : public ProtocalParam {};
class ProtocalParam_SerialLockFPModule : public ProtocalParam {};
class ProtocalParam_SerialSimple : public ProtocalParam {};
class ProtocalParam_SerialKXD : public ProtocalParam {};

#endif
