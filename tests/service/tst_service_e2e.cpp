// The real service binary on a loopback test port, with the stand-in engine beside it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

#include "../support/held_port.h"
#include "hub/sha256.h"
#include "test_support.h"

// The current process environment, copied into each spawned service except for the variables that
// launch replaces.
extern char** environ;

namespace brisolan {
namespace {

namespace fs = std::filesystem;

const fs::path kServiceDir = BRISOLAN_E2E_DIR;  // Brisolan built to accept the stand-in engine beside it

// One running service process with its own port, record folder and captured standard error.
class Service {
 public:
  // Starts the process at once, so callers must still call wait_ready before sending requests. A
  // port of 0 takes a free one from heldPort. A non-zero port is used as given, which lets a test
  // aim the service at a port that is already bound.
  explicit Service(const fs::path& binary, const fs::path& work, std::vector<std::string> extraEnv = {},
                   unsigned short port = 0)
      : binary_(binary),
        extraEnv_(std::move(extraEnv)),
        port_(port ? port : heldPort()),
        records_(work / "records"),
        stderrPath_(work / "stderr.txt") {
    fs::create_directories(records_);
    launch();
  }

  // Builds the child's environment from the parent's, dropping any inherited BRISOLAN_PORT and
  // FAKE_ENGINE_ variables so the test runner's own values cannot override the ones set here.
  // rfind with position 0 returns 0 only on a prefix match, so a non-zero result keeps the entry.
  // extraEnv_ entries are added last.
  void launch() {
    exited_ = false;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string v = *e;
      if (v.rfind("BRISOLAN_PORT=", 0) && v.rfind("FAKE_ENGINE_", 0)) env.push_back(v);
    }
    env.push_back("BRISOLAN_PORT=" + std::to_string(port_));
    env.push_back("FAKE_ENGINE_DIR=" + records_.string());
    for (const auto& e : extraEnv_) env.push_back(e);
    // envp points into the strings held by env, so env must stay alive until posix_spawn has
    // returned.
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string path = binary_.string();
    char* argv[] = {path.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's file descriptor 2 goes to stderrPath_, truncated at each launch, so stderr_text
    // shows only this run.
    posix_spawn_file_actions_addopen(&actions, 2, stderrPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_EQ(posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
  }
  // Kills and reaps the service only if has_exited has not already reaped it. It then kills every
  // engine that recorded itself, because engines can outlive the service, as the SIGTERM test
  // shows.
  ~Service() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    for (const auto& r : test::engine_records(records_)) test::kill_process(r.pid);
  }

  // Polls /ping until it answers 200. A refused or broken connection counts as not ready, but if
  // the process has already exited the poll ends at once. The final has_exited check turns that
  // case into false rather than success.
  bool wait_ready() {
    return test::wait_until([&] {
             try {
               test::Client c(port_);
               return c.request("GET", "/ping").status == 200;
             } catch (const std::exception&) {
               return has_exited();
             }
           }) &&
           !has_exited();
  }
  // Non-blocking check. The status is cached the first time waitpid reaps the child, so later
  // calls never wait on a pid that has already been collected.
  bool has_exited() {
    if (exited_) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = true;
      status_ = status;
    }
    return exited_;
  }
  // Exit status as waitpid reports it, after waiting (generously) for the end.
  std::optional<int> wait_exit() {
    // nullopt means the process was still running when wait_until gave up.
    if (!test::wait_until([&] { return has_exited(); })) return std::nullopt;
    return status_;
  }
  // Each call opens a fresh connection and always sends a JSON content type, including for GET and
  // /stop.
  test::HttpReply call(const std::string& method, const std::string& target, const std::string& body = {}) {
    test::Client c(port_);
    return c.request(method, target, body, {{"Content-Type", "application/json"}});
  }
  // Pastes both values into the JSON text unchanged; for example ("/x/Tessaric", "7890") gives
  // {"path":"/x/Tessaric","arg":"7890"}.
  std::string start_body(const std::string& path, const std::string& arg) const {
    return R"({"path":")" + path + R"(","arg":")" + arg + R"("})";
  }
  std::vector<test::EngineRecord> records() const { return test::engine_records(records_); }
  std::string stderr_text() const { return test::read_file(stderrPath_); }
  pid_t pid() const { return pid_; }
  unsigned short port() const { return port_; }

 private:
  fs::path binary_;
  std::vector<std::string> extraEnv_;
  unsigned short port_;
  fs::path records_;
  fs::path stderrPath_;
  pid_t pid_ = -1;
  // Set once the child has been reaped; status_ then holds the raw waitpid status from that
  // moment.
  bool exited_ = false;
  int status_ = 0;
};

class EndToEnd : public ::testing::Test {
 protected:
  const fs::path binary_ = kServiceDir / "Brisolan";
  const fs::path engine_ = kServiceDir / "Tessaric";
  test::TempDir work_;
};

// The engine's standard error text is set through the environment. The expected log shows the
// carriage return and the line feed each ending a line, which leaves an empty line between the
// two.
TEST_F(EndToEnd, PingStartLogsStop) {
  Service service(binary_, work_.path(), {"FAKE_ENGINE_STDERR=engine up\\r\\nsecond line\\n"});
  ASSERT_TRUE(service.wait_ready()) << service.stderr_text();
  // /ping answers with the SHA-256 digest of the engine the service accepts, here the one beside
  // it.
  EXPECT_EQ(service.call("GET", "/ping").body, sha256_file(engine_.string()));

  auto reply = service.call("POST", "/start", service.start_body(engine_.string(), "7890"));
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "");
  ASSERT_TRUE(test::wait_until([&] { return service.records().size() == 1; }));
  const auto first = service.records()[0];
  EXPECT_EQ(first.args, std::vector<std::string>{"7890"});
  EXPECT_TRUE(test::process_alive(first.pid));
  EXPECT_TRUE(
      test::wait_until([&] { return service.call("GET", "/logs").body == "engine up\n\nsecond line\n"; }));
  // Logs come back as plain text with no charset parameter.
  EXPECT_EQ(service.call("GET", "/logs").contentType, "text/plain");

  // A second start ends the first engine before the new one runs.
  reply = service.call("POST", "/start", service.start_body(engine_.string(), "7891"));
  EXPECT_EQ(reply.body, "");
  ASSERT_TRUE(test::wait_until([&] { return service.records().size() == 2; }));
  for (const auto& r : service.records()) {
    if (r.pid == first.pid) continue;
    EXPECT_EQ(r.args, std::vector<std::string>{"7891"});
    // An othersAlive of 0 in the new engine's record means the first engine was gone before the
    // second began.
    EXPECT_EQ(r.othersAlive, 0);
    EXPECT_TRUE(test::process_alive(r.pid));
  }
  EXPECT_FALSE(test::process_alive(first.pid));

  reply = service.call("POST", "/stop");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "");
  // These checks run right after the reply, so stop is expected to return only once each engine
  // has ended.
  for (const auto& r : service.records()) EXPECT_FALSE(test::process_alive(r.pid));
  // Stopping when nothing is running still succeeds with an empty body.
  EXPECT_EQ(service.call("POST", "/stop").body, "");
}

TEST_F(EndToEnd, StopAfterTheEngineExitedByItself) {
  Service service(binary_, work_.path(), {"FAKE_ENGINE_EXIT=1"});
  ASSERT_TRUE(service.wait_ready()) << service.stderr_text();
  EXPECT_EQ(service.call("POST", "/start", service.start_body(engine_.string(), "1")).body, "");
  ASSERT_TRUE(test::wait_until([&] { return service.records().size() == 1; }));
  EXPECT_TRUE(test::wait_until([&] { return !test::process_alive(service.records()[0].pid); }));
  const auto reply = service.call("POST", "/stop");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "");
}

TEST_F(EndToEnd, WrongDigestOrPathElsewhereStartsNothing) {
  // A copy of the service whose neighbouring engine file differs from the accepted one.
  const fs::path copyDir = work_.path() / "install";
  fs::create_directories(copyDir);
  fs::copy_file(binary_, copyDir / "Brisolan");
  fs::copy_file(engine_, copyDir / "Tessaric");
  // Appending bytes changes the copy's digest, while the copied service still expects the original
  // engine's digest. The accepted digest therefore does not come from the file beside the service.
  std::ofstream(copyDir / "Tessaric", std::ios::binary | std::ios::app) << "tampered";
  const std::string tamperedDigest = sha256_file((copyDir / "Tessaric").string());
  {
    Service service(copyDir / "Brisolan", work_.path() / "a");
    ASSERT_TRUE(service.wait_ready()) << service.stderr_text();
    const std::string expected = sha256_file(engine_.string());
    const auto reply =
        service.call("POST", "/start", service.start_body((copyDir / "Tessaric").string(), "1"));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body,
              "The SHA256 hash of the program requesting execution is: " + tamperedDigest +
                  ". The helper program only allows execution of applications with the SHA256 hash: " +
                  expected + ".");
    // Gives a wrongly started engine time to write its record before the check that none exists.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(service.records().empty());
    EXPECT_EQ(service.call("GET", "/logs").body, "");
  }
  {
    // The genuine engine, copied elsewhere, is refused by the genuine service.
    fs::copy_file(engine_, work_.path() / "Tessaric");
    // The genuine service and a genuine engine, but at a path other than beside the service. The
    // reply is a non-empty refusal and nothing runs.
    Service service(binary_, work_.path() / "b");
    ASSERT_TRUE(service.wait_ready()) << service.stderr_text();
    const auto reply =
        service.call("POST", "/start", service.start_body((work_.path() / "Tessaric").string(), "1"));
    EXPECT_EQ(reply.status, 200);
    EXPECT_NE(reply.body, "");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(service.records().empty());
  }
}

// Six clients start at once with ports 7000 to 7005. Every start must report success, yet only one
// engine may remain.
TEST_F(EndToEnd, RacingStartsLeaveExactlyOneEngine) {
  Service service(binary_, work_.path());
  ASSERT_TRUE(service.wait_ready()) << service.stderr_text();
  constexpr int kClients = 6;
  std::vector<std::thread> clients;
  std::atomic<int> ok{0};
  for (int i = 0; i < kClients; ++i)
    clients.emplace_back([&, i] {
      const auto r =
          service.call("POST", "/start", service.start_body(engine_.string(), std::to_string(7000 + i)));
      // Counts replies that were both 200 and empty; the counter is atomic because all six threads
      // add to it.
      ok += r.status == 200 && r.body.empty();
    });
  for (auto& c : clients) c.join();
  EXPECT_EQ(ok, kClients);
  // Engines ended by a later start may die before they record themselves; an orphan would
  // live on and record itself, so wait for a living engine and then a little longer.
  ASSERT_TRUE(test::wait_until([&] {
    for (const auto& r : service.records())
      if (test::process_alive(r.pid)) return true;
    return false;
  }));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  int alive = 0;
  // Each living engine adds one through the bool-to-int conversion.
  for (const auto& r : service.records()) alive += test::process_alive(r.pid);
  EXPECT_EQ(alive, 1);
  EXPECT_EQ(service.call("POST", "/stop").body, "");
  for (const auto& r : service.records()) EXPECT_FALSE(test::process_alive(r.pid));
}

TEST_F(EndToEnd, PortTakenGivesTheBindDiagnosticAndAFailedExit) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor taken(io, {boost::asio::ip::make_address_v4("127.0.0.1"), 0});
  const unsigned short port = taken.local_endpoint().port();
  Service service(binary_, work_.path(), {}, port);
  const auto status = service.wait_exit();
  ASSERT_TRUE(status.has_value());
  // Any end except a normal exit with code 0 passes, including death by a signal.
  EXPECT_FALSE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  const std::string diag = service.stderr_text();
  // The diagnostic must contain the address, the port and the system's message exactly as the
  // service writes it to standard error.
  EXPECT_NE(diag.find("error binding to 127.0.0.1:" + std::to_string(port) +
                      ": error creating server listener: Address already in use (os error 98)"),
            std::string::npos)
      << diag;
}

// SIGTERM ends the service with code 0 but does not take the engine with it. The destructor's
// record sweep kills the engine afterwards.
TEST_F(EndToEnd, SigtermExitsZeroAndLeavesTheEngineRunning) {
  Service service(binary_, work_.path());
  ASSERT_TRUE(service.wait_ready()) << service.stderr_text();
  EXPECT_EQ(service.call("POST", "/start", service.start_body(engine_.string(), "1")).body, "");
  ASSERT_TRUE(test::wait_until([&] { return service.records().size() == 1; }));
  const long engine = service.records()[0].pid;
  ::kill(service.pid(), SIGTERM);
  const auto status = service.wait_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_TRUE(test::process_alive(engine));
}

}  // namespace
}  // namespace brisolan
