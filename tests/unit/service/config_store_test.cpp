/*
 * Takes a configuration document from disk into memory, changes it, writes it back and reads it
 * again. Each fixture test starts in a temporary directory whose config.json holds kConfig,
 * already loaded, with m_config pointing at the document m_manager hands out. Log entries enter
 * through appendOpLog and stay in memory until storeConfig writes the whole document. Results are
 * then checked in the raw file, through a second manager or after a reload. Refused or failed
 * writes must leave the old file and no extra file beside it.
 */
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "deviceConfig/ConfigManager.h"
#include "unit/service/service_test_files.h"

namespace {

// The log starts empty, so each entry a test finds is one it added. The order of the keys matters
// too: operation_logs comes first here and is expected to be first after a rewrite.
const char kConfig[] = R"({"operation_logs": [], "support_cos_types": [
  {"cos_type": 25, "hw_type": "usb", "sn_binding": 1, "support_pids": [1, 2]}],
  "wbf_as_moh": 0, "uart_change_from_57600": 1, "need_check_dev_count": 1,
  "enum_retry_count": 3, "enum_retry_gap": 100, "sync_device_records": 1})";

// As long as a 32-byte serial number written with two hexadecimal digits per byte.
const std::string kSerial(64, 'A');

class ConfigStoreTest : public ::testing::Test {
  protected:
    // A fatal failure here keeps the test body from running, so the tests can use m_config without
    // checking it for null.
    void SetUp() override {
        svctest::writeText(path(), kConfig);
        ASSERT_EQ(m_manager.getCurConfig(&m_config), cosret::OK);
    }
    std::string path() const { return m_dir.file("config.json"); }

    // Must be declared before m_manager, whose initializer calls m_dir.file(); members are built
    // in declaration order and destroyed in reverse.
    svctest::TempDir m_dir;
    ConfigManager m_manager{m_dir.file("config.json")};
    // Handed out by m_manager and not freed here. The test that calls loadConfig and then looks at
    // the log fetches the pointer again rather than reusing this one.
    DevConfigAll* m_config = nullptr;
};

TEST_F(ConfigStoreTest, AppendedEntryIsWrittenWithTheWholeDocument) {
    ASSERT_EQ(m_config->appendOpLog(kSerial.c_str(), "calibrate"), cosret::OK);
    ASSERT_EQ(m_manager.storeConfig(), cosret::OK);

    const std::string written = svctest::readWhole(path());
    EXPECT_EQ(written, m_config->getJSON());
    EXPECT_NE(written.find("\n\t"), std::string::npos);  // the formatted layout
    cJSON* document = cJSON_Parse(written.c_str());
    ASSERT_NE(document, nullptr);
    // The items found from here on belong to document, so they are compared before cJSON_Delete
    // releases it.
    const cJSON* logs = cJSON_GetObjectItemCaseSensitive(document, "operation_logs");
    ASSERT_EQ(cJSON_GetArraySize(logs), 1);
    const cJSON* first = cJSON_GetArrayItem(logs, 0);
    EXPECT_STREQ(cJSON_GetObjectItemCaseSensitive(first, "device_sn")->valuestring,
                 kSerial.c_str());
    EXPECT_STREQ(cJSON_GetObjectItemCaseSensitive(first, "operation")->valuestring, "calibrate");
    // Keys the append did not touch have to survive, since the store rewrites the whole file and
    // not only the log.
    EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(document, "enum_retry_gap")->valueint, 100);
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItemCaseSensitive(document, "support_cos_types")),
              1);
    // cJSON keeps the members of an object as a list in file order, so item 0 is the first key and
    // shows that the order was kept.
    EXPECT_STREQ(cJSON_GetArrayItem(document, 0)->string, "operation_logs");
    cJSON_Delete(document);

    // A second manager has nothing but the file to go by, so this cannot pass on what m_manager
    // still holds in memory.
    ConfigManager reread(path());
    DevConfigAll* config = nullptr;
    ASSERT_EQ(reread.getCurConfig(&config), cosret::OK);
    ASSERT_EQ(config->m_op_logs.size(), 1u);
    EXPECT_TRUE(config->m_op_logs[0].isLoaded());
    EXPECT_EQ(config->m_op_logs[0].m_operation, "calibrate");
}

// appendOpLog inserts at the front: after "calibrate" and then "update_firmware", index 0 holds
// the update. Storing and loading must keep that order.
TEST_F(ConfigStoreTest, NewestEntryComesFirst) {
    ASSERT_EQ(m_config->appendOpLog(kSerial.c_str(), "calibrate"), cosret::OK);
    ASSERT_EQ(m_config->appendOpLog(kSerial.c_str(), "update_firmware"), cosret::OK);
    ASSERT_EQ(m_config->m_op_logs.size(), 2u);
    EXPECT_EQ(m_config->m_op_logs[0].m_operation, "update_firmware");
    EXPECT_EQ(m_config->m_op_logs[1].m_operation, "calibrate");
    ASSERT_EQ(m_manager.storeConfig(), cosret::OK);
    ASSERT_EQ(m_manager.loadConfig(1), cosret::OK);
    DevConfigAll* config = nullptr;
    ASSERT_EQ(m_manager.getCurConfig(&config), cosret::OK);
    ASSERT_EQ(config->m_op_logs.size(), 2u);
    EXPECT_EQ(config->m_op_logs[0].m_operation, "update_firmware");
}

TEST_F(ConfigStoreTest, ValuesThatNeedEscapingStillParse) {
    // A quote, a backslash and a line feed would each break a JSON string if written raw, so the
    // round trip only works when the writer escapes them.
    ASSERT_EQ(m_config->appendOpLog("A\"B\\C", "x\ny"), cosret::OK);
    ASSERT_EQ(m_manager.storeConfig(), cosret::OK);
    ConfigManager reread(path());
    DevConfigAll* config = nullptr;
    ASSERT_EQ(reread.getCurConfig(&config), cosret::OK);
    EXPECT_EQ(config->m_op_logs[0].m_device_sn, "A\"B\\C");
    EXPECT_EQ(config->m_op_logs[0].m_operation, "x\ny");
}

TEST_F(ConfigStoreTest, OverlongEntryIsRefused) {
    const std::string huge(3000, 'A');
    // The entry is refused whole rather than cut short, and the list stays empty. A null serial
    // number gets a different code from one that is too long.
    EXPECT_EQ(m_config->appendOpLog(huge.c_str(), "calibrate"), cosret::IN_DATA_INVALID);
    EXPECT_TRUE(m_config->m_op_logs.empty());
    EXPECT_EQ(m_config->appendOpLog(nullptr, "calibrate"), cosret::ARGUMENTBAD);
}

TEST_F(ConfigStoreTest, FailedWriteLeavesOldFile) {
    // Taken before the append, so it is the file exactly as SetUp wrote it.
    const std::string before = svctest::readWhole(path());
    ASSERT_EQ(m_config->appendOpLog(kSerial.c_str(), "download_firmware"), cosret::OK);
    {
        // kConfig alone is longer than 100 bytes, so the document cannot be written in full. The
        // block confines the limit to the store.
        svctest::FileSizeLimit full(100);
        EXPECT_EQ(m_manager.storeConfig(), cosret::UNKOWN);
    }
    EXPECT_EQ(svctest::readWhole(path()), before);
    // No partly written file may remain next to the old one.
    EXPECT_EQ(svctest::entries(m_dir.path()), std::vector<std::string>({"config.json"}));
    // The failed store does not roll back the change in memory; the entry is still in the list.
    EXPECT_EQ(m_config->m_op_logs.size(), 1u);
}

TEST_F(ConfigStoreTest, RewriteKeepsFilePermissions) {
    // Set explicitly so that the result does not depend on the umask. A rewrite that goes through
    // a new file has to carry this mode over.
    chmod(path().c_str(), 0640);
    ASSERT_EQ(m_manager.writeFile("{}"), cosret::OK);
    EXPECT_EQ(svctest::permissions(path()), 0640u);
    EXPECT_EQ(svctest::readWhole(path()), "{}");
    EXPECT_EQ(m_manager.writeFile(nullptr), cosret::ARGUMENTBAD);
}

// A text that the next start would refuse to read is not written.
TEST_F(ConfigStoreTest, TextLongerThanTheBoundIsNotWritten) {
    // Together with the next test this pins the bound as inclusive: kMaxConfigBytes bytes are
    // written, one byte more is refused.
    const std::string before = svctest::readWhole(path());
    EXPECT_EQ(m_manager.writeFile(std::string(ConfigManager::kMaxConfigBytes + 1, ' ').c_str()),
              cosret::IN_DATA_INVALID);
    EXPECT_EQ(svctest::readWhole(path()), before);
    EXPECT_EQ(svctest::entries(m_dir.path()), std::vector<std::string>({"config.json"}));
}

// A text as long as the longest file that is read is written, and read back.
TEST_F(ConfigStoreTest, TextOfTheBoundsLengthIsWrittenAndReadBack) {
    std::string text = kConfig;
    // Spaces after the closing brace are plain whitespace in JSON, so the text reaches the exact
    // length and still parses.
    text.resize(ConfigManager::kMaxConfigBytes, ' ');
    ASSERT_EQ(m_manager.writeFile(text.c_str()), cosret::OK);
    EXPECT_EQ(svctest::readWhole(path()), text);
    EXPECT_EQ(m_manager.loadConfig(1), cosret::OK);
}

TEST_F(ConfigStoreTest, LeftoversOfAKilledRewriteAreRemoved) {
    // Only the first name fits the pattern of a dot, the configuration's file name, ".tmp." and
    // six characters. The second ends in five, the third has no ".tmp." and the fourth belongs to
    // another file.
    for (const char* name : {".config.json.tmp.Ab3xYz", ".config.json.tmp.Ab3xY",
                             ".config.json.backup", ".notes.txt.tmp.Ab3xYz"}) {
        svctest::writeText(m_dir.file(name), "half");
    }
    m_manager.removeWriteLeftovers();
    EXPECT_EQ(svctest::entries(m_dir.path()),
              std::vector<std::string>({".config.json.backup", ".config.json.tmp.Ab3xY",
                                        ".notes.txt.tmp.Ab3xYz", "config.json"}));
    EXPECT_EQ(svctest::readWhole(path()), kConfig);
}

TEST(ConfigStore, NothingToStoreWithoutConfiguration) {
    svctest::TempDir dir;
    ConfigManager manager(dir.file("none.json"));
    EXPECT_EQ(manager.storeConfig(), cosret::IN_DATA_INVALID);
    EXPECT_FALSE(svctest::exists(dir.file("none.json")));
    // An object that was never filled from a document refuses entries, even with valid arguments.
    DevConfigAll unloaded;
    EXPECT_EQ(unloaded.appendOpLog("A", "calibrate"), cosret::IN_DATA_INVALID);
}

TEST(ConfigStore, TimeStringHasMilliseconds) {
    char buffer[DevConfigAll::kTimeStringSize];
    const std::string text = DevConfigAll::getTimeString(buffer);
    // regex_match has to cover the whole text, so nothing may follow the three digits.
    // Milliseconds are padded with zeros: 7 appears as 007.
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3})")))
        << text;
}

}  // namespace
