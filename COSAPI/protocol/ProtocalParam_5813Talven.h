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

// Sequence numbers of one object's commands: consecutive from a random start, so two
// commands in a row never share a number and a stale reply cannot pass as the next one's.
class TalvenSequence {
  public:
    TalvenSequence() : m_next(ProtocalParam_5813Talven::randomSequence()) {}
    uint16_t next() { return m_next++; }

  private:
    uint16_t m_next;
};

// The record of the family's test interface.
class ProtocalParam_5813TalvenCustom : public ProtocalParam_5813Talven {
  public:
    ProtocalParam_5813TalvenCustom() { m_frameKind = kCustomFrame; }
};

#endif
