// Pure pieces of the helper: quoting, the StartParams reader, content types, path segments,
// SHA-256 and the control-code answers.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <variant>

#include "hub/command_line.h"
#include "hub/host.h"
#include "hub/routes.h"
#include "hub/sha256.h"
#include "hub/start_params.h"
#include "test_support.h"

namespace brisolan {
namespace {

struct QuoteCase {
  std::string arg;
  std::string quoted;
};

class QuoteTest : public ::testing::TestWithParam<QuoteCase> {};

// Quoting is checked alone and inside a full command line, where the program path contains a
// space, is enclosed in quotes, and is joined to the argument by one space.
TEST_P(QuoteTest, QuotesSoTheSplitterGivesTheArgumentBack) {
  EXPECT_EQ(quote_argument(GetParam().arg), GetParam().quoted);
  EXPECT_EQ(build_command_line("C:\\a b\\Tessaric.exe", GetParam().arg),
            "\"C:\\a b\\Tessaric.exe\" " + GetParam().quoted);
}

// A quote is escaped with a backslash, and any backslashes right before it are doubled. For
// example, a\"b becomes a\\\"b. Arguments that contain whitespace or are empty are enclosed in
// quotes.
INSTANTIATE_TEST_SUITE_P(
    Table, QuoteTest,
    ::testing::Values(QuoteCase{"7890", "7890"}, QuoteCase{"a b", "\"a b\""}, QuoteCase{"a\tb", "\"a\tb\""},
                      QuoteCase{"", "\"\""}, QuoteCase{"a\"b", "a\\\"b"},
                      QuoteCase{"a\\\"b", "a\\\\\\\"b"},  // one backslash before a quote becomes three
                      QuoteCase{"a b\\", "\"a b\\\\\""},  // trailing backslash doubled when enclosed
                      QuoteCase{"a b\\\\", "\"a b\\\\\\\\\""},
                      QuoteCase{"a\\b", "a\\b"},  // backslashes elsewhere stay as they are
                      QuoteCase{"ab\\", "ab\\"},  // not enclosed: trailing backslash stays single
                      QuoteCase{"x \"y\" z", "\"x \\\"y\\\" z\""}));

TEST(CommandLine, RefusesNulInArgument) {
  // The argument is built with an explicit length of 3 so that the NUL stays inside the string;
  // any NUL makes the whole command line nullopt.
  EXPECT_EQ(build_command_line("p", std::string("a\0b", 3)), std::nullopt);
  EXPECT_STREQ(kNulByteError, "nul byte found in provided data");
}

struct ParamsCase {
  std::string name;
  std::string json;
  // The message checked when parsing must fail; an empty message means the case must parse to
  // expected.
  std::string error;  // empty: parses
  StartParams expected{};
};

class StartParamsTest : public ::testing::TestWithParam<ParamsCase> {};

TEST_P(StartParamsTest, ReadsOrNamesTheFaultAndPosition) {
  const auto& c = GetParam();
  const auto result = parse_start_params(c.json);
  if (c.error.empty()) {
    // The streamed message is only evaluated when the assertion fails, that is, when the result
    // holds the error.
    ASSERT_TRUE(std::holds_alternative<StartParams>(result)) << std::get<StartParamsError>(result).message;
    EXPECT_EQ(std::get<StartParams>(result), c.expected);
  } else {
    ASSERT_TRUE(std::holds_alternative<StartParamsError>(result));
    EXPECT_EQ(std::get<StartParamsError>(result).message, c.error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartParamsTest,
    ::testing::Values(
        ParamsCase{"object", R"({"path":"C:\\e.exe","arg":"7890"})", "", {"C:\\e.exe", "7890"}},
        ParamsCase{
            "keysInAnyOrderWithSpace", " \r\n\t{ \"arg\" : \"1\" , \"path\" : \"p\" }\n ", "", {"p", "1"}},
        ParamsCase{"array", R"(["p","1"])", "", {"p", "1"}},
        ParamsCase{"extraKeysIgnoredEvenRepeated",
                   R"({"x":[1,{"y":null}],"path":"p","x":true,"arg":"a","z":-1.5e3})",
                   "",
                   {"p", "a"}},
        ParamsCase{"escapes",
                   R"({"path":"a\"b\\c\/\n\u00e9\ud83d\ude00","arg":""})",
                   "",
                   {"a\"b\\c/\n\xC3\xA9\xF0\x9F\x98\x80", ""}},
        ParamsCase{"nulEscapeIsText", R"({"path":"p","arg":"a\u0000b"})", "", {"p", std::string("a\0b", 3)}},
        ParamsCase{"empty", "", "EOF while parsing a value at line 1 column 0"},
        ParamsCase{"onlySpace", "  \n ", "EOF while parsing a value at line 2 column 1"},
        ParamsCase{"missingArg", R"({"path":"x"})", "missing field `arg` at line 1 column 12"},
        ParamsCase{"missingBothNamesPath", "{}", "missing field `path` at line 1 column 2"},
        ParamsCase{"missingOnLaterLine", "{\n  \"path\": \"a\"\n}", "missing field `arg` at line 3 column 1"},
        ParamsCase{"duplicatePath", R"({"path":"a","path":"b","arg":"c"})",
                   "duplicate field `path` at line 1 column 18"},
        ParamsCase{"duplicateArg", R"({"arg":"a","path":"b","arg":"c"})",
                   "duplicate field `arg` at line 1 column 27"},
        ParamsCase{"arrayOfOne", R"(["a"])",
                   "invalid length 1, expected struct StartParams with 2 elements at line 1 column 5"},
        ParamsCase{"emptyArray", "[]",
                   "invalid length 0, expected struct StartParams with 2 elements at line 1 column 2"},
        ParamsCase{"arrayOfThree", R"(["a","b","c"])",
                   "invalid length 3, expected struct StartParams with 2 elements at line 1 column 13"},
        ParamsCase{"topString", R"("x")",
                   "invalid type: string \"x\", expected struct StartParams at line 1 column 3"},
        ParamsCase{"topInteger", "5",
                   "invalid type: integer `5`, expected struct StartParams at line 1 column 1"},
        ParamsCase{"topFloat", "1.5",
                   "invalid type: floating point `1.5`, expected struct StartParams at line 1 column 3"},
        ParamsCase{"topNull", "null", "invalid type: null, expected struct StartParams at line 1 column 4"},
        ParamsCase{"topBool", "true",
                   "invalid type: boolean `true`, expected struct StartParams at line 1 column 4"},
        ParamsCase{"pathNumber", R"({"path":5,"arg":"x"})",
                   "invalid type: integer `5`, expected a string at line 1 column 9"},
        ParamsCase{"argArray", R"({"path":"p","arg":[]})",
                   "invalid type: sequence, expected a string at line 1 column 20"},
        ParamsCase{"elementNull", R"(["p",null])",
                   "invalid type: null, expected a string at line 1 column 9"},
        ParamsCase{"trailingText", R"({"path":"a","arg":"b"} x)", "trailing characters at line 1 column 24"},
        ParamsCase{"trailingComma", R"({"path":"a","arg":"b",})", "trailing comma at line 1 column 23"},
        ParamsCase{"unclosed", R"({"path":"a")", "EOF while parsing an object at line 1 column 11"},
        ParamsCase{"controlInString", "{\"path\":\"a\tb\",\"arg\":\"\"}",
                   "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 11"},
        ParamsCase{"invalidUtf8", "{\"path\":\"\xFF\",\"arg\":\"\"}",
                   "invalid unicode code point at line 1 column 10"},
        ParamsCase{"loneSurrogate", R"({"path":"\udc00","arg":""})",
                   "lone leading surrogate in hex escape at line 1 column 15"}),
    [](const auto& info) { return info.param.name; });

// The reader accepts exactly the JSON that a general parser accepts, wherever it is ignored.
TEST(StartParams, AcceptsTheSameJsonAsAGeneralParser) {
  // Each value goes into an ignored key of an otherwise valid document. This covers invalid
  // numbers, literals, escapes, surrogates, broken UTF-8, nesting and non-JSON words such as nan,
  // so the ignored part must still be valid JSON.
  const char* values[] = {
      "0",
      "-0",
      "01",
      "1.",
      ".5",
      "1e",
      "1e+5",
      "-",
      "1E-2",
      "tru",
      "nul",
      "true",
      "[1,]",
      "[,1]",
      "{\"a\":1,}",
      "{\"a\" 1}",
      "{1:2}",
      "[[[[]]]]",
      "\"\\x\"",
      "\"\\u12\"",
      "\"\\uD83D\\uDE00\"",
      "\"\xC3\xA9\"",
      "\"\xC3\"",
      "\"\xE0\x80\x80\"",
      "\"\xED\xA0\x80\"",
      "\"\xF4\x90\x80\x80\"",
      "{\"k\":[1,2,{\"n\":null}]}",
      "[]",
      "{}",
      "1.5e300",
      "\"a\\/b\"",
      "[1 2]",
      "nan",
      "-Infinity",
      "\"tab\there\"",
  };
  for (const char* v : values) {
    // For example, "01" gives {"path":"p","arg":"a","x":01}, which both parsers must reject.
    const std::string doc = std::string(R"({"path":"p","arg":"a","x":)") + v + "}";
    // nlohmann::json::accept only reports whether the text parses, without throwing, and serves as
    // the reference answer.
    const bool general = nlohmann::json::accept(doc);
    const bool ours = std::holds_alternative<StartParams>(parse_start_params(doc));
    EXPECT_EQ(ours, general) << doc;
  }
}

struct TypeCase {
  std::string value;
  bool json;
};

class ContentTypeTest : public ::testing::TestWithParam<TypeCase> {};

TEST_P(ContentTypeTest, AcceptsOnlyApplicationJson) {
  // The type is matched without regard to case, and parameters after ';' are allowed only when
  // they have a value. The text may continue with a '+' suffix but not with other characters, and
  // control bytes and non-ASCII bytes are rejected.
  EXPECT_EQ(is_json_content_type(GetParam().value), GetParam().json) << GetParam().value;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ContentTypeTest,
    ::testing::Values(TypeCase{"application/json", true}, TypeCase{"Application/JSON", true},
                      TypeCase{"application/json; charset=utf-8", true},
                      TypeCase{"application/json;charset=\"utf-8\"", true},
                      TypeCase{"application/json+seq", true}, TypeCase{"text/plain", false},
                      TypeCase{"*/*", false}, TypeCase{"application/*", false},
                      TypeCase{"application", false}, TypeCase{"application/jsonx", false},
                      TypeCase{"json", false}, TypeCase{"", false},
                      TypeCase{"application/json; charset", false}, TypeCase{"application/json\x01", false},
                      TypeCase{"application/j\xC3\xA9son", false}, TypeCase{"text/json", false}));

TEST(Routes, FirstSegment) {
  // The segment runs from after the leading '/' to the next '/' or '?', so "//ping" gives an empty
  // segment. Percent escapes are kept as written, not decoded.
  const std::pair<std::string, std::string> cases[] = {
      {"/ping", "ping"}, {"/ping/", "ping"},  {"/ping/x/y", "ping"}, {"/ping?x=1", "ping"},     {"/", ""},
      {"//ping", ""},    {"/pingx", "pingx"}, {"/%70ing", "%70ing"}, {"/start?/stop", "start"},
  };
  for (const auto& [target, segment] : cases) EXPECT_EQ(first_segment(target), segment) << target;
}

TEST(Host, ControlCodes) {
  // Only code 4 answers 0; every other listed code, up to 255, answers 120.
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {
      {4, 0}, {2, 120}, {3, 120}, {5, 120}, {6, 120}, {15, 120}, {128, 120}, {255, 120},
  };
  for (const auto& [code, answer] : cases) EXPECT_EQ(control_result(code), answer) << code;
  // worker_count() is only required to be at least 4, whatever the machine.
  EXPECT_GE(worker_count(), 4u);
}

TEST(Sha256, FipsVectors) {
  // These include the empty input and one million 'a' bytes, so the hashing is exercised with no
  // input and over many blocks.
  const std::pair<std::string, std::string> cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& [input, digest] : cases) EXPECT_EQ(sha256_hex(input), digest);
}

TEST(Sha256, FilesAcrossChunkBoundaries) {
  test::TempDir dir;
  // Sizes sit at 0, at 1, and just below, at and above 4096, as well as at 8192 and well beyond.
  // This makes the file hashing agree with the in-memory hash at every length, not just whole
  // blocks.
  for (std::size_t size : {0u, 1u, 4095u, 4096u, 4097u, 8192u, 100000u}) {
    std::string data(size, '\0');
    // The byte pattern depends on both the position and the size, so each file's contents differ;
    // for size 1 the single byte is 1.
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 131 + size) & 0xFF);
    const auto path = dir.path() / ("f" + std::to_string(size));
    std::ofstream(path, std::ios::binary) << data;
    EXPECT_EQ(sha256_file(path.string()), sha256_hex(data)) << size;
  }
  // A failed read returns "" rather than a digest, which cannot be mistaken for the digest of an
  // empty file.
  EXPECT_EQ(sha256_file((dir.path() / "missing").string()), "");
  EXPECT_EQ(sha256_file(dir.path().string()), "");  // a folder cannot be read as a file
}

}  // namespace
}  // namespace brisolan
