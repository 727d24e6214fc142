/*
 * Runs the serial fingerprint module classes against a scripted module and checks both the result
 * codes and the exact command bytes, timeouts and frames that reach the line. Small factory
 * functions put the classes behind one callable type, so a test can loop over families and compare
 * them with table rows. A test scripts its replies first, then calls the device interface, then
 * reads back what was sent. The record of sent commands grows through a test, and objects built on
 * the fixture's transport share its feature pointer and channel key state, so several tests note a
 * starting index or build a fresh transport.
 */
#include <gtest/gtest.h>

#include <string>

#include "COSAPI/DeviceIo/CommUtility/ec/CommUtil_EC.h"
#include "COSAPI/management/DevAPI_SerialMOCFPModule.h"
#include "COSAPI/management/DevAPI_SerialMOH80FPModule.h"
#include "COSAPI/management/DevAPI_SerialMOHFPModule.h"
#include "COSAPI/management/DevAPI_SerialMOHG3FPModule.h"
#include "COSAPI/management/SerialModuleFamilyValues.h"
#include "COSAPI/management/WBFFamilyValues.h"
#include "tests/unit/management/SerialModuleDeviceSupport.h"

namespace {

using serialmoduletest::ApiMaker;
using serialmoduletest::Bytes;
using serialmoduletest::ScriptedSerialModuleTest;

// Serves both as the exact mask that the full families must report and as the request passed to
// getDeviceInfo, so one call exercises every flag on offer.
constexpr unsigned int kAllInfo = 0x169818;

// The factories return the base type, so the tests reach the classes through the DevAPI interface.
// The transport goes in as a raw pointer and stays with the caller, which is what lets a test
// inspect it afterwards.
std::unique_ptr<DevAPI> mocFull(BaseAPIEx_SerialFPModule* t) {
    return std::make_unique<DevAPI_SerialMOCFPModule>(t, SERIAL_AUTO_FPMODULE);
}
std::unique_ptr<DevAPI> mohFull(BaseAPIEx_SerialFPModule* t) {
    return std::make_unique<DevAPI_SerialMOHFPModule>(t, SERIAL_MOH_FPMODULE);
}
std::unique_ptr<DevAPI> moh80Full(BaseAPIEx_SerialFPModule* t) {
    return std::make_unique<DevAPI_SerialMOH80FPModule>(t, SERIAL_MOH_80_FPMODULE);
}
// The two trailing arguments come back as the largest and smallest enrol counts, which is why the
// tables below expect 20 and 20 for this family.
std::unique_ptr<DevAPI> g3Full(BaseAPIEx_SerialFPModule* t) {
    return std::make_unique<DevAPI_SerialMOHG3FPModule>(t, SERIAL_MOH_TR387, 20, 20);
}
// The raw classes do not all behave alike: this one and mohPure report an empty information mask
// and refuse every information flag tried below, while moh80Pure and g3Pure answer the same
// request as their full classes.
std::unique_ptr<DevAPI> mocPure(BaseAPIEx_SerialFPModule* t) {
    return std::make_unique<DevAPI_SerialMOCFPModulePure>(t);
}
std::unique_ptr<DevAPI> mohPure(BaseAPIEx_SerialFPModule* t) {
    return std::make_unique<DevAPI_SerialMOHFPModulePure>(t);
}
std::unique_ptr<DevAPI> moh80Pure(BaseAPIEx_SerialFPModule* t) {
    return std::make_unique<DevAPI_SerialMOH80FPModulePure>(t);
}
std::unique_ptr<DevAPI> g3Pure(BaseAPIEx_SerialFPModule* t) {
    return std::make_unique<DevAPI_SerialMOHG3FPModulePure>(t, 20, 20);
}

// Pairs a factory with a label that is printed only when an expectation fails, since a function
// pointer in a loop would not tell which family broke.
struct SerialModuleFamily {
    const char* name;
    ApiMaker make;
};
const SerialModuleFamily kFullFamilies[] = {
    {"MOC", mocFull}, {"MOH", mohFull}, {"MOH80", moh80Full}, {"MOHG3", g3Full}};

// Adds nothing to the scripted fixture; it only gives these tests a suite name of their own.
class SerialModuleDevice : public ScriptedSerialModuleTest {};

// What each family reports for every flag it offers, and the commands it sends for them.
TEST_F(SerialModuleDevice, InformationSequencePerFamily) {
    // One expected row: the command bytes in sending order, then the four numbers that the family
    // must put into the information structure.
    struct Case {
        ApiMaker make;
        Bytes commands;
        uint32_t end, start, maxCount, minCount;
    };
    // Only the match-on-chip row contains 0xB7, and its two counts are both the 12 scripted for
    // that command. The other rows have counts that no reply supplies, such as 16 and 15 for
    // mohFull.
    const Case cases[] = {
        {mocFull, {0xA1, 0xB7, 0xA9}, 0x64, 1, 12, 12}, {mohFull, {0xA1, 0xA9}, 1000, 0, 16, 15},
        {moh80Full, {0xA1, 0xA9}, 1000, 0, 16, 16},     {moh80Pure, {0xA1, 0xA9}, 1000, 0, 16, 16},
        {g3Full, {0xA1, 0xA9}, 1000, 0, 20, 20},        {g3Pure, {0xA1, 0xA9}, 1000, 0, 20, 20},
    };
    // The first body byte is the status, with 0x00 for success, and the payload follows.
    // withStatus puts that byte in front, so the version reply below travels as 0x00, 'V', '1',
    // '|'.
    answer(0xB7, Bytes{0x00, 12});
    answer(0xA9, withStatus(Bytes{'V', '1', '|'}));
    for (const Case& c : cases) {
        // The record of bodies is not cleared between families, so the index taken here limits
        // commands(before) to what this pass sent.
        const size_t before = bodyCount();
        std::unique_ptr<DevAPI> api = c.make(&transport);
        unsigned int mask = 0;
        ASSERT_EQ(api->getSupportedDevInfo(&mask), cosret::OK);
        EXPECT_EQ(mask, kAllInfo);
        _COSAPI_DevInfo info{};
        ASSERT_EQ(api->getDeviceInfo(device(), &ctx, kAllInfo, &info), cosret::OK);
        EXPECT_EQ(commands(before), c.commands);
        EXPECT_EQ(Bytes(info.pbCOSVersion, info.pbCOSVersion + 4), (Bytes{0x01, 0x00, 0x00, 0x10}));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(info.pbSerialNumber), 3), "ABC");
        EXPECT_EQ(info.dwFPIndexEnd, c.end);
        EXPECT_EQ(info.dwFPStartIndex, c.start);
        EXPECT_EQ(info.dwMaxEnrollCount, c.maxCount);
        EXPECT_EQ(info.dwMinEnrollCount, c.minCount);
        EXPECT_STREQ(info.szFirmwareVersion, "V1|");
        // No connection set-up has run: the feature table's product id, no command.
        EXPECT_EQ(info.dwProductID, 0xFFFFu);
    }
}

// A request for the fixed counts must be answered from the host's own values. mocFull is left out
// because it obtains its counts from the module with 0xB7.
TEST_F(SerialModuleDevice, FixedCountsAloneSendNothing) {
    for (ApiMaker make : {mohFull, moh80Full, g3Full}) {
        std::unique_ptr<DevAPI> api = make(&transport);
        _COSAPI_DevInfo info{};
        EXPECT_EQ(api->getDeviceInfo(device(), &ctx, 0x120000, &info), cosret::OK);
    }
    // One check after the loop covers the three objects, because they write to the same line.
    EXPECT_EQ(writes(), 0u);
}

// Refusals have to be decided before any traffic: an unsupported flag, a missing output structure
// and a class without the feature all leave the line untouched, as the final count of zero writes
// shows.
TEST_F(SerialModuleDevice, FlagsOutsideTheMaskAndRawClassesSendNothing) {
    _COSAPI_DevInfo info{};
    for (const SerialModuleFamily& family : kFullFamilies) {
        std::unique_ptr<DevAPI> api = family.make(&transport);
        EXPECT_EQ(api->getDeviceInfo(device(), &ctx, devinfo::CHIP_ID, &info),
                  cosret::NOT_SUPPORTED)
            << family.name;
        EXPECT_EQ(api->getDeviceInfo(device(), &ctx, devinfo::COS_TYPE, &info),
                  cosret::NOT_SUPPORTED)
            << family.name;
        EXPECT_EQ(api->getDeviceInfo(device(), &ctx, devinfo::SERIAL_NUMBER, nullptr),
                  cosret::ARGUMENTBAD)
            << family.name;
    }
    for (ApiMaker make : {mocPure, mohPure}) {
        std::unique_ptr<DevAPI> api = make(&transport);
        // Starts at a non-zero value so that the zero expected below proves the call wrote the
        // mask and did not merely leave it alone.
        unsigned int mask = 0xFF;
        EXPECT_EQ(api->getSupportedDevInfo(&mask), cosret::OK);
        EXPECT_EQ(mask, 0u);
        // Even an empty request is refused here, so a caller cannot use flag 0 as a harmless probe
        // on these two classes.
        EXPECT_EQ(api->getDeviceInfo(device(), &ctx, 0, &info), cosret::NOT_SUPPORTED);
        EXPECT_EQ(api->getDeviceInfo(device(), &ctx, devinfo::SERIAL_NUMBER, &info),
                  cosret::NOT_SUPPORTED);
        EXPECT_EQ(api->clearCOS(device(), &ctx), cosret::NOT_SUPPORTED);
        // Connection set-up still succeeds on the raw classes, but it sends no command, unlike the
        // full classes, which at least exchange 0xA1 and 0xB1.
        EXPECT_EQ(api->initdevice(device(), &ctx, nullptr, 0), cosret::OK);
    }
    EXPECT_EQ(writes(), 0u);
}

TEST_F(SerialModuleDevice, ShortIdentityIsRefused) {
    // The status byte reports success, so the refusal rests on the length alone: 37 bytes after
    // the status are too few for an identity.
    answer(0xA1, withStatus(Bytes(37, 0x11)));
    DevAPI_SerialMOHFPModule api(&transport, SERIAL_MOH_FPMODULE);
    _COSAPI_DevInfo info{};
    EXPECT_EQ(api.getDeviceInfo(device(), &ctx, devinfo::FP_INDEX_END, &info),
              cosret::RECEIVE_DATA_INVALID);
    // The structure must stay as the caller initialised it, so a refused reply leaves no
    // half-filled result behind.
    EXPECT_EQ(info.dwFPIndexEnd, 0u);
}

TEST_F(SerialModuleDevice, ConnectionSetUpPerFamily) {
    // Builds the calibration body: the command byte followed by 100 pairs of 0x55 and 0xAA, which
    // makes 1 + 2 * 100 = 201 bytes.
    Bytes pattern{0xA5};
    for (int i = 0; i < 100; ++i) {
        pattern.push_back(0x55);
        pattern.push_back(0xAA);
    }
    const Bytes iv{0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                   0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F};
    struct Case {
        ApiMaker make;
        Bytes commands;
    };
    // Only mohFull calibrates the line while connecting, and it does so before its first 0xA1. The
    // other three start directly with 0xA1, and all of them end with 0xB1.
    const Case cases[] = {{mocFull, {0xA1, 0xB1}},
                          {mohFull, {0xA5, 0xA1, 0xB1}},
                          {moh80Full, {0xA1, 0xB1}},
                          {g3Full, {0xA1, 0xB1}}};
    answer(0xB1, withStatus(iv));
    for (const Case& c : cases) {
        const size_t before = bodyCount();
        // Each family gets an unused transport, so the feature pointer and the initialisation
        // vector checked below can only come from this initdevice call.
        BaseAPIEx_SerialFPModule fresh;
        std::unique_ptr<DevAPI> api = c.make(&fresh);
        ASSERT_EQ(api->initdevice(device(), &ctx, nullptr, 0), cosret::OK);
        EXPECT_EQ(commands(before), c.commands);
        // The body at index before is the first one of this pass, which is the calibration when
        // the row starts with 0xA5.
        if (c.commands.front() == 0xA5) {
            EXPECT_EQ(firmware.bodies()[before], pattern);
        }
        EXPECT_NE(fresh.m_feature, nullptr);
        // The 16 bytes after the status of the 0xB1 reply must be stored unchanged as the
        // initialisation vector.
        EXPECT_EQ(Bytes(fresh.m_cryptParam.m_iv.get(),
                        fresh.m_cryptParam.m_iv.get() + fresh.m_cryptParam.m_ivLen),
                  iv);
        EXPECT_EQ(fresh.m_cryptParam.m_modeLow, 0x3u);
        EXPECT_EQ(fresh.m_cryptParam.m_modeHigh, 0x2u);
        // Set-up prepares the channel parameters but does not select them. Traffic stays plain
        // until setCommCryptKey points m_curCryptParam at them.
        EXPECT_EQ(fresh.m_curCryptParam, nullptr);
    }
}

// Which transfer timeout each command of each family carries: its own, or the caller's.
TEST_F(SerialModuleDevice, EachFamilyWaitsItsOwnTimePerCommand) {
    using Sent = std::vector<std::pair<uint8_t, uint64_t>>;
    // Differs from the families' own times of 300, 800 and 1000, so a row shows clearly whether a
    // command used the caller's value or its own.
    constexpr uint64_t kCaller = 4321;
    struct Case {
        ApiMaker make;
        Sent expected;
    };
    // Rows follow the order of the calls in the loop: initdevice, getDeviceInfo, then the single
    // commands, with the key last. A call that the family does not support leaves no entry, so
    // mohFull goes from 0xA9 straight to 0xB4 without 0xB2 or 0xB0.
    const Case cases[] = {
        {mocFull,
         {{0xA1, 300},
          {0xB1, 300},
          {0xA1, 300},
          {0xB7, 300},
          {0xA7, 300},
          {0xA9, 300},
          {0xB2, 1000},
          {0xB0, 800},
          {0xB4, 800},
          {0xFE, kCaller},
          {0xA2, kCaller},
          {0xA0, kCaller},
          {0xFD, kCaller},
          {0xA5, 300},
          {0xB5, 800}}},
        {mohFull,
         {{0xA5, 800},
          {0xA1, kCaller},
          {0xB1, kCaller},
          {0xA1, kCaller},
          {0xA7, kCaller},
          {0xA9, kCaller},
          {0xB4, kCaller},
          {0xFE, kCaller},
          {0xA2, kCaller},
          {0xA0, kCaller},
          {0xFD, kCaller},
          {0xB5, kCaller}}},
        {moh80Full,
         {{0xA1, kCaller},
          {0xB1, kCaller},
          {0xA1, kCaller},
          {0xA7, kCaller},
          {0xA9, kCaller},
          {0xB0, kCaller},
          {0xB4, kCaller},
          {0xFE, kCaller},
          {0xFD, kCaller},
          {0xB5, kCaller}}},
        {g3Full,
         {{0xA1, 300},
          {0xB1, kCaller},
          {0xA1, 300},
          {0xA7, 300},
          {0xA9, 300},
          {0xB0, kCaller},
          {0xB4, kCaller},
          {0xFE, kCaller},
          {0xFD, kCaller},
          {0xB5, kCaller}}},
    };
    // Some families wait for the answer to the loader switch, so it has to be scripted here for
    // the commands after it to run on a line with nothing outstanding.
    answer(0xFD, Bytes{0x00});
    answer(0xA7, withStatus(Bytes(64, 0x00)));
    answer(0xB7, Bytes{0x00, 12});
    // The caller's timeout is set once for all families; those that use their own times, such as
    // mocFull for 0xA1, must ignore it even though it is enabled.
    ctx.timeoutEnabled = 1;
    ctx.timeout = kCaller;
    const Bytes data{0x01, 0x02};
    const Bytes key(16, 0x24);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.size());
        // The list of timeouts has no starting index as commands(before) has, so it must be
        // emptied to let entry i of both lists describe the same write.
        line->clear();
        const size_t before = bodyCount();
        BaseAPIEx_SerialFPModule fresh;
        std::unique_ptr<DevAPI> api = c.make(&fresh);
        // Connecting first changes what follows: getDeviceInfo now also sends 0xA7, which the
        // unconnected sequence above does not, and setCommCryptKey sends 0xB5 instead of only
        // installing the key on the host.
        ASSERT_EQ(api->initdevice(device(), &ctx, nullptr, 0), cosret::OK);
        _COSAPI_DevInfo info{};
        ASSERT_EQ(api->getDeviceInfo(device(), &ctx, kAllInfo, &info), cosret::OK);
        unsigned long length = 0;
        // The results of these calls are not checked because some families refuse some of them.
        // The comparison of sent commands covers both outcomes, since a refused call adds nothing.
        api->formatDevice(device(), &ctx, 0, nullptr, 0);
        api->importCommCryptKey(device(), &ctx, data.data(), data.size());
        api->signWithSM2(device(), &ctx, data.data(), data.size(), nullptr, &length);
        api->clearCOS(device(), &ctx);
        api->writeSN(device(), &ctx, reinterpret_cast<unsigned long>(data.data()),
                     static_cast<unsigned long>(data.size()));
        api->switchSerialParameter(device(), &ctx, 9600, 0, 0, 0, 0);
        api->toLoader(device(), &ctx, 0ul, 0ul, 1);
        // calibrate_communication is reached through the concrete class, so the cast selects the
        // match-on-chip family and yields null for the other three. The 0xA5 in the mohFull row
        // therefore comes from initdevice.
        if (auto* chip = dynamic_cast<DevAPI_SerialMOCFPModule*>(api.get())) {
            chip->calibrate_communication(device(), &ctx);
        }
        // Comes last so that the earlier commands are not affected by a change of channel key.
        ASSERT_EQ(api->setCommCryptKey(device(), &ctx, key.data(), key.size()), cosret::OK);

        const Bytes sent = commands(before);
        const std::vector<uint64_t> timeouts = line->writeTimeouts();
        // Pairing by index is only valid when each recorded body has exactly one write, so a
        // difference in length stops the test before the lists are combined.
        ASSERT_EQ(sent.size(), timeouts.size());
        Sent seen;
        for (size_t i = 0; i < sent.size(); ++i) {
            seen.emplace_back(sent[i], timeouts[i]);
        }
        EXPECT_EQ(seen, c.expected);
    }
}

// The calibration is the first step of this family's set-up, and its failure must end the set-up:
// 0xA1 and 0xB1 are not sent and no feature table is attached. Five 0xA5 bodies mean one attempt
// and four repeats.
TEST_F(SerialModuleDevice, HostModuleThatDoesNotTakeTheCalibrationIsNotConnected) {
    answer(0xA5, std::nullopt);
    DevAPI_SerialMOHFPModule api(&transport, SERIAL_MOH_FPMODULE);
    EXPECT_EQ(api.initdevice(device(), &ctx, nullptr, 0), cosret::DEV_TIMEOUT);
    // The lost reply is asked for again, and nothing else is sent.
    EXPECT_EQ(commands(), Bytes(5, 0xA5));
    EXPECT_EQ(transport.m_feature, nullptr);
}

// A module status of 0xFC still gives OK here, because only the arrival of an answer counts.
// switchSerialParameter differs: the same status makes it return COMMAND_INVALID.
TEST_F(SerialModuleDevice, CalibrationReportsTheExchangeNotTheModulesStatus) {
    DevAPI_SerialMOCFPModule chip(&transport, SERIAL_AUTO_FPMODULE);
    answer(0xA5, Bytes{0xFC});
    EXPECT_EQ(chip.calibrate_communication(device(), &ctx), cosret::OK);
    // 201 bytes are the command and 100 pairs, so the last pair sits at indexes 199 and 200.
    ASSERT_EQ(lastBody().size(), 201u);
    EXPECT_EQ(lastBody()[199], 0x55);
    EXPECT_EQ(lastBody()[200], 0xAA);
    // A line that carries no answer is reported, on the match-on-chip class too.
    answer(0xA5, std::nullopt);
    EXPECT_EQ(chip.calibrate_communication(device(), &ctx), cosret::DEV_TIMEOUT);
}

// A status of 0xFF is reported as COMMAND_CRC_ERROR unless the family repeats the command. The
// match-on-chip class repeats 0xA1 but not 0xA9, and the MOH80 class does not repeat 0xA1.
TEST_F(SerialModuleDevice, DamagedFramesAreSentAgainOnlyWhereTheFamilyResends) {
    const Bytes damaged{0xFF};
    // Replies are handed out in order, so a second 0xA1 receives the good identity. The good 0xA9
    // reply below stays unused, because that command is sent only once.
    answerInTurn(0xA1, {damaged, withStatus(serialmoduletest::identityReply())});
    answerInTurn(0xA9, {damaged, withStatus(Bytes{'V'})});
    DevAPI_SerialMOCFPModule chip(&transport, SERIAL_AUTO_FPMODULE);
    _COSAPI_DevInfo info{};
    EXPECT_EQ(chip.getDeviceInfo(device(), &ctx, devinfo::SERIAL_NUMBER, &info), cosret::OK);
    EXPECT_EQ(chip.getDeviceInfo(device(), &ctx, devinfo::FIRMWARE_VERSION, &info),
              cosret::COMMAND_CRC_ERROR);
    EXPECT_EQ(commands(), (Bytes{0xA1, 0xA1, 0xA9}));

    // The first pair of 0xA1 replies has been used up, so the damaged one must be queued again for
    // the MOH80 object.
    answerInTurn(0xA1, {damaged, withStatus(serialmoduletest::identityReply())});
    DevAPI_SerialMOH80FPModule plain(&transport, SERIAL_MOH_80_FPMODULE);
    EXPECT_EQ(plain.getDeviceInfo(device(), &ctx, devinfo::SERIAL_NUMBER, &info),
              cosret::COMMAND_CRC_ERROR);
    // The list covers both objects: two 0xA1 and one 0xA9 from the first, then a single 0xA1 from
    // the second.
    EXPECT_EQ(commands(), (Bytes{0xA1, 0xA1, 0xA9, 0xA1}));
}

TEST_F(SerialModuleDevice, BaudRateCodes) {
    const std::pair<unsigned int, uint8_t> codes[] = {
        {9600, 0}, {19200, 1}, {38400, 2}, {57600, 3}, {115200, 4}};
    for (ApiMaker make : {mocFull, mohFull}) {
        std::unique_ptr<DevAPI> api = make(&transport);
        for (const auto& [baud, code] : codes) {
            // The four trailing arguments are given distinct non-zero values to show that they do
            // not reach the module. The body holds only the command and the rate code, for example
            // 0xA0 0x04 for 115200.
            ASSERT_EQ(api->switchSerialParameter(device(), &ctx, baud, 1, 2, 3, 4), cosret::OK);
            EXPECT_EQ(lastBody(), (Bytes{0xA0, code})) << baud;
        }
    }
    // Two families times five rates, with one write for each switch.
    EXPECT_EQ(writes(), 10u);
    answer(0xA0, Bytes{0xFC});
    DevAPI_SerialMOCFPModule chip(&transport, SERIAL_AUTO_FPMODULE);
    EXPECT_EQ(chip.switchSerialParameter(device(), &ctx, 9600, 0, 0, 0, 0),
              cosret::COMMAND_INVALID);
}

TEST_F(SerialModuleDevice, RefusedBaudRatesAndFamiliesWithoutTheCommandSendNothing) {
    DevAPI_SerialMOCFPModule chip(&transport, SERIAL_AUTO_FPMODULE);
    // Rates must match a table entry exactly. 14400 lies between two supported rates and 115201
    // just above the highest, and neither is rounded to a neighbour.
    for (unsigned int baud : {0u, 4800u, 14400u, 115201u, 230400u}) {
        EXPECT_EQ(chip.switchSerialParameter(device(), &ctx, baud, 0, 0, 0, 0), cosret::ARGUMENTBAD)
            << baud;
    }
    for (ApiMaker make : {mocPure, moh80Full, g3Full}) {
        EXPECT_EQ(make(&transport)->switchSerialParameter(device(), &ctx, 9600, 0, 0, 0, 0),
                  cosret::NOT_SUPPORTED);
    }
    // The rate is a valid one, so the result can only come from the missing transport.
    DevAPI_SerialMOCFPModule orphan(nullptr, SERIAL_AUTO_FPMODULE);
    EXPECT_EQ(orphan.switchSerialParameter(device(), &ctx, 9600, 0, 0, 0, 0),
              cosret::BASEAPI_INVALID);
    EXPECT_EQ(writes(), 0u);
}

TEST_F(SerialModuleDevice, SerialNumberAndActivation) {
    const Bytes serial(16, 0x5E);
    for (ApiMaker make : {mocFull, mohFull}) {
        std::unique_ptr<DevAPI> api = make(&transport);
        // The public call hands the address and the length over as two numbers.
        ASSERT_EQ(api->writeSN(device(), &ctx, reinterpret_cast<unsigned long>(serial.data()),
                               static_cast<unsigned long>(serial.size())),
                  cosret::OK);
        EXPECT_EQ(lastBody(), prefixed(0xA2, serial));
        // A null address with a plausible length is refused before sending, which is why the count
        // below finds one 0xA2 for each family and not two.
        EXPECT_EQ(api->writeSN(device(), &ctx, 0ul, 16ul), cosret::ARGUMENTBAD);
        // activate reports success without sending anything on these two families; the command
        // list below holds only the serial number writes.
        EXPECT_EQ(api->activate(device(), &ctx, 0ul, 0ul), cosret::OK);
    }
    EXPECT_EQ(commands(), (Bytes{0xA2, 0xA2}));
    for (ApiMaker make : {mocPure, moh80Full}) {
        EXPECT_EQ(make(&transport)->writeSN(device(), &ctx, 0ul, 0ul), cosret::NOT_SUPPORTED);
        EXPECT_EQ(make(&transport)->activate(device(), &ctx, 0ul, 0ul), cosret::NOT_SUPPORTED);
    }
    answer(0xA2, Bytes{0xFC});
    DevAPI_SerialMOCFPModule chip(&transport, SERIAL_AUTO_FPMODULE);
    // Uses the overload that takes a pointer and a length. A refusal by the module must reach the
    // caller here as well.
    EXPECT_EQ(chip.writeSN(device(), &ctx, serial.data(), serial.size()), cosret::COMMAND_INVALID);
}

// These classes write the switch and return without reading, so the missing answer cannot turn
// into an error. The body is 0xFD followed by the guard bytes.
TEST_F(SerialModuleDevice, LinkFamiliesOnlyWriteTheSwitchToTheLoader) {
    answer(0xFD, std::nullopt);  // the module restarts at once
    Bytes expected{0xFD};
    expected.insert(expected.end(), std::begin(wbf_family::kToLoaderGuard),
                    std::end(wbf_family::kToLoaderGuard));
    for (ApiMaker make : {mocPure, mocFull, mohFull}) {
        std::unique_ptr<DevAPI> api = make(&transport);
        EXPECT_EQ(api->toLoader(device(), &ctx, 0ul, 0ul, 1), cosret::OK);
        EXPECT_EQ(lastBody(), expected);
        // Of the three values tried, only 1 is accepted. Both 2 and 3 are refused before the line
        // is used, which leaves one write per family.
        EXPECT_EQ(api->toLoader(device(), &ctx, 0ul, 0ul, 3), cosret::ARGUMENTBAD);
        EXPECT_EQ(api->toLoader(device(), &ctx, 0ul, 0ul, 2), cosret::ARGUMENTBAD);
    }
    EXPECT_EQ(writes(), 3u);
    // The decisive check: an implementation that waited and ignored the timeout would pass the
    // result checks but leave a read here.
    EXPECT_TRUE(line->reads().empty());
}

TEST_F(SerialModuleDevice, HostFamiliesWaitForTheLoaderSwitchAnswer) {
    for (ApiMaker make : {moh80Pure, g3Pure}) {
        // A connection of its own: the switch whose answer never comes leaves the line
        // waiting for it.
        BaseAPIEx_SerialFPModule transport;
        std::unique_ptr<DevAPI> api = make(&transport);
        answer(0xFD, Bytes{0x00});
        EXPECT_EQ(api->toLoader(device(), &ctx, 0ul, 0ul, 1), cosret::OK);
        answer(0xFD, std::nullopt);
        // Only failure is required, not a particular code. The same missing answer gives OK on the
        // link families above.
        EXPECT_NE(api->toLoader(device(), &ctx, 0ul, 0ul, 1), cosret::OK);
        EXPECT_EQ(api->toLoader(device(), &ctx, 0ul, 0ul, 3), cosret::ARGUMENTBAD);
    }
    // Two switches for each of the two families; the refused value 3 adds none.
    EXPECT_EQ(commands(), (Bytes{0xFD, 0xFD, 0xFD, 0xFD}));
}

// With no feature table attached the key is not offered to the module. It is only installed on the
// host, so the module must already hold the same key.
TEST_F(SerialModuleDevice, LinkFamiliesInstallAKeyTheModuleDoesNotExchange) {
    DevAPI_SerialMOCFPModule chip(&transport, SERIAL_AUTO_FPMODULE);
    const Bytes key{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                    0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10};
    ASSERT_EQ(chip.setCommCryptKey(device(), &ctx, key.data(), key.size()), cosret::OK);
    EXPECT_EQ(writes(), 0u);
    // The active parameters are the transport's own member, so selecting them means setting a
    // pointer and clearing it returns the channel to plain.
    ASSERT_EQ(transport.m_curCryptParam, &transport.m_cryptParam);
    // The module holds the key already; the next command travels under it.
    emu::ChannelKeys keys;
    std::copy(key.begin(), key.end(), keys.key.begin());
    // Without the same key on the emulated side, the module could not read the next command.
    firmware.setChannelKeys(keys);
    _COSAPI_DevInfo info{};
    ASSERT_EQ(chip.getDeviceInfo(device(), &ctx, devinfo::SERIAL_NUMBER, &info), cosret::OK);
    // The frame on the line must differ from the plain packet for 0xA1, while the body that the
    // module recovers is still 0xA1. Together the two checks show that the command was encrypted
    // and correctly decrypted.
    EXPECT_NE(line->writes().back(), emu::buildPacket(Bytes{0xA1}, nullptr));
    EXPECT_EQ(lastBody(), Bytes{0xA1});
    // A null key of length zero switches the channel back to plain.
    ASSERT_EQ(chip.setCommCryptKey(device(), &ctx, nullptr, 0), cosret::OK);
    EXPECT_EQ(transport.m_curCryptParam, nullptr);
}

// Here OK does not mean that encryption is on. With no feature table these families keep the plain
// channel and send nothing, so the state has to be read from m_curCryptParam.
TEST_F(SerialModuleDevice, HostFamiliesLeaveThePlainChannelWithoutTheModulesConsent) {
    const Bytes key(16, 0x42);
    for (ApiMaker make : {moh80Full, g3Full}) {
        EXPECT_EQ(make(&transport)->setCommCryptKey(device(), &ctx, key.data(), key.size()),
                  cosret::OK);
    }
    EXPECT_EQ(transport.m_curCryptParam, nullptr);
    EXPECT_EQ(writes(), 0u);
}

TEST_F(SerialModuleDevice, ChannelKeyGoesToAModuleThatTakesOne) {
    COSFeature_FPModule features;
    // Set by hand in place of initdevice, this flag is what makes setCommCryptKey send 0xB5 to the
    // module.
    features.m_supportCommCrypt = 1;
    transport.m_feature = &features;
    const Bytes key(16, 0x3C);
    for (ApiMaker make : {mocFull, mohFull, moh80Full}) {
        ASSERT_EQ(make(&transport)->setCommCryptKey(device(), &ctx, key.data(), key.size()),
                  cosret::OK);
        const Bytes& body = lastBody();
        ASSERT_EQ(body.front(), 0xB5);
        unsigned char plain[128];
        size_t plainLength = sizeof(plain);
        // The body is 0xB5 followed by the key encrypted with SM2, so decryption starts at the
        // second byte. plainLength enters as the buffer size and leaves as the length of the
        // recovered key.
        ASSERT_EQ(CommUtil_sm2_decrypt(wbf_family::kSM2PrivateKey, 32, body.data() + 1,
                                       body.size() - 1, plain, &plainLength),
                  0);
        EXPECT_EQ(Bytes(plain, plain + plainLength), key);
        // The three families share one transport, so the key must be deselected for the next one
        // to start on a plain channel.
        transport.m_curCryptParam = nullptr;
    }
    // A key the host could not hold is refused before anything is sent.
    const Bytes tooLong(129, 0x01);
    EXPECT_EQ(mocFull(&transport)->setCommCryptKey(device(), &ctx, tooLong.data(), tooLong.size()),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(commands(), (Bytes{0xB5, 0xB5, 0xB5}));
    // A module that refuses the key leaves the channel plain.
    answer(0xB5, Bytes{0xFC});
    EXPECT_EQ(mocFull(&transport)->setCommCryptKey(device(), &ctx, key.data(), key.size()),
              cosret::COMMAND_INVALID);
    EXPECT_EQ(transport.m_curCryptParam, nullptr);
}

TEST_F(SerialModuleDevice, ClearFormatImportAndSignPerFamily) {
    // The clear command carries guard bytes after 0xFE. mocFull and g3Pure use the common family
    // guard, while MOH80 has its own, so the two must not be interchanged.
    Bytes familyClear{0xFE};
    familyClear.insert(familyClear.end(), std::begin(wbf_family::kClearFirmwareGuard),
                       std::end(wbf_family::kClearFirmwareGuard));
    Bytes moh80Clear{0xFE};
    moh80Clear.insert(moh80Clear.end(), std::begin(serial_module_family::kMOH80ClearFirmwareGuard),
                      std::end(serial_module_family::kMOH80ClearFirmwareGuard));
    ASSERT_EQ(mocFull(&transport)->clearCOS(device(), &ctx), cosret::OK);
    EXPECT_EQ(lastBody(), familyClear);
    ASSERT_EQ(moh80Pure(&transport)->clearCOS(device(), &ctx), cosret::OK);
    EXPECT_EQ(lastBody(), moh80Clear);
    ASSERT_EQ(g3Pure(&transport)->clearCOS(device(), &ctx), cosret::OK);
    EXPECT_EQ(lastBody(), familyClear);

    const Bytes data{0xD0, 0xD1};
    EXPECT_EQ(mocFull(&transport)->formatDevice(device(), &ctx, 7, data.data(), data.size()),
              cosret::OK);
    // The index 7 and the data given to formatDevice do not reach the module; the body is the
    // command byte alone.
    EXPECT_EQ(lastBody(), Bytes{0xB2});
    EXPECT_EQ(mocFull(&transport)->importCommCryptKey(device(), &ctx, data.data(), data.size()),
              cosret::OK);
    EXPECT_EQ(lastBody(), (Bytes{0xB0, 0xD0, 0xD1}));
    EXPECT_EQ(moh80Full(&transport)->importCommCryptKey(device(), &ctx, data.data(), data.size()),
              cosret::OK);
    // Taken after the last accepted command, so an equal count after the three refusals below
    // proves that they sent nothing.
    const size_t sent = firmware.bodies().size();
    EXPECT_EQ(mohFull(&transport)->formatDevice(device(), &ctx, 0, nullptr, 0),
              cosret::NOT_SUPPORTED);
    EXPECT_EQ(mohFull(&transport)->importCommCryptKey(device(), &ctx, data.data(), data.size()),
              cosret::NOT_SUPPORTED);
    EXPECT_EQ(g3Pure(&transport)->signWithSM2(device(), &ctx, data.data(), 2, nullptr, nullptr),
              cosret::NOT_SUPPORTED);
    EXPECT_EQ(firmware.bodies().size(), sent);

    answer(0xB4, withStatus(Bytes(64, 0x77)));
    for (ApiMaker make : {mocFull, mohFull, moh80Full, g3Full}) {
        unsigned long length = 0;
        // With no signature buffer the call still sends 0xB4 and returns only the length. The
        // reply holds 65 bytes, and the status byte is not counted, which gives 64.
        ASSERT_EQ(make(&transport)
                      ->signWithSM2(device(), &ctx, data.data(), data.size(), nullptr, &length),
                  cosret::OK);
        EXPECT_EQ(length, 64u);
        EXPECT_EQ(lastBody(), (Bytes{0xB4, 0xD0, 0xD1}));
    }
}

TEST_F(SerialModuleDevice, RawPassThrough) {
    // A frame without its CRC: the header's length field ends in 1 for the single body byte 0xB1.
    const Bytes packet = serialtest::FromHex("ef01ffff00000001b1");
    answer(0xB1, withStatus(Bytes{0xAB, 0xCD}));
    for (const SerialModuleFamily& family : kFullFamilies) {
        std::unique_ptr<DevAPI> api = family.make(&transport);
        unsigned long length = 0;
        // Without a buffer the call reports the size needed. Here that is 11 bytes: 8 of header,
        // the status byte and 2 of data.
        ASSERT_EQ(api->sendCommand(device(), &ctx, packet.data(), packet.size(), nullptr, &length),
                  cosret::OK);
        Bytes reply(length);
        length = reply.size() - 1;
        EXPECT_EQ(
            api->sendCommand(device(), &ctx, packet.data(), packet.size(), reply.data(), &length),
            cosret::BUFFER_TOO_SMALL);
        // A buffer one byte short is refused and the length stays at the caller's 10; it is not
        // raised to the size needed.
        EXPECT_EQ(length, reply.size() - 1);
        length = reply.size();
        ASSERT_EQ(
            api->sendCommand(device(), &ctx, packet.data(), packet.size(), reply.data(), &length),
            cosret::OK);
        // The module's packet as it came, without its CRC; the status is not read.
        EXPECT_EQ(serialtest::ToHex(reply),
                  "ef01ffff00000003"
                  "00abcd")
            << family.name;
    }
    // The same frame as a byte stream goes out as it stands.
    const Bytes frame = line->writes().back();
    unsigned long length = 0;
    DevAPI_SerialMOCFPModulePure api(&transport);
    ASSERT_EQ(api.sendCommandEx(device(), &ctx, CMDSET_TYPE_BINSTREAM, frame.data(),
                                static_cast<unsigned long>(frame.size()), nullptr, &length),
              cosret::OK);
    EXPECT_EQ(line->writes().back(), frame);
    // The refusals below must leave this count unchanged: an unsupported command set, a missing
    // packet and a missing length.
    const size_t written = writes();
    EXPECT_EQ(api.sendCommandEx(device(), &ctx, CMDSET_TYPE_LOCKMODULEBIN, packet.data(),
                                packet.size(), nullptr, &length),
              cosret::NOT_SUPPORTED);
    EXPECT_EQ(api.sendCommand(device(), &ctx, nullptr, 0ul, nullptr, &length),
              cosret::BASEAPI_INVALID);
    EXPECT_EQ(api.sendCommand(device(), &ctx, packet.data(), packet.size(), nullptr, nullptr),
              cosret::BASEAPI_INVALID);
    EXPECT_EQ(writes(), written);
}

// Needs no fixture, because the missing transport has to be noticed before the null device and
// context are used.
TEST(SerialModuleDeviceObjects, MissingTransport) {
    for (ApiMaker make : {mocFull, mohFull, moh80Full, g3Full}) {
        std::unique_ptr<DevAPI> api = make(nullptr);
        _COSAPI_DevInfo info{};
        unsigned long length = 0;
        const unsigned char byte = 0;
        EXPECT_EQ(api->initdevice(nullptr, nullptr, nullptr, 0), cosret::BASEAPI_INVALID);
        // The flag belongs to the supported mask and the other arguments are acceptable too, so
        // BASEAPI_INVALID cannot be mistaken for a refused argument.
        EXPECT_EQ(api->getDeviceInfo(nullptr, nullptr, 0x8, &info), cosret::BASEAPI_INVALID);
        EXPECT_EQ(api->clearCOS(nullptr, nullptr), cosret::BASEAPI_INVALID);
        EXPECT_EQ(api->toLoader(nullptr, nullptr, 0ul, 0ul, 1), cosret::BASEAPI_INVALID);
        EXPECT_EQ(api->sendCommand(nullptr, nullptr, &byte, 1ul, nullptr, &length),
                  cosret::BASEAPI_INVALID);
        EXPECT_EQ(api->setCommCryptKey(nullptr, nullptr, &byte, 1), cosret::BASEAPI_INVALID);
    }
}

}  // namespace
