// The type text of a network layer object turned into its type flags. The two-letter tokens
// of the newer structures are taken out of the text first, so that their letters do not also
// read as the one-letter types (RG is not R and G, BB not B).

#include <array>
#include <string_view>

#include "core/text.h"
#include "network_reader/nwk_object.h"

namespace kivran::network_reader {

namespace {
constexpr std::size_t kTypeWidth = 8;

bool has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }
}  // namespace

bool take_type_token(std::string& type, std::string token) {
  while (!token.empty() && token.back() == ' ') token.pop_back();
  if (token.empty()) return false;
  const std::string upper = core::str_upper(type);
  const std::size_t at = upper.find(core::str_upper(token));
  if (at == std::string::npos) return false;
  type.erase(at, token.size());
  if (type.size() < kTypeWidth) type.append(kTypeWidth - type.size(), ' ');
  return true;
}

NwkTypeFlags decode_nwk_type(const std::string& type, std::int32_t defaults_year) {
  NwkTypeFlags f;
  std::string t = core::str_upper(type);
  if (t.size() < kTypeWidth) t.append(kTypeWidth - t.size(), ' ');
  if (defaults_year >= 2013) {
    f.rg = take_type_token(t, "RG");
    f.sg = take_type_token(t, "SG");
    f.sp = take_type_token(t, "SP");
    f.bb = take_type_token(t, "BB");
    static constexpr std::array<std::string_view, 9> kWeirs = {"WB", "WC", "WD", "WO", "WR", "--", "WT", "WV", "WW"};
    for (std::size_t k = 0; k < kWeirs.size(); ++k) {
      if (take_type_token(t, std::string(kWeirs[k]))) {
        f.weir_code = static_cast<std::int32_t>(12 + k);
        break;
      }
    }
    if (f.rg || f.sg) {
      // A gate reads its weir label for itself; the channel is not a weir.
      f.gate_weir_code = f.weir_code != 0 ? f.weir_code : 21;
      f.weir_code = 0;
    }
    f.o = has(t, "O");
    f.p = has(t, "P");
  }
  f.b = has(t, "B");
  f.c = has(t, "C");
  f.g = has(t, "G");
  f.i = has(t, "I");
  f.m = has(t, "M");
  f.q = has(t, "Q");
  f.r = has(t, "R");
  f.s = has(t, "S");
  f.pf = has(t, "PF");
  f.df = has(t, "DF");
  f.w = has(t, "W") || f.weir_code != 0;
  f.v = f.w && has(t, "V");
  f.weir_over_top = f.weir_code == 0 && f.w && (f.b || f.c || f.bb || f.r_flag() || f.i);
  return f;
}

}  // namespace kivran::network_reader
