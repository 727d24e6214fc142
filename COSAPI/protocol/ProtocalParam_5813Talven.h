#ifndef COSAPI_PROTOCOL_PROTOCALPARAM_5813TALVEN_H
#define COSAPI_PROTOCOL_PROTOCALPARAM_5813TALVEN_H

#include <cstdint>

#include "COSAPI/protocol/ProtocalParam.h"

// Per-command record of the TF-card crypto device: the sequence number the card echoes
// and the kind of frame.
class ProtocalParam_5813Talven : public ProtocalParam {
  public:
    static constexpr uint16_t kDeviceFrame = 1136;
    static constexpr uint16_t kCustomFrame = 1392;

    ~ProtocalParam_5813Talven() override = default;

    // A sequence number from the system's generator (0 without one): the card only
    // needs the numbers of one command and the next to differ.
    static uint16_t randomSequence();

    uint16_t m_sequence = 0;
    // Set by every builder of the record; neither transport nor framing reads it.
    uint64_t m_option = 1;
    uint16_t m_frameKind = kDeviceFrame;
};

// The record of the family's test interface.
class ProtocalParam_5813TalvenCustom : public ProtocalParam_5813Talven {
  public:
    ProtocalParam_5813TalvenCustom() { m_frameKind = kCustomFrame; }
};

#endif
