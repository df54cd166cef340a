#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace brisolan {

// The last 100 lines the engine wrote to its standard error (and failed-start texts), each
// stored with a trailing "\n". Lives in memory only.
class LogBuffer {
 public:
  static constexpr std::size_t kCapacity = 100;

  void push_log(std::string text);
  // Entries oldest first, joined with "\n" between neighbours; "" when empty.
  std::string get_logs() const;
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::array<std::string, kCapacity> ring_;  // room for every entry, reserved up front
  std::size_t head_ = 0;                     // index of the oldest entry
  std::size_t count_ = 0;
};

// Cuts a byte stream into lines. A line ends after "\n"; that "\n" and one "\r" before it are
// removed. Bytes that are not valid UTF-8 become U+FFFD, so one bad byte never ends the
// capture. A line that grows past kMaxLine bytes is handed on in pieces of at most that size.
class LineReader {
 public:
  static constexpr std::size_t kMaxLine = 64 * 1024;
  using Sink = std::function<void(std::string)>;

  explicit LineReader(Sink sink, std::size_t maxLine = kMaxLine)
      : sink_(std::move(sink)), maxLine_(maxLine) {}

  void feed(std::string_view chunk);
  // End of stream: a last line without "\n" is still handed on.
  void finish();

 private:
  void emit(std::string_view raw, bool strip);
  // Hands on pieces of maxLine_ bytes (cut between characters) while more than that is left;
  // returns how many bytes of `raw` they took.
  std::size_t emit_full_pieces(std::string_view raw);

  Sink sink_;
  std::size_t maxLine_;
  std::string pending_;
};

// Replaces every ill-formed UTF-8 subsequence by U+FFFD (one per maximal subpart).
std::string to_valid_utf8(std::string_view bytes);

// Length of the longest prefix of `bytes` that does not end inside a multi-byte sequence.
std::size_t utf8_safe_cut(std::string_view bytes, std::size_t limit);

// Source of the engine's error output: read() returns the number of bytes read, 0 at the end
// of the stream and a negative value on failure.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual long read(char* buffer, std::size_t size) = 0;
};

// Body of the reader thread: drains `source` into `logs` until the stream ends or fails.
void read_core_stderr(ByteSource& source, LogBuffer& logs);

}  // namespace brisolan
