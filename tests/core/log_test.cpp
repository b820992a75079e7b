#include "core/log.hpp"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/fakes.hpp"
#include "tests/support/sandbox.hpp"

namespace wfdesk::core {
namespace {

namespace fs = std::filesystem;
using testing::FixedClock;
using testing::FixedGuids;
using testing::Lines;
using testing::Sandbox;

// A line written by the one-call form, or by a writer kept for many lines.
using LineWriter = std::function<FileResult(const Clock&, const std::string&, std::string_view)>;

std::vector<std::pair<const char*, LineWriter>> LineWriters() {
  auto kept = std::make_shared<LogWriter>();
  return {
      {"WriteLogLine", WriteLogLine},
      {"LogWriter", [kept](const Clock& clock, const std::string& log, std::string_view message) {
         return kept->Write(clock, log, message);
       }}};
}

TEST(LogLine, AppendsStampedCrLfLines) {
  for (const auto& [form, write] : LineWriters()) {
    SCOPED_TRACE(form);
    Sandbox box;
    FixedClock clock;
    const std::string log = box.Path("run.log");
    ASSERT_TRUE(write(clock, log, "abc"));
    clock.time = {2026, 12, 31, 23, 59, 58};
    ASSERT_TRUE(write(clock, log, ""));
    // A name with a line break cannot forge a second line.
    ASSERT_TRUE(
        write(clock, log, std::string("a\r\n2026-01-01 00:00:00  OK\t\x01\x7f\xc3\xa4\0", 32)));
    EXPECT_EQ(box.Read("run.log"),
              "2026-03-07 09:05:04  abc\r\n"
              "2026-12-31 23:59:58  \r\n"
              "2026-12-31 23:59:58  a\\r\\n2026-01-01 00:00:00  OK\\t\\x01\\x7F\xc3\xa4\\x00\r\n");
    // An unwritable log is reported, not fatal, and a later line finds it
    // writable again.
    EXPECT_FALSE(write(clock, box.Path("missing/run.log"), "x"));
    EXPECT_FALSE(write(clock, "", "x"));
    box.MakeFolder("missing");
    ASSERT_TRUE(write(clock, box.Path("missing/run.log"), "y"));
    ASSERT_TRUE(write(clock, log, "z"));
    EXPECT_EQ(box.Read("missing/run.log"), "2026-12-31 23:59:58  y\r\n");
    EXPECT_EQ(Lines(box.Read("run.log")).back(), "2026-12-31 23:59:58  z");
  }
}

TEST(LogLine, AReadOnlyLogIsRefusedUntilItIsWritableAgain) {
  for (const bool held_before : {false, true}) {
    SCOPED_TRACE(held_before ? "made read-only while held" : "read-only from the start");
    Sandbox box;
    FixedClock clock;
    LogWriter writer;
    const std::string log = box.Write("run.log", "");
    if (held_before) {
      ASSERT_TRUE(writer.Write(clock, log, "before"));
    }
    const std::string content = box.Read("run.log");
    fs::permissions(log, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const FileResult refused = writer.Write(clock, log, "refused");
    EXPECT_FALSE(refused);
    EXPECT_NE(refused.error.find("read-only"), std::string::npos) << refused.error;
    EXPECT_FALSE(WriteLogLine(clock, log, "refused too"));
    fs::permissions(log, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(box.Read("run.log"), content);
    ASSERT_TRUE(writer.Write(clock, log, "after"));
    EXPECT_EQ(box.Read("run.log"), content + "2026-03-07 09:05:04  after\r\n");
  }
}

TEST(LogWriter, ALogTakenAwayBetweenTwoLinesIsMadeAnew) {
  struct Case {
    const char* what;
    void (*take_away)(const Sandbox&);
    const char* at_path;  // what the path holds then
    const char* moved;    // what run.log.1 holds then
  };
  const Case cases[] = {
      {"rotated",
       [](const Sandbox& box) { fs::rename(box.Path("run.log"), box.Path("run.log.1")); }, "",
       "2026-03-07 09:05:04  first\r\n"},
  // Wine keeps a deleted file under its name until its last handle closes,
  // and Windows replaces no file that is held open.
#ifndef _WIN32
      {"deleted", [](const Sandbox& box) { fs::remove(box.Path("run.log")); }, "", nullptr},
      {"replaced",
       [](const Sandbox& box) {
         box.Write("new.log", "new\r\n");
         fs::rename(box.Path("new.log"), box.Path("run.log"));
       },
       "new\r\n", nullptr},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox box;
    FixedClock clock;
    LogWriter writer;
    const std::string log = box.Path("run.log");
    ASSERT_TRUE(writer.Write(clock, log, "first"));
    c.take_away(box);
    ASSERT_TRUE(writer.Write(clock, log, "second"));
    ASSERT_TRUE(writer.Write(clock, log, "third"));
    EXPECT_EQ(box.Read("run.log"), std::string(c.at_path) +
                                       "2026-03-07 09:05:04  second\r\n"
                                       "2026-03-07 09:05:04  third\r\n");
    EXPECT_EQ(box.Exists("run.log.1"), c.moved != nullptr);
    if (c.moved) {
      EXPECT_EQ(box.Read("run.log.1"), c.moved);
    }
  }
}

TEST(LogWriter, TwoWritersOfOneLogInterleaveWholeLinesOnly) {
#ifdef _WIN32
  // Windows appends to the end in one step; Wine seeks there first, so two
  // of its writers may overwrite each other.
  GTEST_SKIP() << "Wine appends in two steps";
#endif
  Sandbox box;
  const std::string log = box.Path("run.log");
  constexpr int kLines = 200;
  // Lines long enough that a write in parts would show, each naming its
  // writer and number.
  const auto message = [](char writer, int number) {
    return std::string(1, writer) + std::to_string(number) + " " +
           std::string(static_cast<std::size_t>(1 + number * 97 % 20000), writer);
  };
  const auto write_all = [&](char writer) {
    FixedClock clock;
    LogWriter kept;
    for (int i = 0; i < kLines; ++i) ASSERT_TRUE(kept.Write(clock, log, message(writer, i)));
  };
  std::thread a(write_all, 'a');
  std::thread b(write_all, 'b');
  a.join();
  b.join();
  std::map<char, int> next{{'a', 0}, {'b', 0}};
  const std::vector<std::string> lines = Lines(box.Read("run.log"));
  ASSERT_EQ(lines.size(), 2u * kLines);
  for (const std::string& line : lines) {
    ASSERT_GT(line.size(), 21u);
    const char writer = line[21];
    ASSERT_TRUE(next.count(writer)) << line.substr(0, 40);
    // Not EXPECT_EQ: a broken line would fill the screen.
    EXPECT_TRUE(line == "2026-03-07 09:05:04  " + message(writer, next[writer]++))
        << line.substr(0, 40) << "... (" << line.size() << " bytes)";
  }
  EXPECT_EQ(next['a'], kLines);
  EXPECT_EQ(next['b'], kLines);
}

#ifndef _WIN32
// Past its size limit a file takes only part of a write, as a full disk
// does.
TEST(LogWriter, ALineTheFileTakesOnlyInPartIsTakenBack) {
  Sandbox box;
  FixedClock clock;
  LogWriter writer;
  const std::string log = box.Path("run.log");
  ASSERT_TRUE(writer.Write(clock, log, "first"));
  const std::string before = box.Read("run.log");
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit limited = saved;
  limited.rlim_cur = before.size() + 10;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  const FileResult cut = writer.Write(clock, log, std::string(100, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::sigaction(SIGXFSZ, &previous, nullptr);
  EXPECT_FALSE(cut);
  EXPECT_EQ(box.Read("run.log"), before);
  ASSERT_TRUE(writer.Write(clock, log, "second"));
  EXPECT_EQ(box.Read("run.log"), before + "2026-03-07 09:05:04  second\r\n");
}
#endif

TEST(LogLine, ControlCharactersAreEscapedWhereverTheyStand) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"plain text \xc3\xa4", "plain text \xc3\xa4"},
      {"\x1b[0m", "\\x1B[0m"},
      {"end\r", "end\\r"},
      {std::string("\t\0\n", 3), "\\t\\x00\\n"},
      {"a\x7f\x1f"
       "b",
       "a\\x7F\\x1Fb"},
  };
  for (const auto& [text, escaped] : cases) EXPECT_EQ(EscapeControlCharacters(text), escaped);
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
      // Every address of a message, and a proxy without a scheme among its words.
      {"to http://user:p@ss@host/ws failed", "to http://user:********@host/ws failed"},
      {"https://token@h:1 and 'ftp://a:b@c'", "https://********@h:1 and 'ftp://a:********@c'"},
      {"http://h/path@x?u:p@y", "http://h/path@x?u:p@y"},
      {"proxy: a:b@c:3128", "proxy: a:********@c:3128"},
  };
  for (const auto& [address, shown] : cases) EXPECT_EQ(MaskAddressPassword(address), shown);
}

TEST(LogLine, SystemClockGivesAPlausibleStamp) {
  const std::string stamp = FormatTimestamp(SystemClock().Now());
  EXPECT_TRUE(
      std::regex_match(stamp, std::regex(R"(20\d\d-[01]\d-[0-3]\d [0-2]\d:[0-5]\d:[0-6]\d)")))
      << stamp;
}

TEST(RunId, UsesStoredByteOrderInUpperCaseAndSystemIdsAreWellFormedAndFresh) {
  FixedGuids guids;
  EXPECT_EQ(CreateGUID(guids), "00112233-4455-6677-8899-AABBCCDDEEFF");
  EXPECT_EQ(FormatRunId({5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0A}),
            "05000000-0000-0000-0000-00000000000A");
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
