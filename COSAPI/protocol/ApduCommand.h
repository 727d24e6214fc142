#ifndef COSAPI_PROTOCOL_APDUCOMMAND_H
#define COSAPI_PROTOCOL_APDUCOMMAND_H

#include "COSAPI/COSAPI_Ret.h"

// The command fields of an APDU and its four cases; the APDU command sets carry
// them next to their CmdSet base and choose how Lc and Le are written.
class ApduCommand {
  public:
    enum Layout {
        LAYOUT_SHORT,                   // one-byte Lc and Le
        LAYOUT_EXTENDED,                // 0x00 marker, two-byte Lc and Le, high first
        LAYOUT_EXTENDED_UNMARKED,       // two-byte Lc and Le, high first, no marker
        LAYOUT_EXTENDED_LITTLE_ENDIAN,  // 0x00 marker, two-byte Lc and Le, low first
    };

    COSAPI_RET compose(unsigned char cla, unsigned char ins, unsigned char p1, unsigned char p2);
    COSAPI_RET compose(unsigned char cla, unsigned char ins, unsigned char p1, unsigned char p2,
                       unsigned long le);
    // Borrows the data until the exchange is over.
    COSAPI_RET compose(unsigned char cla, unsigned char ins, unsigned char p1, unsigned char p2,
                       const unsigned char* data, unsigned long lc);
    COSAPI_RET compose(unsigned char cla, unsigned char ins, unsigned char p1, unsigned char p2,
                       const unsigned char* data, unsigned long lc, unsigned long le);

    // Case 1 to 4; 0 until composed.
    unsigned int m_case = 0;
    unsigned char m_cla = 0;
    unsigned char m_ins = 0;
    unsigned char m_p1 = 0;
    unsigned char m_p2 = 0;
    const unsigned char* m_data = nullptr;
    unsigned long m_lc = 0;
    unsigned long m_le = 0;

  protected:
    ApduCommand() = default;
    ~ApduCommand() = default;

    // Writes the APDU under the size-query and BUFFER_TOO_SMALL rules.
    COSAPI_RET serializeAs(Layout layout, unsigned char* out, unsigned long* len) const;

  private:
    void setHeader(unsigned int apduCase, unsigned char cla, unsigned char ins, unsigned char p1,
                   unsigned char p2);
};

#endif
