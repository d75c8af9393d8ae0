#include "core/real_text.h"

#include <charconv>

namespace kivran::core {

std::string real_to_shortest_text(real value) {
  char buf[64];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, ptr) : std::string();
}

}  // namespace kivran::core
