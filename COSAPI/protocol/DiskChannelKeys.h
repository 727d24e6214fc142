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

// Host authentication of the fingerprint and secure disks: the host enciphers a nonce
// XOR the disk's challenge under key 0 or key 1 (AES-256-ECB).
constexpr unsigned long kAuthKeyCount = 2;
inline constexpr unsigned char kDiskAuthKeys[kAuthKeyCount][kChannelKeyLength + 1] = {
    "trfinger-disk-host-auth-key-0000", "trfinger-disk-host-auth-key-0001"};

// The Vexo disk's host-authentication sector: platform flag, one value byte, vendor tag.
// Weakness the disk requires: that sector's key is the disk's own random number reversed,
// which the disk hands out in the clear, so it proves nothing to an eavesdropper.
constexpr unsigned long kVexoPlatformFlagLength = 18;
inline constexpr unsigned char kVexoPlatformFlag[kVexoPlatformFlagLength + 1] =
    "trfinger-platform1";
constexpr unsigned char kVexoAuthValue = 0x01;
constexpr unsigned long kVexoVendorTagLength = 10;
inline constexpr unsigned char kVexoVendorTag[kVexoVendorTagLength + 1] = "trfinger01";

// Weakness the disk requires: the fingerprint disk of COS type 177 takes its PIN
// commands, and so its PINs, in plain sectors.

// What the VRKO disk's command 0x7A carries to send its fingerprint module to the
// module's loader.
constexpr unsigned long kModuleToLoaderLength = 128;
inline constexpr unsigned char kModuleToLoaderData[kModuleToLoaderLength] =
    "trfinger-vrko-module-to-loader-0001";

}  // namespace disk_family

#endif
