#include "log_buffer.h"

#include <memory>

namespace brisolan {

void LogBuffer::push_log(std::string text) {
  text += '\n';
  std::lock_guard lock(mutex_);
  if (count_ == kCapacity) {
    ring_[head_] = std::move(text);
    head_ = (head_ + 1) % kCapacity;
  } else {
    ring_[(head_ + count_) % kCapacity] = std::move(text);
    ++count_;
  }
}

std::string LogBuffer::get_logs() const {
  std::lock_guard lock(mutex_);
  std::string out;
  for (std::size_t i = 0; i < count_; ++i) {
    if (i) out += '\n';
    out += ring_[(head_ + i) % kCapacity];
  }
  return out;
}

std::size_t LogBuffer::size() const {
  std::lock_guard lock(mutex_);
  return count_;
}

namespace {

// What the bytes at `p` hold (`avail` of them, at least 1): `length` is the size of the
// sequence its first byte announces (0 when that byte cannot start one), `valid` how many
// leading bytes fit that sequence (at least 1). The sequence is well-formed when both are equal;
// otherwise `valid` bytes form the maximal subpart that one U+FFFD replaces.
struct SequenceScan {
  std::size_t length;
  std::size_t valid;
};

SequenceScan scan_sequence(const unsigned char* p, std::size_t avail) {
  const unsigned char b0 = p[0];
  if (b0 < 0x80) return {1, 1};
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF)
    need = 2;
  else if (b0 == 0xE0) {
    need = 3;
    lo = 0xA0;
  } else if (b0 >= 0xE1 && b0 <= 0xEC)
    need = 3;
  else if (b0 == 0xED) {
    need = 3;
    hi = 0x9F;
  } else if (b0 >= 0xEE && b0 <= 0xEF)
    need = 3;
  else if (b0 == 0xF0) {
    need = 4;
    lo = 0x90;
  } else if (b0 >= 0xF1 && b0 <= 0xF3)
    need = 4;
  else if (b0 == 0xF4) {
    need = 4;
    hi = 0x8F;
  } else
    return {0, 1};
  std::size_t i = 1;
  for (; i < need && i < avail; ++i) {
    const unsigned char b = p[i];
    const unsigned char l = i == 1 ? lo : 0x80, h = i == 1 ? hi : 0xBF;
    if (b < l || b > h) break;
  }
  return {need, i};
}

}  // namespace

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto [length, valid] = scan_sequence(p + i, bytes.size() - i);
    if (valid == length) {
      out.append(bytes.substr(i, length));
    } else {
      out += "\xEF\xBF\xBD";
    }
    i += valid;
  }
  return out;
}

std::size_t utf8_safe_cut(std::string_view bytes, std::size_t limit) {
  if (bytes.size() <= limit) return bytes.size();
  std::size_t cut = limit;
  // Step back over at most three continuation bytes to the start of a sequence.
  for (int i = 0; i < 3 && cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80; ++i) --cut;
  if ((static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80 || cut == 0) return limit;
  return cut;
}

std::size_t LineReader::emit_full_pieces(std::string_view raw) {
  std::size_t done = 0;
  while (raw.size() - done > maxLine_) {
    const std::size_t cut = utf8_safe_cut(raw.substr(done), maxLine_);
    sink_(to_valid_utf8(raw.substr(done, cut)));
    done += cut;
  }
  return done;
}

void LineReader::emit(std::string_view raw, bool strip) {
  if (strip && !raw.empty() && raw.back() == '\n') {
    raw.remove_suffix(1);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
  }
  raw.remove_prefix(emit_full_pieces(raw));
  sink_(to_valid_utf8(raw));
}

void LineReader::feed(std::string_view chunk) {
  while (!chunk.empty()) {
    const std::size_t nl = chunk.find('\n');
    const std::size_t take = nl == std::string_view::npos ? chunk.size() : nl + 1;
    pending_.append(chunk.substr(0, take));
    chunk.remove_prefix(take);
    if (nl != std::string_view::npos) {
      emit(pending_, true);
      pending_.clear();
    } else {
      // No line break yet: hand on full pieces so memory stays bounded. A "\r" at the end may
      // be the first half of the line's "\r\n": it is not part of any piece yet.
      std::string_view body = pending_;
      if (!body.empty() && body.back() == '\r') body.remove_suffix(1);
      pending_.erase(0, emit_full_pieces(body));
    }
  }
}

void LineReader::finish() {
  if (!pending_.empty()) emit(pending_, true);
  pending_.clear();
}

void read_core_stderr(ByteSource& source, LogBuffer& logs) {
  constexpr std::size_t kBufferSize = 8192;
  const auto buffer = std::make_unique<char[]>(kBufferSize);
  LineReader reader([&logs](std::string line) { logs.push_log(std::move(line)); });
  for (;;) {
    const long n = source.read(buffer.get(), kBufferSize);
    if (n <= 0) break;
    reader.feed(std::string_view(buffer.get(), static_cast<std::size_t>(n)));
  }
  reader.finish();
}

}  // namespace brisolan
