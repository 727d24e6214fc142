#ifndef COSAPI_PROTOCOL_CMDPROTOCAL_VEXO_H
#define COSAPI_PROTOCOL_CMDPROTOCAL_VEXO_H

#include "COSAPI/protocol/CmdProtocal_DiskSector.h"

// The Vexo and fingerprint disks' sectors: Merrow, APDU and stream sets.
class CmdProtocal_Vexo : public CmdProtocal_DiskSector {
  public:
    CmdProtocal_Vexo() : CmdProtocal_DiskSector(false) {}
};

#endif
