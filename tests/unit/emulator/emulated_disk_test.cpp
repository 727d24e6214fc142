/*
 * Exercises an emulated disk through the transport and command classes: PINs, lock and partition
 * sectors, block stores, fingerprints and a boot loader. DiskState holds the disk's data,
 * DiskFirmware answers from it, and MessageDevice is the link the transports talk to; open()
 * builds all three anew. Framed commands return the disk's own status. Bare writes return OK even
 * when the disk refuses them, so tests find such refusals in refusedSectors() or in unchanged
 * state.
 */
#include <gtest/gtest.h>

#include <array>
#include <iterator>
#include <memory>

#include "COSAPI/protocol/BaseAPIEx_SafeDisk.h"
#include "COSAPI/protocol/BaseAPIEx_SimpleDisk.h"
#include "COSAPI/protocol/BaseAPIEx_Vexo.h"
#include "COSAPI/protocol/CmdSet_Merrow.h"
#include "COSAPI/protocol/CmdSet_WQZ.h"
#include "COSAPI/protocol/DiskChannelKeys.h"
#include "COSAPI/protocol/RecvParser_Merrow.h"
#include "emulator/devices/DiskState.h"
#include "tests/unit/transport/DeviceTestSupport.h"

namespace {

using devicetest::Bytes;
using devicetest::hex;
using devicetest::pattern;
using devicetest::replyData;
using devicetest::ToHex;
using emu::DiskLockForm;
using emu::DiskPartition;
using emu::DiskSetup;
using emu::DiskState;

using emu::DiskKey;

// A disk is opened with one key, and the transport has to bring the matching one: this key goes
// with BaseAPIEx_VexoTR and BaseAPIEx_SafeDisk, kVexoKey with BaseAPIEx_Vexo.
const DiskKey kSafeKey = emu::diskKey(disk_family::kSafeDiskChannelKey);
const DiskKey kVexoKey = emu::diskKey(disk_family::kVexoChannelKey);

// Stores the low byte first, so 0x80000 becomes 00 00 08 00. The caller must leave four bytes from
// at on; nothing is checked here.
void putLe32(Bytes& cdb, size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) {
        cdb[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// WRITE or READ BUFFER of sectors: buffer 5 is the block store, 0 the ISO area.
Bytes sectorCdb(bool write, uint8_t buffer, uint32_t first, uint32_t count) {
    Bytes cdb(16, 0x00);
    cdb[0] = write ? 0x3B : 0x3C;
    cdb[1] = write ? 0x05 : 0x02;
    cdb[2] = buffer;
    // The first sector fills bytes 3 to 6 and the count bytes 7 to 10, both low byte first; the
    // remaining bytes stay zero.
    putLe32(cdb, 3, first);
    putLe32(cdb, 7, count);
    return cdb;
}

Bytes lockQuery(uint8_t query) {
    Bytes cdb = hex("3C040500000000000100000000004F00");
    // Byte 6 selects which lock status is asked for; the tests use 1 to 3.
    cdb[6] = query;
    return cdb;
}

const Bytes kLockCommand = hex("3B090300000000000100000000004F00");
const Bytes kTableQuery = hex("3C040200000000000000000000000000");
// Asks for the same table in the other layout; it differs from kTableQuery in bytes 8 and 14.
const Bytes kVexoTableQuery = hex("3C040200000000000100000000004F00");
const Bytes kTableWrite = hex("3B080000000000000000000000000000");

Bytes emulatedLockSector(uint8_t operation) {
    Bytes sector(512, 0x00);
    // The disk accepts a lock sector only with 0xFE in front; what the operation byte does depends
    // on the disk's lock form.
    sector[0] = 0xFE;
    sector[1] = operation;
    return sector;
}

// A partition write sector of `n` entries, entry i: index i + 1, attribute 2, start
// 0x100 * (i + 1), count 0x80.
Bytes emulatedTableSector(size_t n, bool trailer = true) {
    Bytes sector(512, 0x00);
    // The count is written as asked even when fewer entries fit. With n = 21 the byte says 21 but
    // the loop stops after 20, which gives the tests a table that claims too much.
    sector[7] = static_cast<uint8_t>(n);
    // Keeps entries clear of the trailer at 508: the 20th ends at 8 + 24 * 20 = 488, a 21st would
    // end at 512.
    for (size_t i = 0; i < n && 8 + 24 * (i + 1) <= 508; ++i) {
        putLe32(sector, 8 + 24 * i, static_cast<uint32_t>(i + 1));
        putLe32(sector, 12 + 24 * i, 2);
        // Start and count are eight bytes wide in the sector; their upper halves stay zero from
        // the initial fill.
        putLe32(sector, 16 + 24 * i, static_cast<uint32_t>(0x100 * (i + 1)));
        putLe32(sector, 24 + 24 * i, 0x80);
    }
    if (trailer) {
        // The temporary from hex() lives until the end of this statement, long enough for the
        // copy.
        std::copy_n(hex("F62855AA").begin(), 4, sector.begin() + 508);
    }
    return sector;
}

DiskSetup setupWith(DiskLockForm form = DiskLockForm::Single) {
    DiskSetup setup;
    setup.lockForm = form;
    setup.pinRetries = 3;
    setup.serial = {'S', 'N', '0', '1'};
    DiskPartition first;
    first.index = 1;
    first.attribute = 0x14;
    first.start = 0x10;
    first.count = 0x2000;
    first.extra.fill(0x5A);
    // Copying first also takes over its count and extra bytes. The two partitions adjoin: 0x10 +
    // 0x2000 = 0x2010, where the second starts.
    DiskPartition second = first;
    second.index = 2;
    second.attribute = 0x01;
    second.start = 0x2010;
    setup.partitions = {first, second};
    return setup;
}

// A disk with the secure-disk key (by default) and a PIN of type 0, reached through
// the transports over the emulated link.
class EmulatedDiskTest : public ::testing::Test {
  protected:
    void SetUp() override { open(setupWith()); }

    // Replaces the whole disk, so PINs, fingers, flash contents and refusal counts from before are
    // gone. Tests that need another setup call it again and then add their own PINs or verify
    // anew.
    void open(DiskSetup setup, std::optional<DiskKey> key = kSafeKey) {
        // The link was built on the old firmware object, so it has to go before that object is
        // replaced.
        link.reset();
        state = std::make_shared<DiskState>(std::move(setup));
        state->setPin(0, Bytes{'1', '2', '3', '4'});
        firmware = std::make_unique<emu::DiskFirmware>(state, key);
        link = std::make_unique<emu::MessageDevice>(*firmware);
        ASSERT_NE(link->device(), nullptr);
    }

    // A framed command and its answer as the disk families map it.
    template <class Transport = BaseAPIEx_VexoTR>
    COSAPI_RET command(uint8_t cmd, const Bytes& data, Bytes* out = nullptr) {
        // Builds a new transport for each command, so nothing carries over on the host side; what
        // one command changes for the next lives in the disk. A transport error is returned as it
        // is and leaves out untouched, otherwise the answer's status decides.
        Transport transport;
        CmdSet_Merrow set;
        set.compose(cmd, data.empty() ? nullptr : data.data(), data.size());
        CmdSet_Merrow reply;
        reply.resetInData();
        ProtocalParam_Vexo param;
        const COSAPI_RET ret = transport.sendCommand(link->device(), &ctx, &transport.m_cryptParam,
                                                     nullptr, &param, &set, &reply);
        return ret != cosret::OK ? ret : mapped(reply, out);
    }

    // A framed command written without reading its answer.
    COSAPI_RET start(uint8_t cmd) {
        // The answer stays waiting on the disk, and the next poll() collects it.
        BaseAPIEx_VexoTR transport;
        CmdSet_Merrow set;
        set.compose(cmd, nullptr, 0);
        ProtocalParam_Vexo param;
        param.m_cdb = transport.m_thirdPartyWrite;
        param.m_cdbLength = 16;
        return transport.sendOutput(link->device(), &ctx, &transport.m_cryptParam, nullptr, &param,
                                    &set);
    }

    // One framed read without a command: the state of an enrolment or a verification.
    COSAPI_RET poll(Bytes* out = nullptr) {
        BaseAPIEx_VexoTR transport;
        CmdSet_Merrow reply;
        reply.resetInData();
        ProtocalParam_Vexo param;
        param.m_cdb = transport.m_thirdPartyRead;
        param.m_cdbLength = 16;
        CmdControlParam once;
        // Without this an idle answer would be read again until another one came; here it is
        // returned as DEV_RETURN_IDLE. command() passes no control parameter and does read past
        // busy answers.
        once.m_repeatWhileIdle = false;
        const COSAPI_RET ret = transport.sendInput(link->device(), &ctx, &transport.m_cryptParam,
                                                   &once, &param, &reply);
        return ret != cosret::OK ? ret : mapped(reply, out);
    }

    template <class Transport = BaseAPIEx_VexoTR>
    COSAPI_RET writeBare(const Bytes& cdb, const Bytes& data, bool keyed) {
        // OK means that the sector was delivered, not that the disk accepted it. With keyed false
        // no crypt parameter is passed, so the data travels as it is.
        Transport transport;
        CmdSet_Merrow set;
        set.compose(0x00, data.data(), data.size());
        ProtocalParam_Vexo param = bareParam(cdb, 0);
        return transport.sendOutput(link->device(), &ctx, keyed ? &transport.m_cryptParam : nullptr,
                                    nullptr, &param, &set);
    }

    template <class Transport = BaseAPIEx_VexoTR>
    COSAPI_RET readBare(const Bytes& cdb, unsigned long length, bool keyed, Bytes& out) {
        // Unlike a bare write, a refused read does show in the return code. out is overwritten in
        // either case.
        Transport transport;
        CmdSet_Merrow reply;
        reply.resetInData();
        ProtocalParam_Vexo param = bareParam(cdb, length);
        const COSAPI_RET ret =
            transport.sendInput(link->device(), &ctx, keyed ? &transport.m_cryptParam : nullptr,
                                nullptr, &param, &reply);
        out = replyData(reply);
        return ret;
    }

    // The first two bytes of the lock-status sector.
    std::string lockStatus(uint8_t query) {
        Bytes sector;
        EXPECT_EQ(readBare(lockQuery(query), 512, true, sector), cosret::OK);
        // The limit keeps the iterators inside the sector if the read failed and returned fewer
        // than two bytes.
        return ToHex(Bytes(sector.begin(), sector.begin() + std::min<size_t>(2, sector.size())));
    }

    std::shared_ptr<DiskState> state;
    std::unique_ptr<emu::DiskFirmware> firmware;
    // Declared after firmware and so destroyed before it, as the link refers to the firmware
    // object.
    std::unique_ptr<emu::MessageDevice> link;
    _cosDeviceContext ctx{};

  private:
    static COSAPI_RET mapped(const CmdSet_Merrow& reply, Bytes* out) {
        if (out != nullptr) {
            *out = replyData(reply);
        }
        return RecvParser_Merrow::receiveData2COSRet(reply.m_cmd, reply.m_status);
    }

    ProtocalParam_Vexo bareParam(const Bytes& cdb, unsigned long length) {
        // The parameter holds just a pointer to the command block, so the bytes are copied into a
        // member that outlives this call. The next bareParam() overwrites them, so one parameter
        // can be in use at a time.
        m_cdb = cdb;
        ProtocalParam_Vexo param;
        param.m_raw = 1;
        param.m_cdb = m_cdb.data();
        param.m_cdbLength = m_cdb.size();
        param.m_useLength = 1;
        param.m_length = length;
        return param;
    }

    Bytes m_cdb;
};

// Joins old and new PIN with 0xFF between them: "1234" and "5678" give 31 32 33 34 FF 35 36 37 38.
// With an empty new PIN the separator comes last.
Bytes withSeparator(const std::string& oldPin, const std::string& newPin) {
    Bytes data(oldPin.begin(), oldPin.end());
    data.push_back(0xFF);
    data.insert(data.end(), newPin.begin(), newPin.end());
    return data;
}

TEST_F(EmulatedDiskTest, WrongPinsCountDownAndLockThePin) {
    const Bytes right = {'1', '2', '3', '4'};
    const Bytes wrong = {'9', '9'};
    struct Step {
        uint8_t command;
        Bytes data;
        COSAPI_RET expected;
        uint8_t retriesAfter;
    };
    // The steps share one disk, so their order matters. Two wrong tries take 3 to 1 and the right
    // PIN restores 3; a change with a wrong old PIN costs a try as well. At 0 even the right PIN
    // is refused, for verifying and for changing.
    const Step steps[] = {
        {0x53, wrong, cosret::DEV_PIN_VERIFY_FAIL, 2},
        {0x53, wrong, cosret::DEV_PIN_VERIFY_FAIL, 1},
        {0x53, right, cosret::OK, 3},
        {0x54, withSeparator("99", "5678"), cosret::DEV_PIN_VERIFY_FAIL, 2},
        {0x53, wrong, cosret::DEV_PIN_VERIFY_FAIL, 1},
        {0x53, wrong, cosret::DEV_PIN_VERIFY_FAIL, 0},
        {0x53, right, cosret::DEV_PIN_LOCKED, 0},
        {0x54, withSeparator("1234", "5678"), cosret::DEV_PIN_LOCKED, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(ToHex(step.data));
        EXPECT_EQ(command(step.command, step.data), step.expected);
        Bytes info;
        // Asking for the counter after every step costs no try, otherwise the expected values
        // would not hold.
        ASSERT_EQ(command(0x52, {}, &info), cosret::OK);
        EXPECT_EQ(ToHex(info), ToHex(Bytes{0x00, step.retriesAfter}));
    }
    // A locked PIN is not verified.
    EXPECT_EQ(command(0x51, {0x01}), cosret::DEV_PIN_VERIFY_FAIL);
}

TEST_F(EmulatedDiskTest, AChangedPinReplacesTheOldOne) {
    EXPECT_EQ(command(0x51, {0x01}), cosret::DEV_PIN_VERIFY_FAIL);
    EXPECT_EQ(command(0x54, withSeparator("1234", "5678")), cosret::OK);
    // A successful change counts as verification, so no separate 0x53 is needed before this check
    // passes.
    EXPECT_EQ(command(0x51, {0x01}), cosret::OK);
    EXPECT_EQ(command(0x53, {'1', '2', '3', '4'}), cosret::DEV_PIN_VERIFY_FAIL);
    EXPECT_EQ(command(0x53, {'5', '6', '7', '8'}), cosret::OK);
    // Without the separator, or without a new PIN, the data is refused and no try is lost.
    EXPECT_EQ(command(0x54, {'5', '6', '7', '8'}), cosret::IN_DATA_INVALID);
    EXPECT_EQ(command(0x54, withSeparator("5678", "")), cosret::IN_DATA_INVALID);
    // The old PIN took the counter to 2 and the new one restored 3, so a try lost to either
    // malformed change would show here.
    EXPECT_EQ(state->retries(0), 3);
    // The secure disk's transport reaches the same PINs under the same key.
    EXPECT_EQ(command<BaseAPIEx_SafeDisk>(0x53, {'5', '6', '7', '8'}), cosret::OK);
}

TEST_F(EmulatedDiskTest, PinCommandsWithATypeByte) {
    DiskSetup setup = setupWith();
    setup.pinTypeByte = true;
    open(setup);
    // Set after open(), because open() replaces the state that holds the PINs.
    state->setPin(1, Bytes{'a', 'd', 'm'});
    Bytes info;
    ASSERT_EQ(command(0x52, {0x07}, &info), cosret::OK);
    EXPECT_EQ(ToHex(info), "0100");  // no such PIN
    // With pinTypeByte set, the first data byte names the PIN and the PIN itself follows.
    EXPECT_EQ(command(0x53, {0x00, '1', '2', '3', '4'}), cosret::OK);
    EXPECT_EQ(command(0x51, {0x01}), cosret::OK);
    EXPECT_EQ(command(0x51, {0x11}), cosret::DEV_PIN_VERIFY_FAIL);
    // A new user PIN needs another PIN verified: the user's own is not enough.
    EXPECT_EQ(command(0x58, {0x00, '4', '2'}), cosret::DEV_STATE_INVALID);
    EXPECT_EQ(command(0x53, {0x01, 'a', 'd', 'm'}), cosret::OK);
    EXPECT_EQ(command(0x58, {0x00, '4', '2'}), cosret::OK);
    // Reloading the PIN also withdraws its verified state, so it has to be verified again with the
    // new value.
    EXPECT_EQ(command(0x51, {0x01}), cosret::DEV_PIN_VERIFY_FAIL);
    EXPECT_EQ(command(0x53, {0x00, '4', '2'}), cosret::OK);
    EXPECT_EQ(command(0x54, {0x00, '4', '2', 0xFF, '7'}), cosret::OK);
    EXPECT_EQ(command(0x53, {0x00, '7'}), cosret::OK);
    // Empty data lacks even the type byte.
    EXPECT_EQ(command(0x53, {}), cosret::IN_DATA_INVALID);
}

TEST_F(EmulatedDiskTest, CommandsTheDiskDoesNotKnowAreRefused) {
    EXPECT_EQ(command(0x99, {}), cosret::COMMAND_INVALID);
    // The PIN reload belongs to the disks whose PIN commands carry the type.
    EXPECT_EQ(command(0x58, {0x00, '4', '2'}), cosret::COMMAND_INVALID);
}

TEST_F(EmulatedDiskTest, BusyAnswersAreReadAgain) {
    // command() reads through both busy answers and returns the real one. poll() makes a single
    // read, so one busy answer is all it sees.
    firmware->answerBusy(2);
    EXPECT_EQ(command(0x53, {'1', '2', '3', '4'}), cosret::OK);
    EXPECT_EQ(firmware->busyAnswers(), 2u);
    firmware->answerBusy(1);
    EXPECT_EQ(poll(), cosret::DEV_RETURN_IDLE);
}

TEST_F(EmulatedDiskTest, LockFormsReadAndSetTheirPartitions) {
    struct Case {
        DiskLockForm form;
        uint8_t operation;
        // Lock-status sector start for the queries 1, 2 and 3 after the operation.
        const char* after[3];
    };
    // The two status values as hex: a newly opened disk reports aa55, locked, and 55aa stands for
    // unlocked.
    const char* L = "aa55";
    const char* U = "55aa";
    const Case cases[] = {
        {DiskLockForm::Single, 0x01, {U, U, nullptr}},
        {DiskLockForm::Type3, 0x00, {U, U, L}},
        {DiskLockForm::Type3, 0x01, {L, L, U}},
        {DiskLockForm::Numbered, 0x00, {U, L, nullptr}},
        {DiskLockForm::Numbered, 0x01, {L, U, nullptr}},
    };
    // The same operation byte means different things by form: 0x00 unlocks partition 1 on a
    // Numbered disk, where 0x01 unlocks partition 2 instead. Each case opens a new disk, so it
    // starts locked and with no refusals counted. A null entry means that the disk refuses that
    // query.
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.form) * 16 + c.operation);
        open(setupWith(c.form));
        EXPECT_EQ(lockStatus(1), L);
        ASSERT_EQ(writeBare(kLockCommand, emulatedLockSector(c.operation), true), cosret::OK);
        for (uint8_t query = 1; query <= 3; ++query) {
            if (c.after[query - 1] != nullptr) {
                EXPECT_EQ(lockStatus(query), c.after[query - 1]) << int(query);
            } else {
                Bytes sector;
                EXPECT_NE(readBare(lockQuery(query), 512, true, sector), cosret::OK);
            }
        }
        ASSERT_EQ(writeBare(kLockCommand, emulatedLockSector(0x02), true), cosret::OK);
        EXPECT_TRUE(state->locked(1));
        // The one refusal on disks without a third status is query 3 itself. So operation 0x02,
        // which locks again, was accepted in every form.
        EXPECT_EQ(firmware->refusedSectors(), c.after[2] == nullptr ? 1u : 0u);
    }
}

TEST_F(EmulatedDiskTest, LockSectorsTheDiskCannotReadChangeNothing) {
    Bytes notFe = emulatedLockSector(0x01);
    notFe[0] = 0xFD;
    // The third sector is well formed but meant for other lock forms; a Single disk has no
    // operation 0x00.
    const Bytes refused[] = {notFe, emulatedLockSector(0x03), emulatedLockSector(0x00)};
    for (const Bytes& sector : refused) {
        ASSERT_EQ(writeBare(kLockCommand, sector, true), cosret::OK);
    }
    // A plain sector deciphers into noise on a keyed disk.
    ASSERT_EQ(writeBare(kLockCommand, emulatedLockSector(0x01), false), cosret::OK);
    // Three keyed sectors and the plain one make 4. All four writes returned OK, so this count and
    // the unchanged lock are the evidence of refusal.
    EXPECT_EQ(firmware->refusedSectors(), 4u);
    EXPECT_TRUE(state->locked(1));
    EXPECT_EQ(lockStatus(2), "aa55");
}

TEST_F(EmulatedDiskTest, PartitionTablesInBothLayouts) {
    Bytes table;
    ASSERT_EQ(readBare(kTableQuery, 512, true, table), cosret::OK);
    ASSERT_EQ(table.size(), 512u);
    EXPECT_EQ(table[7], 2);
    // An entry here takes 24 bytes, low byte first: index, attribute, then eight bytes each for
    // start and count. The count 0x2000 therefore reads 00 20 00 00 and four zeros.
    EXPECT_EQ(ToHex(Bytes(table.begin() + 8, table.begin() + 32)),
              "01000000"
              "14000000"
              "1000000000000000"
              "0020000000000000");
    EXPECT_EQ(ToHex(Bytes(table.begin() + 32, table.begin() + 40)), "0200000001000000");

    // The other layout is read with another transport and key, so the disk is opened again with
    // the same partitions.
    open(setupWith(), kVexoKey);
    Bytes vexo;
    ASSERT_EQ(readBare<BaseAPIEx_Vexo>(kVexoTableQuery, 512, true, vexo), cosret::OK);
    EXPECT_EQ(vexo[7], 2);
    // Entries in this layout take 28 bytes, high byte first: start, count, attribute and the 16
    // extra bytes. There is no index, and the second entry follows at 36.
    EXPECT_EQ(ToHex(Bytes(vexo.begin() + 8, vexo.begin() + 36)),
              "00000010"
              "00002000"
              "00000014"
              "5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a");
    EXPECT_EQ(ToHex(Bytes(vexo.begin() + 36, vexo.begin() + 40)), "00002010");
}

TEST_F(EmulatedDiskTest, APartitionWriteReplacesTheTableWhenItFits) {
    struct Case {
        Bytes sector;
        size_t partitionsAfter;
    };
    // The cases build on each other: the table grows to 3 and then 20 entries, and the two refused
    // sectors leave those 20 in place.
    const Case cases[] = {
        {emulatedTableSector(3), 3},
        {emulatedTableSector(20), 20},
        {emulatedTableSector(21), 20},        // more than a sector holds
        {emulatedTableSector(1, false), 20},  // no trailer
    };
    for (const Case& c : cases) {
        ASSERT_EQ(writeBare(kTableWrite, c.sector, true), cosret::OK);
        EXPECT_EQ(state->partitions().size(), c.partitionsAfter);
    }
    EXPECT_EQ(firmware->refusedSectors(), 2u);
    Bytes table;
    ASSERT_EQ(readBare(kTableQuery, 512, true, table), cosret::OK);
    EXPECT_EQ(table[7], 20);
    // The last entry, index 20 from 0x1400, ends at byte 487.
    EXPECT_EQ(ToHex(Bytes(table.begin() + 464, table.begin() + 488)),
              "14000000"
              "02000000"
              "0014000000000000"
              "8000000000000000");
}

TEST_F(EmulatedDiskTest, BlocksAreKeptAndReadBackPlain) {
    const Bytes data = pattern(1024, 3);
    ASSERT_EQ(writeBare<BaseAPIEx_SafeDisk>(sectorCdb(true, 5, 0x80000, 2), data, false),
              cosret::OK);
    // The read starts one sector later than the write. Its first half is the second sector
    // written, its second half a sector nobody wrote, which reads as zeros.
    Bytes back;
    ASSERT_EQ(readBare<BaseAPIEx_SafeDisk>(sectorCdb(false, 5, 0x80001, 2), 1024, false, back),
              cosret::OK);
    EXPECT_EQ(ToHex(Bytes(back.begin(), back.begin() + 512)),
              ToHex(Bytes(data.begin() + 512, data.end())));
    EXPECT_EQ(ToHex(Bytes(back.begin() + 512, back.end())), ToHex(Bytes(512, 0x00)));
    // The ISO area is a store of its own.
    ASSERT_EQ(readBare<BaseAPIEx_SafeDisk>(sectorCdb(false, 0, 0, 1), 512, false, back),
              cosret::OK);
    EXPECT_EQ(ToHex(back), ToHex(Bytes(512, 0x00)));
}

TEST_F(EmulatedDiskTest, SectorRangesOutsideAStoreAreRefused) {
    DiskSetup setup = setupWith();
    // More sectors than 32 bits number, so only the wrap itself can refuse.
    setup.blockSectors = uint64_t{1} << 40;
    // Eight sectors make 7 the last valid one, so the limits of the small store can be tried from
    // both sides.
    setup.isoSectors = 8;
    open(setup);
    struct Case {
        uint8_t buffer;
        uint32_t first;
        uint32_t count;
        bool kept;
    };
    // Each range must end within its store and hold at least one sector. 0xFFFFFFFF with count 1
    // ends at 2^32, inside the block store; with count 2 a 32-bit sum would come out as 1 and look
    // valid.
    const Case cases[] = {
        {5, 0xFFFFFFFF, 1, true},
        {5, 0xFFFFFFFF, 2, false},  // would wrap to sector 0
        {5, 0xFFFFFFF0, 0x20, false},
        {5, 7, 0, false},
        {0, 7, 1, true},
        {0, 7, 2, false},
        {0, 8, 1, false},
    };
    size_t refused = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        // A count of 0 still sends one sector, so the disk gets a data phase to refuse.
        const Bytes data = pattern(512 * std::max<uint32_t>(c.count, 1), c.buffer);
        ASSERT_EQ(
            writeBare<BaseAPIEx_SafeDisk>(sectorCdb(true, c.buffer, c.first, c.count), data, false),
            cosret::OK);
        Bytes back;
        const COSAPI_RET read = readBare<BaseAPIEx_SafeDisk>(
            sectorCdb(false, c.buffer, c.first, c.count), data.size(), false, back);
        if (c.kept) {
            ASSERT_EQ(read, cosret::OK);
            EXPECT_EQ(ToHex(back), ToHex(data));
        } else {
            EXPECT_NE(read, cosret::OK);
            // The write and the read of a bad range are each counted, so the five refused cases
            // add up to 10.
            refused += 2;
        }
    }
    EXPECT_EQ(firmware->refusedSectors(), refused);
    // Sector 0 never took the wrapped write.
    Bytes first;
    ASSERT_EQ(readBare<BaseAPIEx_SafeDisk>(sectorCdb(false, 5, 0, 1), 512, false, first),
              cosret::OK);
    EXPECT_EQ(ToHex(first), ToHex(Bytes(512, 0x00)));
    // A data phase that is not count sectors long is refused.
    ASSERT_EQ(writeBare<BaseAPIEx_SafeDisk>(sectorCdb(true, 0, 0, 2), pattern(512), false),
              cosret::OK);
    EXPECT_EQ(firmware->refusedSectors(), refused + 1);
}

class EmulatedFingerTest : public EmulatedDiskTest {
  protected:
    // Starts an operation and reads its first answer, the disk's "waiting".
    void begin(uint8_t cmd) {
        ASSERT_EQ(start(cmd), cosret::OK);
        ASSERT_EQ(poll(), cosret::DEV_WAITING);
    }
    // Needs a verified PIN. With a finger present, the enrolment takes three reads: two good
    // images and then the final OK. The finger is lifted afterwards so that the next operation
    // starts with an empty sensor.
    void enrol(int finger) {
        begin(0x01);
        state->presentFinger(finger);
        EXPECT_EQ(poll(), cosret::DEV_FP_GOOD_FINGER);
        EXPECT_EQ(poll(), cosret::DEV_FP_GOOD_FINGER);
        EXPECT_EQ(poll(), cosret::OK);
        state->presentFinger(std::nullopt);
    }
    // Returns one byte for each slot in use, as hex: "0001" means slots 0 and 1, and an empty
    // string means none.
    std::string list() {
        Bytes slots;
        EXPECT_EQ(command(0x05, {}, &slots), cosret::OK);
        return ToHex(slots);
    }
};

TEST_F(EmulatedFingerTest, EnrolmentNeedsAPinAndFillsTheFreeSlots) {
    EXPECT_EQ(command(0x01, {}), cosret::DEV_NEED_PIN);
    EXPECT_EQ(command(0x03, {}), cosret::DEV_NEED_PIN);
    ASSERT_EQ(command(0x53, {'1', '2', '3', '4'}), cosret::OK);
    begin(0x01);
    EXPECT_EQ(poll(), cosret::DEV_WAITING);  // nothing on the sensor
    state->presentFinger(7);
    EXPECT_EQ(poll(), cosret::DEV_FP_GOOD_FINGER);
    EXPECT_EQ(poll(), cosret::DEV_FP_GOOD_FINGER);
    EXPECT_EQ(poll(), cosret::OK);
    EXPECT_EQ(poll(), cosret::DEV_STATE_INVALID);  // nothing in progress
    state->presentFinger(std::nullopt);
    enrol(8);
    EXPECT_EQ(list(), "0001");
    // value_or(-1) turns an empty slot into a plain mismatch.
    EXPECT_EQ(state->fingerIn(1).value_or(-1), 8);
    // Deleting slot 0 leaves slot 1 where it is, and the next finger takes the freed slot 0
    // instead of a new one. Without a slot number, as further down, the command deletes them all.
    EXPECT_EQ(command(0x03, {0x00}), cosret::OK);
    EXPECT_EQ(list(), "01");
    enrol(9);
    EXPECT_EQ(list(), "0001");
    EXPECT_EQ(command(0x03, {0x0A}), cosret::IN_DATA_INVALID);
    EXPECT_EQ(command(0x03, {}), cosret::OK);
    EXPECT_EQ(list(), "");
}

TEST_F(EmulatedFingerTest, AFullDiskRefusesAnotherEnrolment) {
    DiskSetup setup = setupWith();
    setup.fingerSlots = 2;
    open(setup);
    // The PIN is verified after open(), since the new disk knows nothing of earlier verifications.
    ASSERT_EQ(command(0x53, {'1', '2', '3', '4'}), cosret::OK);
    enrol(1);
    enrol(2);
    // The refusal is the answer to the command itself; no operation starts, so there is nothing to
    // poll.
    EXPECT_EQ(command(0x01, {}), cosret::DEV_STORAGE_FULL);
}

TEST_F(EmulatedFingerTest, VerificationReportsTheMatchingSlots) {
    ASSERT_EQ(command(0x53, {'1', '2', '3', '4'}), cosret::OK);
    enrol(4);
    enrol(5);
    // Finger 4 now sits in slots 0 and 2, with 5 in slot 1 between them, so a match has to report
    // two slots that are not neighbours.
    enrol(4);
    begin(0x02);
    state->presentFinger(4);
    Bytes matched;
    EXPECT_EQ(poll(&matched), cosret::OK);
    EXPECT_EQ(ToHex(matched), "0002");
    // Passes with slot 2 among the matches, while 0x10 fails with slot 1 not among them.
    EXPECT_EQ(command(0x51, {0x20}), cosret::OK);
    EXPECT_EQ(command(0x51, {0x10}), cosret::DEV_PIN_VERIFY_FAIL);
    // An unknown finger matches nothing and clears the earlier match.
    state->presentFinger(6);
    begin(0x02);
    EXPECT_EQ(poll(&matched), cosret::OK);
    EXPECT_TRUE(matched.empty());
    EXPECT_EQ(command(0x51, {0x20}), cosret::DEV_PIN_VERIFY_FAIL);
    // An aborted verification leaves nothing to poll.
    begin(0x02);
    // Written with start() so that the abort's answer stays unread and poll() can show it,
    // followed by the state it leaves behind.
    EXPECT_EQ(start(0x04), cosret::OK);
    EXPECT_EQ(poll(), cosret::OK);  // the abort's own answer
    EXPECT_EQ(poll(), cosret::DEV_STATE_INVALID);
    EXPECT_EQ(command(0x07, {}), cosret::OK);
}

TEST_F(EmulatedFingerTest, NamesLiveInTheNameArea) {
    Bytes entry = {0x03, 'a', 'b', 'c'};
    entry.resize(33, 0x00);
    // Offset and length come first, two bytes each with the high byte first. Slots are 33 bytes
    // wide, so offset 0x0042 = 66 is slot 2 and 0x0021 is the length of one slot.
    Bytes write = hex("00420021");
    write.insert(write.end(), entry.begin(), entry.end());
    EXPECT_EQ(command(0x57, write), cosret::OK);
    Bytes back;
    ASSERT_EQ(command(0x56, hex("00420021"), &back), cosret::OK);
    EXPECT_EQ(ToHex(back), ToHex(entry));
    // Slot 1, bytes 33 to 65, ends right before the name just written and must still be empty.
    ASSERT_EQ(command(0x56, hex("00210021"), &back), cosret::OK);
    EXPECT_EQ(ToHex(back), ToHex(Bytes(33, 0x00)));
    struct Case {
        uint8_t command;
        Bytes data;
    };
    // Slot 200 would start at 200 * 33 = 6600 = 0x19C8, the end of the area, so even a single byte
    // there is refused. The second case is one byte short of a full offset and length.
    const Case refused[] = {
        {0x56, hex("19C80021")},  // slot 200 lies past the area
        {0x56, hex("004200")},
        {0x57, hex("00420021 0361")},  // shorter than its length
        {0x57, hex("19C80001 00")},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(command(c.command, c.data), cosret::IN_DATA_INVALID) << ToHex(c.data);
    }
    // Starts at 199 * 33 = 6567 = 0x19A7 and ends exactly at the end of the area.
    ASSERT_EQ(command(0x56, hex("19A70021"), &back), cosret::OK);  // slot 199
}

// The boot loader behind the key-less transport.
class EmulatedLoaderTest : public EmulatedDiskTest {
  protected:
    // No key is passed to the loader. OK again means delivered, not accepted, so tests compare
    // flash contents or the refusal count.
    COSAPI_RET write(uint8_t cmd, const Bytes& params, const Bytes& data = {}) {
        CmdSet_WQZ set;
        set.compose(cmd, params.data(), params.size(), data.empty() ? nullptr : data.data(),
                    data.size());
        return loader.sendOutput(link->device(), &ctx, nullptr, nullptr, &param, &set);
    }
    COSAPI_RET read(uint8_t cmd, const Bytes& params, unsigned long length, Bytes& out) {
        CmdSet_WQZ set;
        set.compose(cmd, params.data(), params.size(), nullptr, 0);
        // One command set carries the request out and the answer back, so its receiving side is
        // cleared before the read.
        set.resetInData();
        param.m_length = length;
        const COSAPI_RET ret =
            loader.sendInput(link->device(), &ctx, nullptr, nullptr, &param, &set);
        out = replyData(set);
        return ret;
    }
    // Length in two bytes and address in four, low byte first: at(0x10, 0x17FF8) gives 10 00 F8 7F
    // 01 00.
    static Bytes at(uint16_t length, uint32_t address) {
        return {static_cast<uint8_t>(length),        static_cast<uint8_t>(length >> 8),
                static_cast<uint8_t>(address),       static_cast<uint8_t>(address >> 8),
                static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 24)};
    }
    // Eight bytes with the address in the middle: erase(0x18000) gives 00 00 00 80 01 00 00 00.
    // The two length bytes from at() are skipped.
    static Bytes erase(uint32_t address) {
        Bytes params = {0x00, 0x00};
        const Bytes where = at(0, address);
        params.insert(params.end(), where.begin() + 2, where.end());
        params.insert(params.end(), {0x00, 0x00});
        return params;
    }

    BaseAPIEx_SimpleDisk loader;
    ProtocalParam_SimpleDisk param;
};

TEST_F(EmulatedLoaderTest, IdentifiesItselfAndReadsTheSerialNumber) {
    Bytes answer;
    ASSERT_EQ(read(0xC0, hex("04 00 57 51 5A 00"), 4, answer), cosret::OK);
    EXPECT_EQ(ToHex(answer),
              ToHex(Bytes(disk_family::kLoaderIdentity, disk_family::kLoaderIdentity + 4)));
    // One changed byte in the request is enough for the loader not to answer it.
    EXPECT_NE(read(0xC0, hex("04 00 57 51 59 00"), 4, answer), cosret::OK);
    ASSERT_EQ(read(0xC4, hex("20 00 00 90 07 00"), 32, answer), cosret::OK);
    ASSERT_EQ(answer.size(), 32u);
    // Read from flash address 0x79000: the length 4, the serial SN01 set in setupWith(), then ff,
    // which is how erased flash reads.
    EXPECT_EQ(ToHex(Bytes(answer.begin(), answer.begin() + 6)), "04534e3031ff");
}

TEST_F(EmulatedLoaderTest, FlashTakesWritesOnlyOnErasedPages) {
    const Bytes first = pattern(0x8000, 1);
    const Bytes second = pattern(0x10, 9);
    // Ends at 0x17FFF, so second follows without a gap. The read from 0x17FF8 takes eight bytes
    // from each write and shows that they meet in the right place.
    ASSERT_EQ(write(0xC5, at(0x8000, 0x10000), first), cosret::OK);
    ASSERT_EQ(write(0xC5, at(0x10, 0x18000), second), cosret::OK);
    Bytes back;
    ASSERT_EQ(read(0xC4, at(0x10, 0x17FF8), 0x10, back), cosret::OK);
    EXPECT_EQ(ToHex(back), ToHex(Bytes(first.end() - 8, first.end())) +
                               ToHex(Bytes(second.begin(), second.begin() + 8)));
    // Written over without an erase, flash keeps only the bits both have.
    const Bytes over = pattern(0x10, 40);
    ASSERT_EQ(write(0xC5, at(0x10, 0x18000), over), cosret::OK);
    ASSERT_EQ(read(0xC4, at(0x10, 0x18000), 0x10, back), cosret::OK);
    for (size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i], second[i] & over[i]);
    }
    // Erasing sets the bits of this page again, so the same write that was merged with the old
    // bytes before now reads back unchanged.
    ASSERT_EQ(write(0xC3, erase(0x18000)), cosret::OK);
    ASSERT_EQ(write(0xC5, at(0x10, 0x18000), over), cosret::OK);
    ASSERT_EQ(read(0xC4, at(0x10, 0x18000), 0x10, back), cosret::OK);
    EXPECT_EQ(ToHex(back), ToHex(over));
    // The page below was not erased.
    EXPECT_EQ(state->flash()[0x17FFF], first.back());
}

TEST_F(EmulatedLoaderTest, ClearingErasesTheUserFirmwareOnly) {
    // The writes lie on both sides of 0x21000 and far above it. Clearing wipes the four bytes
    // below that address and leaves the other two places alone, so the cleared range ends there.
    ASSERT_EQ(write(0xC5, at(4, 0x20FFC), hex("01020304")), cosret::OK);
    ASSERT_EQ(write(0xC5, at(4, 0x21000), hex("05060708")), cosret::OK);
    ASSERT_EQ(write(0xC5, at(4, 0x7F000), hex("090a0b0c")), cosret::OK);
    // Uses the erase command with an address of zero and 02 in byte 6, where erase() puts 0.
    ASSERT_EQ(write(0xC3, hex("00 00 00 00 00 00 02 00")), cosret::OK);
    Bytes back;
    ASSERT_EQ(read(0xC4, at(8, 0x20FFC), 8, back), cosret::OK);
    EXPECT_EQ(ToHex(back), "ffffffff05060708");
    ASSERT_EQ(read(0xC4, at(4, 0x7F000), 4, back), cosret::OK);
    EXPECT_EQ(ToHex(back), "090a0b0c");
}

TEST_F(EmulatedLoaderTest, RefusesWhatFlashCannotHold) {
    const size_t before = firmware->refusedSectors();
    struct Case {
        uint8_t command;
        Bytes params;
        Bytes data;
    };
    // Flash ends at 0x80000: four bytes from 0x7FFFE would reach 0x80002, and erasing at 0x80000
    // starts on a boundary but past the end. The last two are an exit code and a command that the
    // loader does not take.
    const Case cases[] = {
        {0xC5, at(4, 0x7FFFE), hex("01020304")},  // past the end
        {0xC5, at(4, 0x10000), hex("010203")},    // shorter than its length
        {0xC3, erase(0x10800), {}},               // not a page boundary
        {0xC3, erase(0x80000), {}},
        {0xC1, hex("00 00 02 00"), {}},
        {0xC7, {}, {}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(write(c.command, c.params, c.data), cosret::OK);
    }
    EXPECT_EQ(firmware->refusedSectors(), before + std::size(cases));
    Bytes back;
    EXPECT_NE(read(0xC4, at(4, 0x7FFFE), 4, back), cosret::OK);
    // The refused 0xC1 must not have counted as leaving the loader.
    EXPECT_EQ(state->loaderExit(), DiskState::LoaderExit::None);
}

TEST_F(EmulatedLoaderTest, LeavingTheLoaderStartsTheAskedFirmware) {
    // Byte 2 selects the exit: 01 reboots and 00 starts the user firmware. The state just records
    // the last request and the emulated loader keeps answering, so both can be tried on one disk.
    ASSERT_EQ(write(0xC1, hex("00 00 01 00")), cosret::OK);
    EXPECT_EQ(state->loaderExit(), DiskState::LoaderExit::Reboot);
    ASSERT_EQ(write(0xC1, hex("00 00 00 00")), cosret::OK);
    EXPECT_EQ(state->loaderExit(), DiskState::LoaderExit::UserFirmware);
}

}  // namespace
