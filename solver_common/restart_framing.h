#pragma once
// The framing of both solver libraries' restart files: a text header, then named records,
// each its name, a line break, raw values and a line break. The header text and the
// records themselves are each library's own.

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kivran::solvers {

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// One record: its name and a line break, the values' bytes, a line break.
inline bool write_record(std::FILE* out, const char* name, const void* values, std::size_t bytes) {
  return std::fprintf(out, "%s\n", name) > 0 && (bytes == 0 || std::fwrite(values, 1, bytes, out) == bytes) &&
         std::fputc('\n', out) != EOF;
}

// A byte cursor over the whole file.
struct Reader {
  const std::vector<unsigned char>& bytes;
  std::size_t at = 0;
  bool end() const { return at >= bytes.size(); }
  void skip_space() {
    while (!end() && std::isspace(bytes[at])) ++at;
  }
  bool literal(const char* text) {
    const std::size_t n = std::strlen(text);
    if (bytes.size() - at < n || std::memcmp(bytes.data() + at, text, n) != 0) return false;
    at += n;
    return true;
  }
  bool number(unsigned& value) {
    skip_space();
    std::size_t digits = 0;
    unsigned long long v = 0;
    while (!end() && std::isdigit(bytes[at]) && digits < 10) {
      v = v * 10 + static_cast<unsigned>(bytes[at] - '0');
      ++at;
      ++digits;
    }
    value = static_cast<unsigned>(v);
    return digits > 0;
  }
  // A whitespace-delimited token, then the one byte after it.
  std::string token() {
    skip_space();
    std::string t;
    while (!end() && !std::isspace(bytes[at])) t.push_back(static_cast<char>(bytes[at++]));
    if (!end()) ++at;
    return t;
  }
  bool raw(void* out, std::size_t size) {
    if (bytes.size() - at < size) return false;
    std::memcpy(out, bytes.data() + at, size);
    at += size;
    return true;
  }
};

inline bool read_file(const std::string& name, std::vector<unsigned char>& bytes) {
  File f(std::fopen(name.c_str(), "rb"));
  if (!f) return false;
  unsigned char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0)
    bytes.insert(bytes.end(), buffer, buffer + n);
  return true;
}

}  // namespace kivran::solvers
