// A user's routine set as a modeller would write one: the library's formulas and identities
// as shipped, and its own two hooks, which write what the engine hands them to
// "user_routine_set.txt" in the working folder: each domain at set-up, and the first half
// step of each domain. The model tests put it in the shipped library's place.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <set>
#include <string>

#include "kivran/export.h"
#include "kivran/real.h"

using kivran::real;

namespace {

void write_line(const std::string& line) { std::ofstream("user_routine_set.txt", std::ios::app) << line << "\n"; }

std::string text(const char* name, std::size_t length) {
  std::string s(name, length);
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

}  // namespace

extern "C" {

KIVRAN_EXPORT void UDR_INITIALISATION(const std::int32_t* domain, const std::int32_t* n_domains, const std::int32_t* nx,
                                      const std::int32_t* ny, const std::int32_t* i1, const std::int32_t* j1,
                                      const std::int32_t* i2, const std::int32_t* j2, const real* dx, const real* dy,
                                      const char* name, const real* /*dh*/, const real* dc, const real* /*du*/,
                                      const real* /*dv*/, const std::int32_t* code, const std::int32_t* material,
                                      const std::int32_t* /*soil*/, const real* h, const real* /*u*/,
                                      const real* /*v*/, std::int32_t* /*ints*/, real* /*reals*/,
                                      std::int32_t* /*logicals*/, const std::int32_t* n_ints,
                                      const std::int32_t* n_reals, const std::int32_t* n_logicals,
                                      std::size_t name_length) {
  // Over the active window: the cells with a code, those under more than 10 mm of water
  // (a dry cell holds its wet/dry film), the highest cell centre and the materials met. The beds come as depths below the datum (the elevation
  // with its sign reversed), the materials as their places in the materials file.
  int coded = 0, wet = 0;
  double highest = -1e30;
  std::set<int> materials;
  for (int j = *j1; j <= *j2; ++j) {
    for (int i = *i1; i <= *i2; ++i) {
      const std::size_t at = static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(*nx);
      if (code[at] == 0) continue;
      ++coded;
      if (h[at] + dc[at] > 0.01) ++wet;
      if (-dc[at] > highest) highest = -dc[at];
      materials.insert(material[at]);
    }
  }
  std::string m;
  for (int k : materials) m += " " + std::to_string(k);
  write_line("initialisation: domain " + std::to_string(*domain) + " of " + std::to_string(*n_domains) + ", \"" +
             text(name, name_length) + "\", grid " + std::to_string(*nx) + " by " + std::to_string(*ny) +
             ", window " + std::to_string(*i2 - *i1 + 1) + " by " + std::to_string(*j2 - *j1 + 1) + ", cells " +
             std::to_string(static_cast<double>(*dx)) + " by " + std::to_string(static_cast<double>(*dy)) +
             ", coded " + std::to_string(coded) + ", wet " + std::to_string(wet) + ", highest " +
             std::to_string(highest) + ", materials" + m + ", user values " + std::to_string(*n_ints) + " " +
             std::to_string(*n_reals) + " " + std::to_string(*n_logicals));
}

KIVRAN_EXPORT void UDR_CALCS(const std::int32_t* domain, const std::int32_t* /*n_domains*/, ...) {
  static std::set<int> seen;
  if (seen.insert(*domain).second) write_line("half step: domain " + std::to_string(*domain));
}

}  // extern "C"
