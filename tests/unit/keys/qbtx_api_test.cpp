/*
 * Tests the authenticator extension commands of two module classes, one over HID reports and one
 * over USB frames. Each family bundles a firmware emulator, a link and a transport under the same
 * member names, so that one typed fixture can drive either. A call goes through the class and the
 * transport to the emulator, which unpacks the frame and hands the bare command body to a shared
 * module object. That object stores the body and returns a scripted reply, which travels back the
 * same way. The tests compare the stored bodies, the returned codes and the caller's buffers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "COSAPI/devices/QBTXAPI_HIDMOCFPModule.h"
#include "COSAPI/devices/QBTXAPI_WBFMOH160FPModule.h"
#include "emulator/devices/HidReportFirmware.h"
#include "tests/unit/transport/DeviceTestSupport.h"

namespace {

using devicetest::Bytes;
using devicetest::callsIn;
using devicetest::hex;
using devicetest::pattern;
using devicetest::ToHex;

// A module of the extension: it keeps the command bodies it read and answers each
// with `reply` (status, then data).
struct ExtensionModule {
    std::vector<Bytes> bodies;
    // The first byte is the status and the rest is data, so the default is success without data.
    // It must not be left empty, because the USB family reads the first byte unchecked.
    Bytes reply{0x00};

    // Keeps the body before it answers, so a command is on record even when the scripted reply is
    // a refusal. The result always holds a value here; the optional is the form that the
    // firmware's handler works with.
    std::optional<Bytes> answer(const Bytes& body) {
        bodies.push_back(body);
        return reply;
    }
};

// The HID class over a HID report device that reads module packets.
struct HidFamily {
    using Api = QBTXAPI_HIDMOCFPModule;

    // Both families take the body handler and the channel keys, so the fixture can build either
    // with the same expression. Here the helper does the packet work around the handler.
    HidFamily(emu::FrameHandler bodies, const emu::ChannelKeys& keys)
        : firmware(emu::HidReportLayout::key(), emu::modulePacketAnswers(std::move(bodies), keys)) {
    }
    // Every report carried the key layout: 64 bytes after "VNRK", channel C0 in the
    // first report of a frame.
    void expectFraming() const {
        // The emulator counts reports it could not accept, so a zero here covers what the loop
        // below does not look at.
        EXPECT_EQ(firmware.badReports(), 0u);
        for (const emu::HostCall& call : callsIn(link, devdir::WRITE)) {
            ASSERT_EQ(call.out.size(), 64u);
            EXPECT_EQ(Bytes(call.out.begin(), call.out.begin() + 4), hex("564E524B"));
            // The channel byte is checked in the opening report alone, because later reports of
            // the same frame do not have to carry C0 at that place.
            if (call.control.operation == emu::HidReportFirmware::kFirstReportOperation) {
                EXPECT_EQ(call.out[4], 0xC0);
            }
        }
    }

    // Must stay above the link, which is built from it; members are initialised in the order of
    // their declaration.
    emu::HidReportFirmware firmware;
    emu::MessageDevice link{firmware};
    BaseAPIEx_HIDKey transport;
};

// The USB class over a device that reads USB module frames.
struct UsbFamily {
    using Api = QBTXAPI_WBFMOH160FPModule;

    // Parses each host frame, passes its body to the handler and packs the result as a reply. The
    // lambda holds its own copy of the keys, because it is stored in the firmware and runs long
    // after the constructor's parameters are gone.
    UsbFamily(emu::FrameHandler bodies, const emu::ChannelKeys& keys)
        : firmware([bodies = std::move(bodies), keys](const Bytes& frame) -> std::optional<Bytes> {
              const emu::ParseResult parsed = emu::parseHostFrame(frame, keys);
              // A frame that does not parse is answered with status FF and no data, unencrypted,
              // and the handler does not see it. A test then finds both a failed call and a
              // missing body.
              if (parsed.status != emu::ParseStatus::Complete) {
                  return emu::buildReplyFrame(0xFF, {}, nullptr);
              }
              const Bytes body = bodies(parsed.packet.body).value_or(Bytes{0xFF});
              // Splits the scripted reply: for 00 1122 the status is 00 and the data are 11 22.
              // The reply is encrypted just when the request was, so both directions follow the
              // same mode.
              return emu::buildReplyFrame(body[0], Bytes(body.begin() + 1, body.end()),
                                          parsed.packet.encrypted ? &keys : nullptr);
          }) {}
    // Every frame opened with "VNRK" C0.
    void expectFraming() const {
        // Unlike the HID check, there are no reports to tell apart here, so the five opening bytes
        // are expected in each frame.
        for (const Bytes& frame : firmware.frames()) {
            ASSERT_GE(frame.size(), 5u);
            EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 5), hex("564E524B C0"));
        }
    }

    emu::FrameFirmware firmware;
    emu::MessageDevice link{firmware};
    BaseAPIEx_WBFKey transport;
};

// The class under test with its reply parser taken away.
template <class Api>
struct ParserlessApi : Api {
    using Api::Api;
    // Leaves the object alive but without its parser, a state the public constructor does not
    // give. The this-> is required, since the member comes from a base that depends on the
    // template parameter.
    void dropParser() { this->m_recvParser.reset(); }
};

template <class Family>
class AuthenticatorExtensionTest : public ::testing::Test {
  protected:
    // The handler keeps a pointer to the fixture and reaches the module through it. It is called
    // during a command, when the fixture is complete.
    AuthenticatorExtensionTest()
        : family([this](const Bytes& body) { return module.answer(body); }, key.device) {}

    void* device() const { return family.link.device(); }
    // The module answers `reply` from now on.
    void answer(const char* reply) { module.reply = hex(reply); }
    // Static, so that the tests can also fill their static records from it. Fields other than type
    // and index stay zero.
    static _COSAPI_FPRecord slot(uint64_t index) {
        _COSAPI_FPRecord record{};
        record.type = COSAPI_FPRECORD_INDEX;
        record.index = index;
        return record;
    }

    // The two sides of one channel key: the emulator gets key.device at construction, while the
    // transport gets key.host only in the test that turns encryption on. It stands above family
    // because the family's constructor reads it.
    devicetest::SharedKey key;
    ExtensionModule module;
    Family family;
    // Built on the address of family's transport, so it has to come after family.
    ParserlessApi<typename Family::Api> api{&family.transport};
    _cosDeviceContext ctx{};
    _COSAPI_FPRecord three = slot(3);
};

using QbtxFamilies = ::testing::Types<HidFamily, UsbFamily>;
// Runs each of the typed tests below once per family, which keeps the two classes to the same
// behaviour.
TYPED_TEST_SUITE(AuthenticatorExtensionTest, QbtxFamilies);

using QbtxCall = std::function<COSAPI_RET(QBTXAPI&, void*, const _cosDeviceContext*)>;

// One row of the command table: the call, the body the module must receive and the reply it gives,
// both as hex. The strings are bare pointers, so what they point to has to outlive the table.
struct CommandCase {
    const char* what;
    QbtxCall call;
    const char* body;
    const char* reply;
};

TYPED_TEST(AuthenticatorExtensionTest, EachOperationSendsItsCommandAndData) {
    // The data are static because the lambdas below capture nothing, and a lambda can use static
    // locals without a capture.
    static const Bytes self = pattern(32, 3);
    static const Bytes hash = pattern(32, 40);
    static const Bytes templ = hex("AABBCCDD");
    static const Bytes fido = hex("0102FE");
    static _COSAPI_FPRecord three = TestFixture::slot(3);
    static _COSAPI_FPRecord last = TestFixture::slot(0xFF);
    static unsigned char out[64];
    static unsigned long length = 64;
    static unsigned char flag = 7;
    // The name field has a fixed 96 bytes: "thumb" takes 5 and 91 zero bytes fill the rest.
    const std::string name = ToHex(Bytes{'t', 'h', 'u', 'm', 'b'}) + std::string(91 * 2, '0');
    const std::string selfHex = ToHex(self);
    const std::string hashHex = ToHex(hash);
    const std::string nameBody = "5503" + name;
    // Self data belong to no slot, so the 32 bytes follow the command byte directly. Template,
    // hash and name commands put a slot byte in between.
    const std::string selfBody = "50" + selfHex;
    // FF is the highest index that fits the single slot byte, so this row also covers the upper
    // edge of the range.
    const std::string hashBody = "53FF" + hashHex;
    // The flag is not sent as given: 2 goes out as 55 and 0 as FF. The reads in the table get some
    // data in their replies, because a read of the flag without data would fail.
    const CommandCase cases[] = {
        {"self data",
         [](QBTXAPI& a, void* d, auto c) { return a.setSelfData(d, c, self.data(), 32); },
         selfBody.c_str(), "00"},
        {"set template",
         [](QBTXAPI& a, void* d, auto c) { return a.setTemplate(d, c, &three, templ.data(), 4); },
         "5103AABBCCDD", "00"},
        {"get template",
         [](QBTXAPI& a, void* d, auto c) { return a.getTemplate(d, c, &three, out, &length); },
         "5203", "00 1122"},
        {"set hash",
         [](QBTXAPI& a, void* d, auto c) { return a.setHash(d, c, &last, hash.data(), 32); },
         hashBody.c_str(), "00"},
        {"get hash",
         [](QBTXAPI& a, void* d, auto c) { return a.getHash(d, c, &last, out, &length); }, "54FF",
         "00 33"},
        {"set name",
         [](QBTXAPI& a, void* d, auto c) { return a.setFingerName(d, c, &three, "thumb"); },
         nameBody.c_str(), "00"},
        {"get name",
         [](QBTXAPI& a, void* d, auto c) {
             return a.getFingerName(d, c, &three, reinterpret_cast<char*>(out), &length);
         },
         "5603", "00 414200"},
        {"fido",
         [](QBTXAPI& a, void* d, auto c) {
             return a.sendFidoCommand(d, c, fido.data(), 3, out, &length);
         },
         "5F0102FE", "00 9000"},
        {"multi on", [](QBTXAPI& a, void* d, auto c) { return a.setMultiFingerFlag(d, c, 2); },
         "A655", "00"},
        {"multi off", [](QBTXAPI& a, void* d, auto c) { return a.setMultiFingerFlag(d, c, 0); },
         "A6FF", "00"},
        {"get multi", [](QBTXAPI& a, void* d, auto c) { return a.getMultiFingerFlag(d, c, &flag); },
         "A5", "00 55"},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.what);
        this->module.bodies.clear();
        this->answer(c.reply);
        // Reads replace the length with the size they return, so each row starts again from the
        // full 64 bytes.
        length = sizeof(out);
        EXPECT_EQ(c.call(this->api, this->device(), &this->ctx), cosret::OK);
        // An operation is one exchange. A second body here would mean a repeated or split command.
        ASSERT_EQ(this->module.bodies.size(), 1u);
        EXPECT_EQ(ToHex(this->module.bodies[0]), ToHex(hex(c.body)));
    }
    this->family.expectFraming();
}

struct RefusalCase {
    const char* what;
    QbtxCall call;
    COSAPI_RET expected;
};

TYPED_TEST(AuthenticatorExtensionTest, BadArgumentsAreRefusedBeforeAnythingIsSent) {
    static const Bytes data = pattern(40);
    static _COSAPI_FPRecord three = TestFixture::slot(3);
    // 0x105 does not fit the slot byte. Cut down to a byte it would become 05, and the command
    // would quietly work on another finger.
    static _COSAPI_FPRecord beyond = TestFixture::slot(0x105);
    // A record of the data type with no bytes in it. The type alone is enough to have it refused,
    // since these commands address a slot by its index.
    static _COSAPI_FPRecord blob = [] {
        _COSAPI_FPRecord record{};
        record.type = COSAPI_FPRECORD_DATA;
        return record;
    }();
    static unsigned char out[8];
    // Shared by the rows that read, and compared with 8 at the end to show that no refusal wrote
    // to it.
    static unsigned long length = 8;
    // One character too long: 96 characters would fill the name field and leave no room for the
    // terminator.
    static const std::string longName(96, 'n');
    // Some rows break two rules at once to fix the order of the checks. Null self data with length
    // 31, or a hash for a data record with length 16, gives ARGUMENTBAD, so pointers and records
    // are looked at before the length.
    const RefusalCase cases[] = {
        {"self data null",
         [](QBTXAPI& a, void* d, auto c) { return a.setSelfData(d, c, nullptr, 32); },
         cosret::ARGUMENTBAD},
        {"self data null, wrong length",
         [](QBTXAPI& a, void* d, auto c) { return a.setSelfData(d, c, nullptr, 31); },
         cosret::ARGUMENTBAD},
        {"self data 31",
         [](QBTXAPI& a, void* d, auto c) { return a.setSelfData(d, c, data.data(), 31); },
         cosret::DATA_LEN_ERROR},
        {"self data 33",
         [](QBTXAPI& a, void* d, auto c) { return a.setSelfData(d, c, data.data(), 33); },
         cosret::DATA_LEN_ERROR},
        {"template no record",
         [](QBTXAPI& a, void* d, auto c) { return a.setTemplate(d, c, nullptr, data.data(), 4); },
         cosret::ARGUMENTBAD},
        {"template empty",
         [](QBTXAPI& a, void* d, auto c) { return a.setTemplate(d, c, &three, data.data(), 0); },
         cosret::ARGUMENTBAD},
        {"template null",
         [](QBTXAPI& a, void* d, auto c) { return a.setTemplate(d, c, &three, nullptr, 4); },
         cosret::ARGUMENTBAD},
        {"template data record",
         [](QBTXAPI& a, void* d, auto c) { return a.setTemplate(d, c, &blob, data.data(), 4); },
         cosret::ARGUMENTBAD},
        {"template beyond a byte",
         [](QBTXAPI& a, void* d, auto c) { return a.setTemplate(d, c, &beyond, data.data(), 4); },
         cosret::ARGUMENTBAD},
        {"template beyond 16 bits",
         [](QBTXAPI& a, void* d, auto c) {
             // With the command and slot bytes the body would have 65,537 bytes, more than a
             // 16-bit length can express. The buffer behind the pointer has just 40 bytes, so the
             // refusal has to come before the data are read.
             return a.setTemplate(d, c, &three, data.data(), 0xFFFF);
         },
         cosret::DATA_LEN_ERROR},
        {"get template no length",
         [](QBTXAPI& a, void* d, auto c) { return a.getTemplate(d, c, &three, out, nullptr); },
         cosret::ARGUMENTBAD},
        {"get template data record",
         [](QBTXAPI& a, void* d, auto c) { return a.getTemplate(d, c, &blob, out, &length); },
         cosret::ARGUMENTBAD},
        {"get template beyond a byte",
         [](QBTXAPI& a, void* d, auto c) { return a.getTemplate(d, c, &beyond, out, &length); },
         cosret::ARGUMENTBAD},
        {"hash no record, wrong length",
         [](QBTXAPI& a, void* d, auto c) { return a.setHash(d, c, nullptr, data.data(), 16); },
         cosret::ARGUMENTBAD},
        {"hash data record, wrong length",
         [](QBTXAPI& a, void* d, auto c) { return a.setHash(d, c, &blob, data.data(), 16); },
         cosret::ARGUMENTBAD},
        {"hash null",
         [](QBTXAPI& a, void* d, auto c) { return a.setHash(d, c, &three, nullptr, 32); },
         cosret::ARGUMENTBAD},
        {"hash 16",
         [](QBTXAPI& a, void* d, auto c) { return a.setHash(d, c, &three, data.data(), 16); },
         cosret::DATA_LEN_ERROR},
        {"hash beyond a byte",
         [](QBTXAPI& a, void* d, auto c) { return a.setHash(d, c, &beyond, data.data(), 32); },
         cosret::ARGUMENTBAD},
        {"get hash no record",
         [](QBTXAPI& a, void* d, auto c) { return a.getHash(d, c, nullptr, out, &length); },
         cosret::ARGUMENTBAD},
        {"name null",
         [](QBTXAPI& a, void* d, auto c) { return a.setFingerName(d, c, &three, nullptr); },
         cosret::ARGUMENTBAD},
        {"name data record",
         [](QBTXAPI& a, void* d, auto c) { return a.setFingerName(d, c, &blob, "x"); },
         cosret::ARGUMENTBAD},
        {"name 96",
         [](QBTXAPI& a, void* d, auto c) {
             return a.setFingerName(d, c, &three, longName.c_str());
         },
         cosret::DATA_LEN_ERROR},
        {"name beyond a byte",
         [](QBTXAPI& a, void* d, auto c) { return a.setFingerName(d, c, &beyond, "x"); },
         cosret::ARGUMENTBAD},
        {"get name no length",
         [](QBTXAPI& a, void* d, auto c) {
             return a.getFingerName(d, c, &three, reinterpret_cast<char*>(out), nullptr);
         },
         cosret::ARGUMENTBAD},
        {"fido null",
         [](QBTXAPI& a, void* d, auto c) {
             return a.sendFidoCommand(d, c, nullptr, 3, out, &length);
         },
         cosret::ARGUMENTBAD},
        {"fido empty",
         [](QBTXAPI& a, void* d, auto c) {
             return a.sendFidoCommand(d, c, data.data(), 0, out, &length);
         },
         cosret::ARGUMENTBAD},
        {"fido no length",
         [](QBTXAPI& a, void* d, auto c) {
             return a.sendFidoCommand(d, c, data.data(), 3, out, nullptr);
         },
         cosret::ARGUMENTBAD},
        {"get multi null",
         [](QBTXAPI& a, void* d, auto c) { return a.getMultiFingerFlag(d, c, nullptr); },
         cosret::ARGUMENTBAD},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(this->api, this->device(), &this->ctx), c.expected);
    }
    // Checked once after the whole table, so a single call that got through in any row would fail
    // the test.
    EXPECT_TRUE(this->family.link.calls().empty());
    EXPECT_EQ(length, 8u);
}

TYPED_TEST(AuthenticatorExtensionTest, MissingObjectsComeBeforeTheArguments) {
    // Nearly all of these calls have bad arguments too. Getting the codes for a missing parser or
    // transport shows that the objects are checked first.
    const QbtxCall calls[] = {
        [](QBTXAPI& a, void* d, auto c) { return a.setSelfData(d, c, nullptr, 0); },
        [](QBTXAPI& a, void* d, auto c) { return a.setTemplate(d, c, nullptr, nullptr, 0); },
        [](QBTXAPI& a, void* d, auto c) { return a.getTemplate(d, c, nullptr, nullptr, nullptr); },
        [](QBTXAPI& a, void* d, auto c) { return a.setHash(d, c, nullptr, nullptr, 0); },
        [](QBTXAPI& a, void* d, auto c) { return a.getHash(d, c, nullptr, nullptr, nullptr); },
        [](QBTXAPI& a, void* d, auto c) { return a.setFingerName(d, c, nullptr, nullptr); },
        [](QBTXAPI& a, void* d, auto c) {
            return a.getFingerName(d, c, nullptr, nullptr, nullptr);
        },
        [](QBTXAPI& a, void* d, auto c) {
            return a.sendFidoCommand(d, c, nullptr, 0, nullptr, nullptr);
        },
        [](QBTXAPI& a, void* d, auto c) { return a.setMultiFingerFlag(d, c, 1); },
        [](QBTXAPI& a, void* d, auto c) { return a.getMultiFingerFlag(d, c, nullptr); },
    };
    // Has no transport, while the fixture's object keeps its transport and loses its parser. The
    // two together tell the two codes apart.
    ParserlessApi<typename TypeParam::Api> detached{nullptr};
    this->api.dropParser();
    for (const QbtxCall& call : calls) {
        EXPECT_EQ(call(this->api, this->device(), &this->ctx), cosret::RECVPARSER_INVALID);
        EXPECT_EQ(call(detached, this->device(), &this->ctx), cosret::BASEAPI_INVALID);
    }
    EXPECT_TRUE(this->family.link.calls().empty());
}

TYPED_TEST(AuthenticatorExtensionTest, ReadsFollowTheSizeRule) {
    this->answer("00 0102030405");
    // A value that matches nothing in the reply. With a null buffer the call has to overwrite it
    // with the size needed, which is 5, as the status byte is not counted.
    unsigned long length = 99;
    ASSERT_EQ(this->api.getTemplate(this->device(), &this->ctx, &this->three, nullptr, &length),
              cosret::OK);
    EXPECT_EQ(length, 5u);
    Bytes out(5);
    // One byte short. The call fails and the length stays 4, so the caller does not learn the
    // needed size from this failure and has to ask with a null buffer.
    length = 4;
    EXPECT_EQ(this->api.getTemplate(this->device(), &this->ctx, &this->three, out.data(), &length),
              cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 4u);
    // Exactly the needed size is enough. The same reply serves the hash and FIDO reads, which
    // shows that they follow the same rule as the template.
    length = 5;
    ASSERT_EQ(this->api.getHash(this->device(), &this->ctx, &this->three, out.data(), &length),
              cosret::OK);
    EXPECT_EQ(out, hex("0102030405"));
    const Bytes request = hex("AA");
    length = 5;
    ASSERT_EQ(this->api.sendFidoCommand(this->device(), &this->ctx, request.data(), 1, out.data(),
                                        &length),
              cosret::OK);
    EXPECT_EQ(length, 5u);
}

TYPED_TEST(AuthenticatorExtensionTest, NamesComeBackWithTheirTerminator) {
    // The length counts the terminator, so "ABC" gives 4 whether the module sent a NUL or not, and
    // an empty name gives 1.
    struct NameCase {
        const char* reply;
        unsigned long length;
        std::string name;
    };
    // The text up to the first NUL; a reply without one is taken whole.
    const NameCase cases[] = {
        {"00 41424300 5A5A", 4, "ABC"},
        {"00 00", 1, ""},
        {"00 414243", 4, "ABC"},
        {"00", 1, ""},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.reply);
        this->answer(c.reply);
        // Starts at 0 because a query with a null buffer does not depend on the room given.
        unsigned long length = 0;
        ASSERT_EQ(
            this->api.getFingerName(this->device(), &this->ctx, &this->three, nullptr, &length),
            cosret::OK);
        EXPECT_EQ(length, c.length);
        // Filled with x, so a missing terminator would show as extra letters in the comparison
        // below.
        std::string name(8, 'x');
        length = 8;
        ASSERT_EQ(
            this->api.getFingerName(this->device(), &this->ctx, &this->three, name.data(), &length),
            cosret::OK);
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(std::string(name.c_str()), c.name);
    }
}

TYPED_TEST(AuthenticatorExtensionTest, NameFieldEdges) {
    // The longest name that fits: 95 characters and a terminator make up the 96 bytes.
    const std::string longest(95, 'n');
    ASSERT_EQ(this->api.setFingerName(this->device(), &this->ctx, &this->three, longest.c_str()),
              cosret::OK);
    // An empty string is a valid name and goes out as a field of zeros, whereas a null pointer is
    // refused.
    ASSERT_EQ(this->api.setFingerName(this->device(), &this->ctx, &this->three, ""), cosret::OK);
    ASSERT_EQ(this->module.bodies.size(), 2u);
    Bytes full = hex("5503");
    full.insert(full.end(), longest.begin(), longest.end());
    full.push_back(0);
    EXPECT_EQ(this->module.bodies[0], full);
    Bytes empty = hex("5503");
    // The command byte, the slot byte and 96 zeros, 98 bytes in all. The field keeps its full size
    // even when there is nothing to put in it.
    empty.resize(2 + 96, 0);
    EXPECT_EQ(this->module.bodies[1], empty);
}

TYPED_TEST(AuthenticatorExtensionTest, MultiFingerFlagIsOnOnlyFor55) {
    // Values other than 55 read as off, even 01. In the last case a further byte follows, and the
    // flag is still on, so the first data byte decides.
    const std::pair<const char*, unsigned char> cases[] = {
        {"00 55", 1}, {"00 FF", 0}, {"00 01", 0}, {"00 5501", 1}};
    for (const auto& [reply, expected] : cases) {
        SCOPED_TRACE(reply);
        this->answer(reply);
        // Neither 0 nor 1, so the comparison cannot pass unless the call wrote the flag.
        unsigned char flag = 9;
        ASSERT_EQ(this->api.getMultiFingerFlag(this->device(), &this->ctx, &flag), cosret::OK);
        EXPECT_EQ(flag, expected);
    }
    // Success without a data byte leaves nothing to read the flag from. The call reports that as
    // an error and the caller's 9 stays in place.
    this->answer("00");
    unsigned char flag = 9;
    EXPECT_EQ(this->api.getMultiFingerFlag(this->device(), &this->ctx, &flag),
              cosret::RECEIVE_DATA_INVALID);
    EXPECT_EQ(flag, 9);
}

TYPED_TEST(AuthenticatorExtensionTest, ModuleRefusalsAreMappedAndNothingIsHandedOut) {
    // A refusal status with two data bytes behind it. They would fit the buffer used below, so it
    // is the status and not the size that keeps them from being copied.
    this->answer("FC 0102");
    const Bytes self = pattern(32);
    EXPECT_EQ(this->api.setSelfData(this->device(), &this->ctx, self.data(), 32),
              cosret::COMMAND_INVALID);
    unsigned long length = 2;
    // A pattern that differs from the reply's data, so that even a partial copy would be noticed.
    Bytes out(2, 0xEE);
    EXPECT_EQ(this->api.getHash(this->device(), &this->ctx, &this->three, out.data(), &length),
              cosret::COMMAND_INVALID);
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(out, hex("EEEE"));
}

TYPED_TEST(AuthenticatorExtensionTest, CommandsTravelUnderTheTransportsChannelKey) {
    // Switches the transport to encrypted exchanges with the host side of the key. The fixture
    // owns the key, and the transport only keeps its address.
    this->family.transport.m_curCryptParam = &this->key.host;
    this->answer("00 AB");
    unsigned char flag = 0;
    ASSERT_EQ(this->api.setMultiFingerFlag(this->device(), &this->ctx, 1), cosret::OK);
    ASSERT_EQ(this->api.getMultiFingerFlag(this->device(), &this->ctx, &flag), cosret::OK);
    // The module sees the same plain bodies as without a key, so encryption happens below the
    // command layer and does not change what a command says.
    EXPECT_EQ(this->module.bodies, (std::vector<Bytes>{hex("A655"), hex("A5")}));
    // A module that does not hold the key cannot read them.
    for (const Bytes& frame : this->family.firmware.frames()) {
        // Looks for the first body, A6 55, in the raw bytes of the frame; a result equal to end()
        // means that it does not appear there in the clear.
        EXPECT_EQ(std::search(frame.begin(), frame.end(), this->module.bodies[0].begin(),
                              this->module.bodies[0].end()),
                  frame.end());
    }
}

}  // namespace
