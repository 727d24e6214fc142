#ifndef COSAPI_PROTOCOL_DISKCHANNELKEYS_H
#define COSAPI_PROTOCOL_DISKCHANNELKEYS_H

// Channel keys and constants that the disks' controller firmware and the host share.
// They are this project's own: the emulated disk holds the same header, so both sides
// agree.
namespace disk_family {

constexpr unsigned long kChannelKeyLength = 32;

// The Vexo disk's sector key.
inline constexpr unsigned char kVexoChannelKey[kChannelKeyLength + 1] =
    "trfinger-vexo-sector-key-0001-ab";
// The secure disks' sector key, also that of the fingerprint and tax-control disks.
inline constexpr unsigned char kSafeDiskChannelKey[kChannelKeyLength + 1] =
    "trfinger-safedisk-sector-key-002";

// The four letters the fingerprint disk's boot loader answers its identify command with.
constexpr unsigned long kLoaderIdentityLength = 4;
inline constexpr unsigned char kLoaderIdentity[kLoaderIdentityLength + 1] = "TRLD";

}  // namespace disk_family

#endif
