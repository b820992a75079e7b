#include "core/log.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "tests/support/fakes.hpp"
#include "tests/support/sandbox.hpp"

namespace wfdesk::core {
namespace {

using testing::FixedClock;
using testing::FixedGuids;
using testing::Sandbox;

TEST(LogLine, AppendsStampedCrLfLines) {
  Sandbox box;
  FixedClock clock;
  const std::string log = box.Path("run.log");
  ASSERT_TRUE(WriteLogLine(clock, log, "abc"));
  clock.time = {2026, 12, 31, 23, 59, 58};
  ASSERT_TRUE(WriteLogLine(clock, log, ""));
  // A name with a line break cannot forge a second line.
  ASSERT_TRUE(WriteLogLine(clock, log,
                           std::string("a\r\n2026-01-01 00:00:00  OK\t\x01\x7f\xc3\xa4\0", 32)));
  EXPECT_EQ(box.Read("run.log"),
            "2026-03-07 09:05:04  abc\r\n"
            "2026-12-31 23:59:58  \r\n"
            "2026-12-31 23:59:58  a\\r\\n2026-01-01 00:00:00  OK\\t\\x01\\x7F\xc3\xa4\\x00\r\n");
  // An unwritable log is reported, not fatal.
  EXPECT_FALSE(WriteLogLine(clock, box.Path("missing/run.log"), "x"));
  EXPECT_FALSE(WriteLogLine(clock, "", "x"));
}

TEST(LogLine, PasswordsInAddressesAreMasked) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://user:secret@portal.example/ebi?a=b@c",
       "https://user:********@portal.example/ebi?a=b@c"},
      {"http://u:p:q@host:8080", "http://u:********@host:8080"},
      {"user:pw@proxy:3128", "user:********@proxy:3128"},
      {"https://token@host/", "https://********@host/"},
      {"https://portal.example:8443/path@x", "https://portal.example:8443/path@x"},
      {"", ""},
  };
  for (const auto& [address, shown] : cases) EXPECT_EQ(MaskAddressPassword(address), shown);
}

TEST(LogLine, SystemClockGivesAPlausibleStamp) {
  const std::string stamp = FormatTimestamp(SystemClock().Now());
  EXPECT_TRUE(
      std::regex_match(stamp, std::regex(R"(20\d\d-[01]\d-[0-3]\d [0-2]\d:[0-5]\d:[0-6]\d)")))
      << stamp;
}

TEST(RunId, UsesStoredByteOrderInUpperCase) {
  FixedGuids guids;
  EXPECT_EQ(CreateGUID(guids), "00112233-4455-6677-8899-AABBCCDDEEFF");
  EXPECT_EQ(FormatRunId({5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0A}),
            "05000000-0000-0000-0000-00000000000A");
}

TEST(RunId, SystemIdsAreWellFormedAndFresh) {
  SystemGuidSource source;
  std::set<std::string> seen;
  const std::regex form(
      "[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{2}4[0-9A-F]-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
  for (int i = 0; i < 100; ++i) {
    const std::string id = CreateGUID(source);
    EXPECT_TRUE(std::regex_match(id, form)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
}  // namespace wfdesk::core
