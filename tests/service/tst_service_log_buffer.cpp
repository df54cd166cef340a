// The log buffer and the line reader that feeds it from the engine's error output.

#include <gtest/gtest.h>

#include <deque>

#include "hub/log_buffer.h"

namespace brisolan {
namespace {

// Pushing 101 entries into a buffer capped at 100 evicts only the first, so the text starts at
// "line2". An empty buffer gives the empty string, not a lone line break.
TEST(LogBuffer, KeepsTheLast100EntriesOldestFirst) {
  LogBuffer logs;
  EXPECT_EQ(logs.get_logs(), "");
  for (int i = 1; i <= 101; ++i) logs.push_log("line" + std::to_string(i));
  EXPECT_EQ(logs.size(), 100u);
  std::string expected;
  for (int i = 2; i <= 101; ++i) {
    // Each entry ends with "\n", and every entry after the first is preceded by another "\n",
    // giving "line2\n\nline3\n…line101\n".
    if (i > 2) expected.push_back('\n');
    expected.append("line").append(std::to_string(i)).push_back('\n');
  }
  EXPECT_EQ(logs.get_logs(), expected);
}

TEST(LogBuffer, EntriesAreSeparatedByAnEmptyLine) {
  LogBuffer logs;
  logs.push_log("a");
  logs.push_log("b");
  // An empty entry still adds its separator and its own break: "a\n" + "\n" + "b\n" + "\n" + "\n".
  logs.push_log("");
  EXPECT_EQ(logs.get_logs(), "a\n\nb\n\n\n");
}

struct LineCase {
  std::string name;
  std::vector<std::string> chunks;
  std::vector<std::string> lines;
  // Cases that test the cap lower it, for example to 8, so that short inputs reach it.
  std::size_t maxLine = LineReader::kMaxLine;
};

class LineReaderTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineReaderTest, CutsLines) {
  std::vector<std::string> got;
  // The callback collects each finished line, and the second argument is the longest line the
  // reader emits before cutting.
  LineReader reader([&got](std::string line) { got.push_back(std::move(line)); }, GetParam().maxLine);
  for (const auto& c : GetParam().chunks) reader.feed(c);
  // finish() flushes a last line that has no break, as "lastLineWithoutBreak" shows; without it
  // "last" would never be delivered.
  reader.finish();
  EXPECT_EQ(got, GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LineReaderTest,
    ::testing::Values(
        LineCase{"plain", {"a\nb\n"}, {"a", "b"}}, LineCase{"crlf", {"a\r\nb\r\n"}, {"a", "b"}},
        LineCase{"twoCrKeepOne", {"a\r\r\n"}, {"a\r"}}, LineCase{"emptyLine", {"\n\n"}, {"", ""}},
        LineCase{"lastLineWithoutBreak", {"a\nlast"}, {"a", "last"}},
        LineCase{"crWithoutBreakKept", {"x\r"}, {"x\r"}},
        LineCase{"lineAcrossChunks", {"ab", "c", "\nd"}, {"abc", "d"}},
        LineCase{"crlfAcrossChunks", {"a\r", "\nb\n"}, {"a", "b"}},
        LineCase{"utf8AcrossChunks", {"\xE2\x82", "\xAC\n"}, {"\xE2\x82\xAC"}},
        LineCase{"invalidBytesReplacedAndCaptureGoesOn",
                 {"a\xFF"
                  "b\n",
                  "c\n"},
                 {"a\xEF\xBF\xBD"
                  "b",
                  "c"}},
        LineCase{"truncatedSequence", {"\xE2\x82\n"}, {"\xEF\xBF\xBD"}},
        LineCase{"surrogateBytes", {"\xED\xA0\x80\n"}, {"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}},
        LineCase{"overlong", {"\xC0\xAF\n"}, {"\xEF\xBF\xBD\xEF\xBF\xBD"}},
        LineCase{"cappedLine", {"0123456789\n"}, {"01234567", "89"}, 8},
        LineCase{"cappedWithoutBreak", {"0123", "456789", "ab"}, {"01234567", "89ab"}, 8},
        LineCase{"capKeepsCharactersWhole", {"ab\xE2\x82\xAC\n"}, {"ab", "\xE2\x82\xAC"}, 4},
        // A read that ends between "\r" and "\n" of a line that fills the cap.
        LineCase{"cappedCrlfAcrossChunks", {"01234567\r", "\nnext\n"}, {"01234567", "next"}, 8},
        LineCase{"twiceCappedCrlfAcrossChunks", {"0123456789abcdef\r", "\n"}, {"01234567", "89abcdef"}, 8},
        LineCase{"nothing", {}, {}}),
    [](const auto& info) { return info.param.name; });

// Delivers scripted chunks, then the end of the stream (0) or a read failure (-1).
class ScriptedSource : public ByteSource {
 public:
  // Once every chunk is consumed, each further read returns end_: 0 for the end of the stream, -1
  // for a failure.
  ScriptedSource(std::deque<std::string> chunks, long end) : chunks_(std::move(chunks)), end_(end) {}
  long read(char* buffer, std::size_t size) override {
    if (chunks_.empty()) return end_;
    std::string& c = chunks_.front();
    // A chunk longer than the caller's buffer is handed out over several reads, and its rest stays
    // at the front.
    const std::size_t n = std::min(size, c.size());
    std::copy_n(c.data(), n, buffer);
    c.erase(0, n);
    if (c.empty()) chunks_.pop_front();
    return static_cast<long>(n);
  }

 private:
  std::deque<std::string> chunks_;
  long end_;
};

TEST(ReadCoreStderr, DrainsUntilEndOrFailureAndKeepsTheTail) {
  for (long end : {0L, -1L}) {
    LogBuffer logs;
    logs.push_log("before");
    // A line longer than the 8192-byte read buffer is collected across reads.
    const std::string longLine(20000, 'x');
    // The 20000-byte line is kept whole, not cut. The lone 0xFF becomes U+FFFD, and "tail" has no
    // break but is still stored once the source ends, whether it ends with 0 or -1.
    ScriptedSource source({"one\r\n", longLine + "\n\xFF\n", "tail"}, end);
    read_core_stderr(source, logs);
    // The entry pushed before reading stays first, and each line read becomes its own entry, with
    // the separator line between entries.
    EXPECT_EQ(logs.get_logs(), "before\n\none\n\n" + longLine + "\n\n\xEF\xBF\xBD\n\ntail\n") << end;
  }
}

}  // namespace
}  // namespace brisolan
