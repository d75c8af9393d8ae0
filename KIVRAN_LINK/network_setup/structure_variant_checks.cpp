// Module data: none (reads the network and control tables, writes messages).
#include "network_setup/structure_variant_checks.h"

#include <string>

#include "core/text.h"
#include "network_reader/network_tables.h"
#include "network_reader/operating_controls.h"
#include "structure_hydraulics/sh_messages.h"

namespace kivran::network_setup {

namespace {

// Walks the network's channels in one pass and matches their kinds against the codes below. PF and
// DF kinds are refused outright, while for an R culvert with a control the result of other_method
// decides. A refusal doesn't end the walk, so one set-up run reports all refused channels. Both
// tables must be filled before the call.
constexpr std::int32_t kGatedCulvert = 7;  // R
constexpr std::int32_t kPipeFailure = 30;  // PF
constexpr std::int32_t kBreach = 31;       // DF

// The first control method other than 1 among the definition's defaults and blocks; 1 when
// every method that is given is 1.
std::int32_t other_method(const network_reader::OperatingControl& d) {
  const std::int32_t m = d.default_settings.mode(1);
  // An unset entry is skipped, since its marker differs from 1 and would pass for a method.
  // Defaults of 1 with blocks unset, 4 and 2 give 4.
  if (m != network_reader::kOcUnsetInt && m != 1) return m;
  for (const network_reader::OcBlock& b : d.blocks) {
    const std::int32_t k = b.settings.mode(1);
    if (k != network_reader::kOcUnsetInt && k != 1) return k;
  }
  return 1;
}

}  // namespace

bool check_structure_variant(bool culvert_method_f) {
  if (!culvert_method_f) return true;
  network_reader::Network1d& net = network_reader::network_1d();
  auto& controls = network_reader::operating_controls();
  bool ok = true;
  for (std::int32_t k = 1; k <= net.channel_count; ++k) {
    const network_reader::Channel1d& ch = net.channel(k);
    const std::string id(core::trim(ch.id));
    if (ch.kind == kPipeFailure || ch.kind == kBreach) {
      structure_hydraulics::sh_message(
          0, ch.x, ch.y,
          "ERROR 1147 - Channel " + id + " is a " + (ch.kind == kPipeFailure ? "PF" : "DF") +
              " channel, which is not supported with Culvert Flow == Method F.");
      ok = false;
    } else if (ch.kind == kGatedCulvert && ch.oc_number > 0 && ch.oc_number <= controls.count()) {
      // Only control numbers from 1 to count() get here, so at() stays inside the table.
      const std::int32_t m = other_method(controls.at(ch.oc_number));
      if (m != 1) {
        structure_hydraulics::sh_message(0, ch.x, ch.y,
                                         "ERROR 1148 - Operated R culvert " + id + " uses control method " +
                                             structure_hydraulics::int_text(m) +
                                             "; only method 1 is supported with Culvert Flow == Method F.");
        ok = false;
      }
    }
  }
  // The flag is only raised here: a pass without refusals leaves an error set by an earlier check
  // standing.
  if (!ok) net.setup_error = true;
  return ok;
}

}  // namespace kivran::network_setup
