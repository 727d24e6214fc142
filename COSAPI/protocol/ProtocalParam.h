#ifndef COSAPI_PROTOCOL_PROTOCALPARAM_H
#define COSAPI_PROTOCOL_PROTOCALPARAM_H

// Base of the per-command framing parameter records.
class ProtocalParam {
  public:
    virtual ~ProtocalParam() = default;
};

#endif
