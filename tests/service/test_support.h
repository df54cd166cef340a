#pragma once

// Shared pieces of the helper's tests: a loopback HTTP client, the records of the stand-in
// engine, and polling with generous limits.

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "process_alive.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <cstdlib>
#endif

namespace brisolan::test {

using ::process_alive;

inline void set_env(const std::string& name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name.c_str(), value.c_str());
#else
  ::setenv(name.c_str(), value.c_str(), 1);
#endif
}

inline void unset_env(const std::string& name) {
#ifdef _WIN32
  // With _putenv_s, an empty value removes the variable, which matches unsetenv on POSIX.
  _putenv_s(name.c_str(), "");
#else
  ::unsetenv(name.c_str());
#endif
}

inline void kill_process(long pid) {
#ifdef _WIN32
  if (HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid))) {
    // Exit code 1 here and SIGKILL on POSIX both end the process without letting it react; a
    // process that cannot be opened is skipped silently.
    TerminateProcess(h, 1);
    CloseHandle(h);
  }
#else
  ::kill(static_cast<pid_t>(pid), SIGKILL);
#endif
}

struct HttpReply {
  int status = 0;  // 0: no reply (connection closed or failed)
  std::string body;
  std::optional<std::string> contentType;
  bool closed = false;  // the server closed the connection after this reply
  std::map<std::string, std::string> headers;
};

// One connection to 127.0.0.1:<port>; requests may follow one another (keep-alive).
class Client {
 public:
  explicit Client(unsigned short port) : port_(port), socket_(io_) {
    boost::asio::ip::tcp::endpoint ep(boost::asio::ip::make_address_v4("127.0.0.1"), port);
    // This uses the throwing overload, so a refused connection fails the test at construction.
    socket_.connect(ep);
  }

  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

  // The server may answer and close before it has read everything; the reply decides.
  void send_raw(const std::string& bytes) {
    // Write errors are ignored so that a server closing early still leaves read_reply to report
    // the outcome.
    boost::system::error_code ec;
    boost::asio::write(socket_, boost::asio::buffer(bytes), ec);
  }

  void shutdown_send() {
    boost::system::error_code ec;
    socket_.shutdown(boost::asio::ip::tcp::socket::shutdown_send, ec);
  }

  // `head`: the reply to a HEAD request, which has no body.
  HttpReply read_reply(bool head = false) {
    namespace http = boost::beast::http;
    HttpReply out;
    http::response_parser<http::string_body> parser;
    // Without skip, the parser would wait for the body that a HEAD reply's Content-Length
    // announces but never sends.
    parser.skip(head);
    parser.body_limit(16 * 1024 * 1024);
    boost::system::error_code ec;
    http::read(socket_, buffer_, parser, ec);
    // Any read error, including end of stream before a whole reply or a body over the limit above,
    // gives status 0 with closed set.
    if (ec) {
      out.closed = true;
      return out;
    }
    auto& res = parser.get();
    out.status = static_cast<int>(res.result_int());
    out.body = res.body();
    // A header name that repeats keeps only its last value.
    for (const auto& f : res) out.headers[std::string(f.name_string())] = std::string(f.value());
    if (auto it = res.find(http::field::content_type); it != res.end())
      out.contentType = std::string(it->value());
    out.closed = !res.keep_alive();
    return out;
  }

  // Whether the server has closed the connection (reads until EOF; generous limit).
  bool wait_closed(std::chrono::seconds limit = std::chrono::seconds(30)) {
    // Each read_some blocks until data or an error arrives; data is thrown away, and only an error
    // such as end of stream counts as closed.
    socket_.non_blocking(false);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    char c[256];
    while (std::chrono::steady_clock::now() < deadline) {
      boost::system::error_code ec;
      socket_.read_some(boost::asio::buffer(c), ec);
      if (ec) return true;
    }
    return false;
  }

  HttpReply request(const std::string& method, const std::string& target, const std::string& body = {},
                    const std::vector<std::pair<std::string, std::string>>& headers = {},
                    bool withHost = true) {
    std::string head = method + " " + target + " HTTP/1.1\r\n";
    if (withHost) head += "Host: " + host() + "\r\n";
    for (const auto& [k, v] : headers) head += k + ": " + v + "\r\n";
    // A POST always carries a length, so an empty POST sends "Content-Length: 0"; other methods
    // send one only when they have a body.
    if (!body.empty() || method == "POST") head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    head += "\r\n";
    send_raw(head + body);
    return read_reply();
  }

 private:
  unsigned short port_;
  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket socket_;
  boost::beast::flat_buffer buffer_;
};

inline bool wait_until(const std::function<bool()>& condition,
                       std::chrono::seconds limit = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One last check after the deadline keeps a condition that turned true during the final sleep
  // from being missed.
  return condition();
}

// What one run of the stand-in engine recorded.
struct EngineRecord {
  long pid = 0;
  // The value stays -1 when the file has no others_alive line.
  int othersAlive = -1;
  std::vector<std::string> args;
};

inline std::vector<EngineRecord> engine_records(const std::filesystem::path& dir) {
  std::vector<EngineRecord> out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (entry.path().extension() != ".args") continue;
    EngineRecord r;
    // The engine writes to .tmp and renames, so a .args file is complete when listed here; a stem
    // that is not a number makes stol throw.
    r.pid = std::stol(entry.path().stem().string());
    std::ifstream in(entry.path(), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      // rfind at position 0 is a prefix test, and 13 is the length of "others_alive=".
      if (line.rfind("others_alive=", 0) == 0)
        r.othersAlive = std::stoi(line.substr(13));
      else if (line.rfind("arg=", 0) == 0)
        r.args.push_back(line.substr(4));
    }
    out.push_back(r);
  }
  return out;
}

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A fresh folder under the system's temporary folder, removed at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("brisolan-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing if removal fails.
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace brisolan::test
