// Starting and stopping a real engine process (the stand-in engine) and capturing its error
// output, in process.

#include <gtest/gtest.h>

#include <atomic>

#include "hub/command_line.h"
#include "hub/engine_control.h"
#include "hub/platform.h"
#include "hub/sha256.h"
#include "test_support.h"

namespace brisolan {
namespace {

namespace fs = std::filesystem;

std::string exe_suffix() {
#ifdef _WIN32
  return ".exe";
#else
  return "";
#endif
}

// The stand-in engine copied into a fresh folder under the engine's own name.
class EngineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path source = platform::executable_dir() / ("brisolan_fake_engine" + exe_suffix());
    ASSERT_TRUE(fs::exists(source)) << source;
    enginePath_ = dir_.path() / platform::engine_file_name();
    fs::copy_file(source, enginePath_);
    records_ = dir_.path() / "records";
    fs::create_directories(records_);
    test::set_env("FAKE_ENGINE_DIR", records_.string());
    test::unset_env("FAKE_ENGINE_STDERR");
    test::unset_env("FAKE_ENGINE_EXIT");
    logs_ = std::make_shared<LogBuffer>();
    engine_ = std::make_unique<EngineControl>(sha256_file(enginePath_.string()), enginePath_, logs_);
  }
  // stop_core ends the engine that EngineControl holds. The record sweep also kills engines it
  // does not hold, such as those ArgumentTest spawns directly.
  void TearDown() override {
    if (engine_) engine_->stop_core();
    for (const auto& r : test::engine_records(records_)) test::kill_process(r.pid);
    test::unset_env("FAKE_ENGINE_DIR");
  }
  // Waits for at least n records, then returns all of them, which may be more than n.
  std::vector<test::EngineRecord> wait_records(std::size_t n) {
    EXPECT_TRUE(test::wait_until([&] { return test::engine_records(records_).size() >= n; }));
    return test::engine_records(records_);
  }
  std::string path() const { return enginePath_.string(); }

  test::TempDir dir_;
  fs::path enginePath_;
  fs::path records_;
  std::shared_ptr<LogBuffer> logs_;
  std::unique_ptr<EngineControl> engine_;
};

// The process layer below the argument policy: the quoted command line (Windows) or the
// argument vector (POSIX) gives the engine back exactly the one argument.
class ArgumentTest : public EngineFixture, public ::testing::WithParamInterface<std::string> {};

// Calls open_engine_file, build_command_line and spawn_engine directly, skipping start_core's port
// check, so arguments that start_core would refuse still reach the engine. The record's pid must
// match the spawned process.
TEST_P(ArgumentTest, EngineSeesItsOneArgument) {
  const auto file = platform::open_engine_file(path());
  ASSERT_TRUE(file);
  const auto commandLine = build_command_line(path(), GetParam());
  ASSERT_TRUE(commandLine);
  auto spawned = platform::spawn_engine(*file, path(), *commandLine, GetParam());
  ASSERT_TRUE(spawned.process) << spawned.error;
  const auto records = wait_records(1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].args, std::vector<std::string>{GetParam()});
  EXPECT_EQ(records[0].pid, spawned.process->pid());
  spawned.process->terminate_and_wait();
  EXPECT_FALSE(test::process_alive(records[0].pid));
}

// Covers a plain port, a space, the empty string, an embedded quote, a trailing backslash, a
// backslash before a quote, a tab and non-ASCII bytes: the cases where quoting an argument can go
// wrong.
INSTANTIATE_TEST_SUITE_P(Table, ArgumentTest,
                         ::testing::Values("7890", "a b", "", "a\"b", "a b\\", "x\\\"y z", "tab\there",
                                           "\xC3\xA9t\xC3\xA9"));

struct PortCase {
  std::string arg;
  bool port;
};

class PortArgumentTest : public ::testing::TestWithParam<PortCase> {};

TEST_P(PortArgumentTest, OnlyADecimalPortIsPassedOn) {
  EXPECT_EQ(is_port_argument(GetParam().arg), GetParam().port);
}

// Accepted: decimal 1 to 65535 with no leading zero. Refused: 0, anything above 65535, signs,
// surrounding spaces, hex, the empty string, and "1" followed by a NUL byte, which a C-string
// check would read as plain "1".
INSTANTIATE_TEST_SUITE_P(Table, PortArgumentTest,
                         ::testing::Values(PortCase{"1", true}, PortCase{"7890", true},
                                           PortCase{"65535", true}, PortCase{"0", false},
                                           PortCase{"65536", false}, PortCase{"99999", false},
                                           PortCase{"123456", false}, PortCase{"", false},
                                           PortCase{"01", false}, PortCase{"+1", false},
                                           PortCase{"-1", false}, PortCase{" 1", false},
                                           PortCase{"1 ", false}, PortCase{"a b", false},
                                           PortCase{"0x10", false}, PortCase{std::string("1\0", 2), false}));

// Each refused argument returns argument_refusal for that same argument. The pause lets any
// wrongly started engine record itself before the checks that none ran and nothing was logged.
TEST_F(EngineFixture, StartPassesThePortAndRefusesAnyOtherArgument) {
  for (const std::string& arg :
       std::vector<std::string>{"a b", "", "--config=/etc/x", std::string("1\0", 2)}) {
    EXPECT_EQ(engine_->start_core(path(), arg), EngineControl::argument_refusal(arg));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(test::engine_records(records_).empty());
  EXPECT_EQ(logs_->get_logs(), "");
  ASSERT_EQ(engine_->start_core(path(), "7890"), "");
  const auto records = wait_records(1);
  EXPECT_EQ(records[0].args, std::vector<std::string>{"7890"});
  EXPECT_EQ(engine_->running_pid(), records[0].pid);
}

// A second start must end the first engine before launching. The new engine's othersAlive records
// whether any other engine was alive when it started.
TEST_F(EngineFixture, SecondStartEndsTheFirstBeforeLaunching) {
  ASSERT_EQ(engine_->start_core(path(), "1"), "");
  const long first = wait_records(1)[0].pid;
  ASSERT_EQ(engine_->start_core(path(), "2"), "");
  const auto records = wait_records(2);
  ASSERT_EQ(records.size(), 2u);
  for (const auto& r : records) {
    if (r.pid == first) continue;
    EXPECT_EQ(r.args, std::vector<std::string>{"2"});
    EXPECT_EQ(r.othersAlive, 0) << "the first engine was still running when the second started";
  }
  EXPECT_FALSE(test::process_alive(first));
  EXPECT_EQ(engine_->stop_core(), "");
  EXPECT_EQ(engine_->stop_core(), "");  // nothing left: returns at once
  for (const auto& r : records) EXPECT_FALSE(test::process_alive(r.pid));
  // With nothing running, running_pid reports 0.
  EXPECT_EQ(engine_->running_pid(), 0);
}

TEST_F(EngineFixture, StopAfterTheEngineEndedByItself) {
  // The engine exits by itself; stop_core must still return empty and clear running_pid.
  test::set_env("FAKE_ENGINE_EXIT", "1");
  ASSERT_EQ(engine_->start_core(path(), "1"), "");
  const long pid = wait_records(1)[0].pid;
  EXPECT_TRUE(test::wait_until([&] { return !test::process_alive(pid); }));
  EXPECT_EQ(engine_->stop_core(), "");
  EXPECT_EQ(engine_->running_pid(), 0);
}

TEST_F(EngineFixture, ErrorOutputIsCapturedLineByLine) {
  test::set_env("FAKE_ENGINE_STDERR", "first\\r\\nbad \\xff byte\\n\\nlast without break");
  test::set_env("FAKE_ENGINE_EXIT", "1");
  ASSERT_EQ(engine_->start_core(path(), "1"), "");
  const std::string expected = "first\n\nbad \xEF\xBF\xBD byte\n\n\n\nlast without break\n";
  EXPECT_TRUE(test::wait_until([&] { return logs_->get_logs() == expected; })) << logs_->get_logs();
  // A later engine's lines follow; the buffer is never cleared.
  test::set_env("FAKE_ENGINE_STDERR", "again\\n");
  ASSERT_EQ(engine_->start_core(path(), "2"), "");
  EXPECT_TRUE(test::wait_until([&] { return logs_->get_logs() == expected + "\nagain\n"; }))
      << logs_->get_logs();
}

TEST_F(EngineFixture, WrongDigestStartsNothingAndKeepsTheRunningEngine) {
  ASSERT_EQ(engine_->start_core(path(), "1"), "");
  const long running = wait_records(1)[0].pid;
  const std::string actual = sha256_file(path());
  // An EngineControl expecting a different digest refuses with mismatch_message of the file's
  // actual digest. It leaves the running engine, the records and the log untouched.
  EngineControl strict(std::string(64, '0'), enginePath_, logs_);
  EXPECT_EQ(strict.start_core(path(), "2"), strict.mismatch_message(actual));
  // Upper-case hex of the right digest is still a mismatch.
  std::string upper = actual;
  // The digest is compared as exact hex text, so letter case matters.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EngineControl upperCase(upper, enginePath_, logs_);
  EXPECT_EQ(upperCase.start_core(path(), "2"), upperCase.mismatch_message(actual));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(test::engine_records(records_).size(), 1u);
  EXPECT_TRUE(test::process_alive(running));
  EXPECT_EQ(logs_->get_logs(), "");
}

// Only the path beside the service is started. A byte-identical copy elsewhere, the empty string,
// a relative path and the right path with a trailing NUL each return path_refusal for that path.
TEST_F(EngineFixture, OnlyTheEngineBesideTheServiceIsStarted) {
  const fs::path other = dir_.path() / "elsewhere";
  fs::create_directories(other);
  const fs::path copy = other / platform::engine_file_name();
  fs::copy_file(enginePath_, copy);
  const std::string cases[] = {copy.string(), "", "relative/Tessaric", path() + std::string(1, '\0')};
  for (const auto& p : cases) EXPECT_EQ(engine_->start_core(p, "1"), engine_->path_refusal(p));
  // The same file named through a detour is the engine itself.
  const std::string detour = (dir_.path() / "records" / ".." / platform::engine_file_name()).string();
  EXPECT_EQ(engine_->start_core(detour, "1"), "");
  EXPECT_EQ(wait_records(1).size(), 1u);
}

// A missing file has no digest, so start_core reports a mismatch against the empty digest and logs
// nothing.
TEST_F(EngineFixture, MissingEngineIsAMismatchWithAnEmptyDigest) {
  fs::remove(enginePath_);
  EXPECT_EQ(engine_->start_core(path(), "1"), engine_->mismatch_message(""));
  EXPECT_EQ(logs_->get_logs(), "");
}

// A text file with execute bits whose digest EngineControl is built with, so the checks pass and
// only the launch fails. The reply ends with the system error as " (os error N)", and the same
// text goes into the log followed by a line feed.
TEST_F(EngineFixture, FileThatCannotBeStartedReportsAndLogsTheSystemError) {
  fs::remove(enginePath_);
  std::ofstream(enginePath_, std::ios::binary) << "not a program\n";
  fs::permissions(enginePath_, fs::perms::owner_all, fs::perm_options::add);
  EngineControl engine(sha256_file(path()), enginePath_, logs_);
  const std::string reply = engine.start_core(path(), "1");
  EXPECT_NE(reply.find(" (os error "), std::string::npos) << reply;
  EXPECT_EQ(reply.back(), ')');
  EXPECT_EQ(logs_->get_logs(), reply + "\n");
  EXPECT_EQ(engine.running_pid(), 0);
}

// Six threads race start_core with ports 7000 to 7005. All must succeed, and only the engine that
// running_pid names may survive.
TEST_F(EngineFixture, RacingStartsLeaveExactlyOneEngine) {
  constexpr int kThreads = 6;
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back(
        [&, i] { ok += engine_->start_core(path(), std::to_string(7000 + i)).empty() ? 1 : 0; });
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok, kThreads);
  // Engines ended by a later start may die before they record themselves; an orphan would
  // live on and record itself, so wait for the survivor and then a little longer.
  const long survivor = engine_->running_pid();
  // A zero pid here would mean no engine is held even after six successful starts.
  ASSERT_NE(survivor, 0);
  ASSERT_TRUE(test::wait_until([&] {
    for (const auto& r : test::engine_records(records_))
      if (r.pid == survivor) return true;
    return false;
  }));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  int alive = 0;
  long alivePid = 0;
  for (const auto& r : test::engine_records(records_)) {
    if (test::process_alive(r.pid)) {
      ++alive;
      alivePid = r.pid;
    }
  }
  EXPECT_EQ(alive, 1);
  EXPECT_EQ(engine_->running_pid(), alivePid);
}

}  // namespace
}  // namespace brisolan
