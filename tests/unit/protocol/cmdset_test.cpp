/*
 * Tests the command set objects that hold a request before it is sent and the reply afterwards. A
 * compose call checks and stores the request fields, and the sets that serialize turn them into
 * bytes, with the layout depending on which compose overload ran last. For replies, resetInData
 * provides a buffer and storeInData fills it, with one length field serving first as capacity and
 * then as size. Names and kinds are checked in both directions, because a set's kind follows from
 * the name it was built with.
 */
#include <gtest/gtest.h>

#include <memory>

#include "COSAPI/protocol/CmdSet_BinStream.h"
#include "COSAPI/protocol/CmdSet_KXDBinCmd.h"
#include "COSAPI/protocol/CmdSet_KXDTextCmd.h"
#include "COSAPI/protocol/CmdSet_LockModule.h"
#include "COSAPI/protocol/CmdSet_LockModuleBin.h"
#include "COSAPI/protocol/CmdSet_Merrow.h"
#include "COSAPI/protocol/CmdSet_PureBinStream.h"
#include "COSAPI/protocol/CmdSet_Reader.h"
#include "COSAPI/protocol/CmdSet_SModule.h"
#include "COSAPI/protocol/CmdSet_SModuleBin.h"
#include "COSAPI/protocol/CmdSet_Simplest.h"
#include "COSAPI/protocol/CmdSet_UKey.h"
#include "COSAPI/protocol/CmdSet_UKeyBin.h"
#include "COSAPI/protocol/CmdSet_UKeyEx.h"
#include "COSAPI/protocol/CmdSet_UKeyEx2.h"
#include "COSAPI/protocol/CmdSet_UKeyEx_LittleEndian.h"
#include "COSAPI/protocol/CmdSet_UartUKeyEx.h"
#include "COSAPI/protocol/CmdSet_WQZ.h"
#include "tests/unit/crypto/crypto_test_util.h"

using crypto_test::Bytes;
using crypto_test::ToHex;

namespace {

TEST(CmdSet, EveryClassCarriesItsName) {
    struct Case {
        std::unique_ptr<CmdSet> set;
        const char* name;
    };
    Case cases[] = {
        {std::make_unique<CmdSet_Merrow>(), "CMDSET_MERROW"},
        {std::make_unique<CmdSet_BinStream>(), "CMDSET_BINSTREAM"},
        {std::make_unique<CmdSet_LockModule>(), "CMDSET_LOCKMODULE"},
        {std::make_unique<CmdSet_LockModuleBin>(), "CMDSET_LOCKMODULEBIN"},
        {std::make_unique<CmdSet_PureBinStream>(), "CMDSET_PUREBINSTREAM"},
        {std::make_unique<CmdSet_Reader>(), "CMDSET_READER"},
        {std::make_unique<CmdSet_SModule>(), "CMDSET_SMODULE"},
        {std::make_unique<CmdSet_SModuleBin>(), "CMDSET_SMODULEBIN"},
        {std::make_unique<CmdSet_Simplest>(), "CMDSET_SIMPLEST"},
        {std::make_unique<CmdSet_WQZ>(), "CMDSET_WQZ"},
        {std::make_unique<CmdSet_KXDBinCmd>(), "CMDSET_KXDBINCMD"},
        {std::make_unique<CmdSet_KXDTextCmd>(), "CMDSET_KXDTEXTCMD"},
        {std::make_unique<CmdSet_UKey>(), "CMDSET_UKEY"},
        {std::make_unique<CmdSet_UKeyBin>(), "CMDSET_UKEYBIN"},
        {std::make_unique<CmdSet_UKeyEx>(), "CMDSET_UKEYEX"},
        {std::make_unique<CmdSet_UKeyEx2>(), "CMDSET_UKEYEX2"},
        {std::make_unique<CmdSet_UKeyEx_LittleEndian>(), "CMDSET_UKEYEX_LITTLEENDIAN"},
        {std::make_unique<CmdSet_UartUKeyEx>(), "CMDSET_UARTUKEYEX"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.set->getName(), c.name);
        // No reply buffer exists until resetInData is called, so a new set starts in the size-only
        // state that storeInData recognises.
        EXPECT_EQ(c.set->m_inData, nullptr);
    }
}

// A set named from outside the library's classes.
class NamedSet : public CmdSet {
  public:
    explicit NamedSet(const char* name) : CmdSet(name) {}
};

// The lookup must match the full name exactly: a change of case, a trailing space or an extra
// underscore gives Unknown.
TEST(CmdSet, NamesAndKindsRoundTrip) {
    const struct {
        CmdSetKind kind;
        const char* name;
    } cases[] = {
        {CmdSetKind::Merrow, "CMDSET_MERROW"},
        {CmdSetKind::BinStream, "CMDSET_BINSTREAM"},
        {CmdSetKind::LockModule, "CMDSET_LOCKMODULE"},
        {CmdSetKind::LockModuleBin, "CMDSET_LOCKMODULEBIN"},
        {CmdSetKind::PureBinStream, "CMDSET_PUREBINSTREAM"},
        {CmdSetKind::Reader, "CMDSET_READER"},
        {CmdSetKind::SModule, "CMDSET_SMODULE"},
        {CmdSetKind::SModuleBin, "CMDSET_SMODULEBIN"},
        {CmdSetKind::Simplest, "CMDSET_SIMPLEST"},
        {CmdSetKind::WQZ, "CMDSET_WQZ"},
        {CmdSetKind::KXDBinCmd, "CMDSET_KXDBINCMD"},
        {CmdSetKind::KXDTextCmd, "CMDSET_KXDTEXTCMD"},
        {CmdSetKind::UKey, "CMDSET_UKEY"},
        {CmdSetKind::UKeyBin, "CMDSET_UKEYBIN"},
        {CmdSetKind::UKeyEx, "CMDSET_UKEYEX"},
        {CmdSetKind::UKeyEx2, "CMDSET_UKEYEX2"},
        {CmdSetKind::UKeyEx_LittleEndian, "CMDSET_UKEYEX_LITTLEENDIAN"},
        {CmdSetKind::UartUKeyEx, "CMDSET_UARTUKEYEX"},
        // Near misses of the names, and the empty name of the unknown kind.
        {CmdSetKind::Unknown, ""},
        {CmdSetKind::Unknown, "CMDSET_NOT_A_SET"},
        {CmdSetKind::Unknown, "cmdset_ukey"},
        {CmdSetKind::Unknown, "CMDSET_UKEY "},
        {CmdSetKind::Unknown, "CMDSET_UKEYEX_"},
        {CmdSetKind::Unknown, "CMDSET_NOT_SUPPORT"},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message, since the checks below are shared by the whole
        // table.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cmdSetKindOf(c.name), c.kind);
        EXPECT_EQ(NamedSet(c.name).getKind(), c.kind);
        // Several names lead to Unknown, so that kind has no single name to return to. Its reverse
        // lookup is checked once after the loop.
        if (c.kind != CmdSetKind::Unknown) {
            EXPECT_STREQ(cmdSetNameOf(c.kind), c.name);
        }
    }
    EXPECT_STREQ(cmdSetNameOf(CmdSetKind::Unknown), "");
    EXPECT_EQ(CmdSet_UKeyEx_LittleEndian().getKind(), CmdSetKind::UKeyEx_LittleEndian);
}

TEST(CmdSet, ResetInDataKeepsOneBuffer) {
    CmdSet_SModule set;
    ASSERT_EQ(set.resetInData(), cosret::OK);
    const unsigned char* first = set.m_inData.get();
    ASSERT_NE(first, nullptr);
    // Imitates a reply that shortened the length. The next reset must restore the full capacity of
    // 102400 without allocating a new buffer.
    set.m_inDataLen = 3;
    ASSERT_EQ(set.resetInData(), cosret::OK);
    EXPECT_EQ(set.m_inData.get(), first);
    EXPECT_EQ(set.m_inDataLen, 102400u);
}

TEST(CmdSet, StoreInDataFollowsTheReplyBufferRule) {
    const unsigned char data[4] = {1, 2, 3, 4};
    // With no buffer, storeInData records the length and succeeds without storing the bytes.
    CmdSet_BinStream sizeOnly;
    EXPECT_EQ(sizeOnly.storeInData(data, 4), cosret::OK);
    EXPECT_EQ(sizeOnly.m_inDataLen, 4u);

    CmdSet_BinStream reply;
    reply.resetInData();
    // Before the call m_inDataLen is the capacity, so 3 refuses four bytes and 4 accepts them.
    // Afterwards it holds the stored size.
    reply.m_inDataLen = 3;
    EXPECT_EQ(reply.storeInData(data, 4), cosret::BUFFER_TOO_SMALL);
    reply.m_inDataLen = 4;
    ASSERT_EQ(reply.storeInData(data, 4), cosret::OK);
    EXPECT_EQ(ToHex(reply.m_inData.get(), reply.m_inDataLen), "01020304");
}

TEST(CmdSet, SModuleCompose) {
    CmdSet_SModule set;
    EXPECT_EQ(set.m_cmd, 0);
    EXPECT_EQ(set.m_data, nullptr);
    EXPECT_EQ(set.m_status, 0);
    unsigned char buf[4] = {};
    EXPECT_EQ(set.compose(0x31, nullptr, 0), cosret::OK);
    EXPECT_EQ(set.m_cmd, 0x31);
    // Pointer and length must agree: a null pointer with length 4 and a real pointer with length 0
    // are both refused.
    EXPECT_EQ(set.compose(0x31, nullptr, 4), cosret::ARGUMENTBAD);
    EXPECT_EQ(set.compose(0x31, buf, 0), cosret::ARGUMENTBAD);
    EXPECT_EQ(set.compose(0x32, buf, 4), cosret::OK);
    // The set keeps the caller's pointer and makes no copy, so the buffer must stay alive and
    // unchanged while the set is in use.
    EXPECT_EQ(set.m_data, buf);
    EXPECT_EQ(set.m_dataLen, 4u);
}

TEST(CmdSet, PairedComposeOfMerrowAndReader) {
    unsigned char buf[2] = {};
    CmdSet_Merrow merrow;
    // Follows the same pairing rule as CmdSet_SModule: data without a length is refused.
    EXPECT_EQ(merrow.compose(0x81, buf, 0), cosret::ARGUMENTBAD);
    EXPECT_EQ(merrow.compose(0x81, buf, 2), cosret::OK);
    CmdSet_Reader reader;
    EXPECT_EQ(reader.compose(1, 2, 3, nullptr, 2), cosret::ARGUMENTBAD);
    EXPECT_EQ(reader.compose(1, 2, 3, nullptr, 0), cosret::OK);
    // The third header byte is the third argument, which shows the order in which they are stored.
    EXPECT_EQ(reader.m_header[2], 3);
}

TEST(CmdSet, StreamComposeAcceptsEmptyButNotMissingData) {
    unsigned char buf[3] = {};
    CmdSet_BinStream bin;
    CmdSet_PureBinStream pure;
    CmdSet_LockModuleBin lockBin;
    CmdSet_SModuleBin moduleBin;
    CmdSet_KXDBinCmd kxdBin;
    CmdSet_KXDTextCmd kxdText;
    // Null data is acceptable only together with length 0; the same null with length 3 is refused
    // by the sets below.
    EXPECT_EQ(bin.compose(nullptr, 0), cosret::OK);
    EXPECT_EQ(bin.compose(nullptr, 3), cosret::ARGUMENTBAD);
    EXPECT_EQ(pure.compose(nullptr, 3), cosret::ARGUMENTBAD);
    EXPECT_EQ(lockBin.compose(nullptr, 3), cosret::ARGUMENTBAD);
    EXPECT_EQ(moduleBin.compose(nullptr, 3), cosret::ARGUMENTBAD);
    EXPECT_EQ(kxdBin.compose(nullptr, 3), cosret::ARGUMENTBAD);
    EXPECT_EQ(kxdText.compose(buf, 3), cosret::OK);
    EXPECT_EQ(kxdText.m_dataLen, 3u);
}

TEST(CmdSet, WqzTestsOnlyTheSecondPart) {
    unsigned char buf[2] = {};
    CmdSet_WQZ set;
    // The first part is accepted with a null pointer and length 5, while the second part is
    // refused for a null pointer with length 1.
    EXPECT_EQ(set.compose(0x10, nullptr, 5, buf, 2), cosret::OK);
    EXPECT_EQ(set.compose(0x10, buf, 2, nullptr, 1), cosret::ARGUMENTBAD);
}

TEST(CmdSet, SimplestForms) {
    unsigned char buf[2] = {};
    CmdSet_Simplest set;
    // m_form records which overload ran last: 0 before any compose, 1 for data, 2 for a length
    // alone and 3 for the bare command.
    EXPECT_EQ(set.m_form, 0);
    EXPECT_EQ(set.compose(0x05, buf, 2), cosret::OK);
    EXPECT_EQ(set.m_form, 1);
    EXPECT_EQ(set.compose(0x05, nullptr, 2), cosret::ARGUMENTBAD);
    EXPECT_EQ(set.compose(0x06, 64ul), cosret::OK);
    EXPECT_EQ(set.m_form, 2);
    EXPECT_EQ(set.m_length, 64u);
    EXPECT_EQ(set.compose(0x07), cosret::OK);
    EXPECT_EQ(set.m_form, 3);
}

TEST(CmdSet, LockModuleComposePackageCopiesData) {
    // The last byte differs from the others, so the check on m_address[3] shows that the address
    // is taken through to its end.
    const unsigned char address[4] = {0xFF, 0xFF, 0xFF, 0xFE};
    unsigned char data[2] = {0xAA, 0xBB};
    CmdSet_LockModule set;
    EXPECT_EQ(set.compose_package(PACKAGE_COMMAND, nullptr, 1, data, 2), cosret::ARGUMENTBAD);
    ASSERT_EQ(set.compose_package(PACKAGE_ACK, address, 0x07, data, 2), cosret::OK);
    // Changing the source after compose proves the copy: m_data still reads aabb. This differs
    // from CmdSet_SModule, which keeps the pointer.
    data[0] = 0;
    EXPECT_EQ(set.m_type, PACKAGE_ACK);
    EXPECT_EQ(set.m_address[3], 0xFE);
    EXPECT_EQ(set.m_code, 0x07);
    EXPECT_EQ(ToHex(set.m_data), "aabb");
    // Composing again without data must also drop the bytes left by the previous package.
    ASSERT_EQ(set.compose_package(PACKAGE_DATA, address, 0, nullptr, 0), cosret::OK);
    EXPECT_TRUE(set.m_data.empty());
}

// Asks for the size, is refused one byte short with the length kept, then
// serialises into exactly that size.
template <class Set>
std::string SerializeBySizeQuery(const Set& set) {
    // A null output pointer turns the call into a size query that writes the needed size to len.
    unsigned long len = 0;
    EXPECT_EQ(set.serialize(nullptr, &len), cosret::OK);
    Bytes out(len);
    // The serialized form must have at least one byte, as len - 1 would wrap around for an empty
    // one. The checks here are EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    unsigned long shorter = len - 1;
    EXPECT_EQ(set.serialize(out.data(), &shorter), cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(shorter, len - 1);
    EXPECT_EQ(set.serialize(out.data(), &len), cosret::OK);
    return ToHex(out.data(), len);
}

TEST(CmdSet, UKeyBinCopiesAndSerializes) {
    unsigned char data[3] = {1, 2, 3};
    CmdSet_UKeyBin set;
    EXPECT_EQ(set.compose(nullptr, 1), cosret::ARGUMENTBAD);
    ASSERT_EQ(set.compose(data, 3), cosret::OK);
    // The set has its own copy, so the output still begins with 01.
    data[0] = 9;
    EXPECT_EQ(SerializeBySizeQuery(set), "010203");
}

// Expected hex for the four APDU shapes: header only, header with expected reply length, header
// with data, and header with both.
struct ApduExpectation {
    std::string case1, case2, case3, case4;
};

template <class Set>
void ExpectApdus(const ApduExpectation& expected) {
    const unsigned char data[3] = {0xD1, 0xD2, 0xD3};
    // One object goes through the four shapes in turn, so each compose must fully replace the
    // fields and the case of the one before.
    Set set;
    set.compose(0x80, 0x10, 0x00, 0x00);
    EXPECT_EQ(SerializeBySizeQuery(set), expected.case1);
    // 0x100 is chosen because it does not fit in one byte, which makes the short and extended
    // length layouts differ visibly.
    set.compose(0x80, 0x10, 0x00, 0x00, 0x100ul);
    EXPECT_EQ(SerializeBySizeQuery(set), expected.case2);
    set.compose(0x80, 0x10, 0x00, 0x00, data, 3ul);
    EXPECT_EQ(SerializeBySizeQuery(set), expected.case3);
    set.compose(0x80, 0x10, 0x00, 0x00, data, 3ul, 0x100ul);
    EXPECT_EQ(SerializeBySizeQuery(set), expected.case4);
    EXPECT_EQ(set.m_case, 4u);
}

TEST(CmdSetApdu, Layouts) {
    // Lengths take one byte here, so an expected length of 0x100 is written as 00.
    ExpectApdus<CmdSet_UKey>({"80100000", "8010000000", "8010000003d1d2d3", "8010000003d1d2d300"});
    // A zero byte comes before the first length, and lengths take two bytes with the high byte
    // first: 0x100 becomes 00 01 00. With data present, the expected length at the end has no
    // extra zero, giving 01 00.
    const ApduExpectation extended = {"80100000", "80100000000100", "80100000000003d1d2d3",
                                      "80100000000003d1d2d30100"};
    ExpectApdus<CmdSet_UKeyEx>(extended);
    ExpectApdus<CmdSet_UartUKeyEx>(extended);
    // Two-byte lengths without the leading zero byte, so three data bytes are announced as 00 03.
    ExpectApdus<CmdSet_UKeyEx2>(
        {"80100000", "801000000100", "801000000003d1d2d3", "801000000003d1d2d30100"});
    // Keeps the leading zero byte but writes the low byte first: 3 becomes 03 00 and 0x100 becomes
    // 00 01.
    ExpectApdus<CmdSet_UKeyEx_LittleEndian>(
        {"80100000", "80100000000001", "80100000000300d1d2d3", "80100000000300d1d2d30001"});
}

TEST(CmdSetApdu, NullDataContributesZeros) {
    CmdSet_UKeyEx set;
    set.compose(0x00, 0xA4, 0x04, 0x00, nullptr, 2ul);
    // The length 2 is kept and two zero bytes stand where the data would be, after the header
    // 00a40400 and the length 000002.
    EXPECT_EQ(SerializeBySizeQuery(set), "00a404000000020000");
}

TEST(CmdSetApdu, SerializeRules) {
    CmdSet_UKeyEx fresh;
    unsigned long len = 0;
    // Without a compose call no case has been chosen, so even the size query fails.
    EXPECT_EQ(fresh.serialize(nullptr, &len), cosret::CMD_TYPE_INVALID);
    CmdSet_UKey set;
    set.compose(0x00, 0x84, 0x00, 0x00, 8ul);
    // The length pointer is required even though the output pointer may be null.
    EXPECT_EQ(set.serialize(nullptr, nullptr), cosret::ARGUMENTBAD);
    EXPECT_EQ(SerializeBySizeQuery(set), "0084000008");
}

}  // namespace
