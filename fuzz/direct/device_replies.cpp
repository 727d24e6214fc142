// The readers of the transports that take a whole reply in one call: the Corby
// module's reply to its read block, the USB-to-SPI bridge's answer, the Bluetooth
// link's reply, the CCore TF card's, the card reader's (with its 6Cxx and 61xx follow-ups)
// and the TF-card crypto device's reply block, each unframed into its reply sets. Whatever the
// device answers, the framing must answer with a code and read no more than was sent.
// The CCore TF card's bank key store reads a run of such replies (2-byte length, then
// the reply) in one of eight operations that bits 5 to 7 pick.
// Input: one selector byte, then the device's answer. The selector's low bits pick the
// reader and reply set, bit 5 gives the Corby read exactly the answer's length as its
// room, bit 6 leaves the set without a reply buffer (a size query), bit 7 hands the
// framing a channel key.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "COSAPI/devices/TQBNAPI_CCoreTF.h"
#include "COSAPI/protocol/BaseAPIEx_5813Talven.h"
#include "COSAPI/protocol/BaseAPIEx_Bluetooth.h"
#include "COSAPI/protocol/BaseAPIEx_CCIDKey.h"
#include "COSAPI/protocol/BaseAPIEx_CCore.h"
#include "COSAPI/protocol/BaseAPIEx_CorbyModule.h"
#include "COSAPI/protocol/BaseAPIEx_USBMockSPI.h"
#include "fuzz/harness/MessageLink.h"
#include "fuzz/harness/SeedMode.h"

namespace {

constexpr unsigned char kExactRoom = 0x20;
constexpr unsigned char kNoBuffer = 0x40;
constexpr unsigned char kWithKey = 0x80;

enum ReaderIndex : unsigned char {
    CORBY_SMODULE,
    CORBY_SMODULEBIN,
    BRIDGE_SIMPLEST,
    BLUETOOTH_BINSTREAM,
    BLUETOOTH_SMODULEBIN,
    BLUETOOTH_SMODULE,
    CCORE_UKEYEX,
    CCORE_BINSTREAM,
    CCID_UKEY,
    CCID_UKEYEX,
    CCID_BINSTREAM,
    TALVEN_UKEYEX,
    TALVEN_BINSTREAM,
    CCORE_KEYSTORE,
    kReaderCount,
};

std::unique_ptr<CmdSet> makeSet(ReaderIndex index) {
    switch (index) {
        case CORBY_SMODULE:
        case BLUETOOTH_SMODULE:
            return std::make_unique<CmdSet_SModule>();
        case CORBY_SMODULEBIN:
        case BLUETOOTH_SMODULEBIN:
            return std::make_unique<CmdSet_SModuleBin>();
        case BRIDGE_SIMPLEST:
            return std::make_unique<CmdSet_Simplest>();
        case CCORE_UKEYEX:
        case CCID_UKEYEX:
        case TALVEN_UKEYEX:
            return std::make_unique<CmdSet_UKeyEx>();
        case CCID_UKEY:
            return std::make_unique<CmdSet_UKey>();
        default:
            return std::make_unique<CmdSet_BinStream>();
    }
}

// One reply read from the link by the transport of `index`.
void readReply(ReaderIndex index, unsigned char selector, size_t answerLength,
               const CmdCryptParam* crypt, CmdSet& reply) {
    void* device = fuzzing::silentLink().device();
    const _cosDeviceContext ctx{};
    CmdSet_BinStream command;
    command.compose(nullptr, 0);
    if (index <= CORBY_SMODULEBIN) {
        BaseAPIEx_CorbyModule transport;
        ProtocalParam_CorbyModule param;
        param.m_hasReplyLength = (selector & kExactRoom) != 0 ? 1 : 0;
        param.m_replyLength = answerLength;
        transport.sendInput(device, &ctx, crypt, nullptr, &param, &reply);
    } else if (index == BRIDGE_SIMPLEST) {
        BaseAPIEx_USBMockSPI transport;
        transport.sendInput(device, &ctx, crypt, nullptr, nullptr, &reply);
    } else if (index <= BLUETOOTH_SMODULE) {
        BaseAPIEx_Bluetooth transport;
        transport.sendCommand(device, &ctx, crypt, nullptr, nullptr, &command, &reply);
    } else if (index <= CCORE_BINSTREAM) {
        BaseAPIEx_CCore transport;
        transport.sendCommand(device, &ctx, crypt, nullptr, nullptr, &command, &reply);
    } else if (index <= CCID_BINSTREAM) {
        BaseAPIEx_CCIDKey transport;
        ProtocalParam_CCIDKey param;
        transport.sendCommand(device, &ctx, crypt, nullptr, &param, &command, &reply);
    } else {
        // The sequence 0 the seeds echo.
        BaseAPIEx_5813Talven transport;
        ProtocalParam_5813Talven param;
        transport.sendCommand(device, &ctx, crypt, nullptr, &param, &command, &reply);
    }
}

// A reply block of the TF-card crypto device to sequence 0: magic, sequence, status 0,
// length, checksum, payload.
fuzzing::Bytes talvenReply(const fuzzing::Bytes& payload) {
    fuzzing::Bytes block{0x45, 0x46, 0x41, 0x53, 0x00,
                         0x00, 0x00, 0x00, 0x00, static_cast<uint8_t>(payload.size()),
                         0x00, 0x00};
    block.insert(block.end(), payload.begin(), payload.end());
    const uint16_t sum = static_cast<uint16_t>(CmdProtocal_5813Talven::calc_checksum(block, true));
    block[10] = static_cast<uint8_t>(sum >> 8);
    block[11] = static_cast<uint8_t>(sum);
    return block;
}

// The key store's replies queued one by one, then the operation of `selector` run with
// room for 4,096 bytes.
void runKeyStore(unsigned char selector, const uint8_t* data, size_t size) {
    emu::MessageDevice& link = fuzzing::silentLink();
    while (size >= 2) {
        const size_t length = std::min<size_t>((data[0] << 8) | data[1], size - 2);
        link.queue(emu::Bytes(data + 2, data + 2 + length));
        data += 2 + length;
        size -= 2 + length;
    }
    BaseAPIEx_CCore transport;
    TQBNAPI_CCoreTF store(&transport);
    void* device = link.device();
    const _cosDeviceContext ctx{};
    std::vector<unsigned char> out(4096);
    unsigned int room = static_cast<unsigned int>(out.size());
    const std::vector<unsigned char> plain(9000, 0x5A);
    const std::vector<unsigned char> keyId(13, 0x01);
    switch (selector >> 5) {
        case 0:
            store.readCert(device, &ctx, 1, out.data(), &room);
            break;
        case 1:
            store.encryptWithWorkKey(device, &ctx, plain.data(), 9000, keyId.data(), out.data(),
                                     &room);
            break;
        case 2:
            store.exportPubKey(device, &ctx, 1, out.data(), &room);
            break;
        case 3:
            store.whoAmI(device, &ctx, out.data(), &room);
            break;
        case 4:
            store.keyLoaded(device, &ctx, 1, out.data());
            break;
        case 5:
            store.getFreeSpaceSize(device, &ctx, &room);
            break;
        case 6:
            store.getKeyID(device, &ctx, 1, out.data(), &room);
            break;
        default:
            store.destroySEKey(device, &ctx);
            break;
    }
}

// Replies of the key store, each behind its 2-byte length.
fuzzing::Bytes keyStoreReplies(const std::vector<fuzzing::Bytes>& replies) {
    fuzzing::Bytes joined;
    for (const fuzzing::Bytes& reply : replies) {
        joined.push_back(static_cast<uint8_t>(reply.size() >> 8));
        joined.push_back(static_cast<uint8_t>(reply.size()));
        joined.insert(joined.end(), reply.begin(), reply.end());
    }
    return joined;
}

bool writeSeed(const std::string& dir, int number, unsigned char selector,
               const fuzzing::Bytes& answer) {
    fuzzing::Bytes seed{selector};
    seed.insert(seed.end(), answer.begin(), answer.end());
    return fuzzing::writeSeedFile(dir, "seed" + std::to_string(number), seed);
}

}  // namespace

// What the emulated devices answer: module packets plain, under the key and with bytes
// behind them, a raw packet with bytes between body and CRC, bridge answers, APDU and
// stream replies, card-reader replies and TF-card reply blocks.
bool fuzzing::writeSeeds(const std::string& dir) {
    const emu::ChannelKeys keys = linkDeviceKey();
    const Bytes module = emu::buildPacket({0x00, 0x11, 0x22}, nullptr);
    Bytes padded = module;
    padded.insert(padded.end(), 16, 0x00);
    Bytes between(module.begin(), module.end() - 2);
    between.push_back(0x55);
    between.insert(between.end(), module.end() - 2, module.end());
    Bytes exportedKey(65, 0x33);
    exportedKey[0] = 0x02;
    exportedKey.insert(exportedKey.end(), {0x90, 0x00});
    return writeSeed(dir, 0, CORBY_SMODULE, module) &&
           writeSeed(dir, 1, CORBY_SMODULE | kWithKey,
                     emu::buildPacket({0x00, 0x11, 0x22}, &keys)) &&
           writeSeed(dir, 2, CORBY_SMODULE | kExactRoom, padded) &&
           writeSeed(dir, 3, CORBY_SMODULEBIN, module) &&
           writeSeed(dir, 4, BRIDGE_SIMPLEST, {0x00, 0x01, 0x02, 0x03, 0x04}) &&
           writeSeed(dir, 5, BRIDGE_SIMPLEST | kNoBuffer, {0x02}) &&
           writeSeed(dir, 6, BLUETOOTH_BINSTREAM, {0x41, 0x42, 0x43}) &&
           writeSeed(dir, 7, BLUETOOTH_SMODULEBIN, between) &&
           writeSeed(dir, 8, BLUETOOTH_SMODULE, module) &&
           writeSeed(dir, 9, CCORE_UKEYEX, {0xAA, 0xBB, 0x90, 0x00}) &&
           writeSeed(dir, 10, CCORE_BINSTREAM, {0x01}) &&
           writeSeed(dir, 11, CCID_UKEY, {0xAA, 0x90, 0x00}) &&
           writeSeed(dir, 12, CCID_UKEYEX, {0x61, 0x02}) &&
           writeSeed(dir, 13, CCID_BINSTREAM, {0x6C, 0x10}) &&
           writeSeed(dir, 14, TALVEN_UKEYEX, talvenReply({0xAA, 0x90, 0x00})) &&
           writeSeed(dir, 15, TALVEN_BINSTREAM, talvenReply({0x01, 0x02})) &&
           writeSeed(dir, 16, BLUETOOTH_SMODULE | kWithKey,
                     emu::buildPacket({0x00, 0x11, 0x22}, &keys)) &&
           writeSeed(dir, 17, BLUETOOTH_SMODULE, between) &&
           writeSeed(dir, 18, CCORE_KEYSTORE,
                     keyStoreReplies({{0x00, 0x05, 0x90, 0x00}, {1, 2, 3, 4, 5, 0x90, 0x00}})) &&
           writeSeed(
               dir, 19, CCORE_KEYSTORE | 0x20,
               keyStoreReplies(
                   {{0x90, 0x00}, {0xAA, 0x90, 0x00}, {0xBB, 0x90, 0x00}, {0xCC, 0x90, 0x00}})) &&
           writeSeed(dir, 20, CCORE_KEYSTORE | 0x40, keyStoreReplies({exportedKey})) &&
           writeSeed(dir, 21, CCORE_KEYSTORE | 0x60,
                     keyStoreReplies({{0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 0x90, 0x00}})) &&
           writeSeed(dir, 22, CCORE_KEYSTORE | 0xA0,
                     keyStoreReplies({{0x01, 0x00, 0x00, 0x90, 0x00}}));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    emu::MessageDevice& link = fuzzing::silentLink();
    link.clear();
    const unsigned char selector = data[0];
    const auto index = static_cast<ReaderIndex>((selector & 0x1F) % kReaderCount);
    if (index == CCORE_KEYSTORE) {
        runKeyStore(selector, data + 1, size - 1);
        return 0;
    }
    link.queue(emu::Bytes(data + 1, data + size));
    std::unique_ptr<CmdSet> reply = makeSet(index);
    if ((selector & kNoBuffer) == 0) {
        reply->resetInData();
    }
    readReply(index, selector, size - 1, (selector & kWithKey) ? fuzzing::linkHostKey() : nullptr,
              *reply);
    return 0;
}
