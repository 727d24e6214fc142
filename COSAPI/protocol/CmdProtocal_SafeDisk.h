#ifndef COSAPI_PROTOCOL_CMDPROTOCAL_SAFEDISK_H
#define COSAPI_PROTOCOL_CMDPROTOCAL_SAFEDISK_H

#include "COSAPI/protocol/CmdProtocal_DiskSector.h"

// The secure disks' sectors: Merrow, APDU, ready-made APDU and stream sets.
class CmdProtocal_SafeDisk : public CmdProtocal_DiskSector {
  public:
    CmdProtocal_SafeDisk() : CmdProtocal_DiskSector(true) {}
};

#endif
