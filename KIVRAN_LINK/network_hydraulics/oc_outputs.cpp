/*
 * Turns the live state of the operating controls into fixed-length rows of one flat series. At the
 * start, start_oc_results adds up the values per row over the output channels and allocates zeros
 * for the planned records; at each output time OC_store_output fills one row. Both depend on
 * oc_geometry_count for the number of geometry values, so a change to that count and to the
 * writing switch must go together. The channel list given when storing must match the one used for
 * sizing, or values land in the wrong columns.
 */
#include "network_hydraulics/oc_outputs.h"
// Module data: none (the records go into the result store).

#include <algorithm>
#include <string>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"

namespace kivran::network_hydraulics {

namespace nr = kivran::network_reader;
using nr::OperatingControl;

namespace {

// A channel outside the table, or a control number of 0 or past the count, gives null; such a
// channel takes no columns in either sizing or storing.
OperatingControl* control_of(std::span<const std::int32_t> control_of_channel, std::int32_t channel) {
  if (channel < 1 || static_cast<std::size_t>(channel) > control_of_channel.size()) return nullptr;
  const std::int32_t o = core::at1(control_of_channel, channel);
  nr::OperatingControls& all = nr::operating_controls();
  return o >= 1 && o <= all.count() ? &all.at(o) : nullptr;
}

[[noreturn]] void no_record() {
  core::post_message(1, "Should not be here - [OC_store_output]",
                     "Please contact " + std::string(core::kSupportContact));
  core::gis_exits();
}

}  // namespace

std::int32_t oc_geometry_count(const OperatingControl& d) {
  switch (d.oc_type) {
    case nr::kOcWeir: return 2;
    case nr::kOcSluice:
    case nr::kOcSpillway:
    case 5:
    case nr::kOcQChannel: return 1;
    case nr::kOcCulvert: return d.gate_type >= 1 && d.gate_type <= 4 ? 1 : 0;
    case nr::kOcPump: return 0;
    // The file has a column for a circular orifice's diameter or a rectangular one's height
    // and width, none for an orifice of no shape: the record keeps to its columns.
    case nr::kOcPipeFailure: return d.orifice_shape == 1 ? 1 : d.orifice_shape == 2 ? 2 : 0;
    case nr::kOcDamFailure: return 5;
    default: return -1;
  }
}

// A weir with 3 variables takes 1 + 3 + 2 = 6 values. The -1 of a kind without a record counts as
// 0 here, so sizing passes and the run stops at the first store instead.
std::int32_t oc_record_length(std::span<const std::int32_t> control_of_channel, std::span<const std::int32_t> channels) {
  std::int32_t n = 0;
  for (const std::int32_t c : channels)
    if (const OperatingControl* d = control_of(control_of_channel, c))
      n += 1 + d->n_variables + std::max(oc_geometry_count(*d), 0);
  return n;
}

void start_oc_results(std::span<const std::int32_t> control_of_channel, nr::Results1d& out) {
  const nr::OperatingControls& all = nr::operating_controls();
  out.n_operating_controls = std::max(all.n_read, all.count());
  out.oc_values_per_record = oc_record_length(control_of_channel, out.channel_output_order);
  out.oc_series.assign(static_cast<std::size_t>(out.oc_values_per_record) *
                           static_cast<std::size_t>(std::max(out.max_records, 0)),
                       real(0));
}

void OC_store_output(std::span<const std::int32_t> control_of_channel, std::span<const std::int32_t> channels,
                     std::int32_t record, nr::Results1d& out) {
  const std::size_t length = static_cast<std::size_t>(std::max(out.oc_values_per_record, 0));
  if (length == 0 || record < 1) return;
  std::size_t p = core::index0(record) * length;
  const std::size_t end = std::min(p + length, out.oc_series.size());
  // Moves on even when a value is dropped, and writes nothing past the end of this record, so a
  // surplus cannot spill into the next one.
  const auto put = [&](double v) {
    if (p < end) out.oc_series[p] = static_cast<real>(v);
    ++p;
  };
  for (const std::int32_t c : channels) {
    const OperatingControl* found = control_of(control_of_channel, c);
    if (found == nullptr) continue;
    const OperatingControl& d = *found;
    if (oc_geometry_count(d) < 0) no_record();
    put(static_cast<double>(d.status));
    for (std::int32_t k = 1; k <= d.n_variables; ++k) put(d.live_variables[static_cast<std::size_t>(k)].value);
    switch (d.oc_type) {
      case nr::kOcWeir:
        put(d.actual_value_1());
        put(d.actual_value_2());
        break;
      case nr::kOcCulvert:
        if (d.gate_type == 1 || d.gate_type == 2) put(d.actual_value_1());
        else if (d.gate_type == 3 || d.gate_type == 4) put(d.actual_value_2());
        break;
      case nr::kOcPump: break;
      case nr::kOcPipeFailure:
        if (d.orifice_shape >= 1 && d.orifice_shape <= 2) put(d.actual_value_1());
        if (d.orifice_shape == 2) put(d.actual_value_2());
        break;
      case nr::kOcDamFailure: {
        const double depth = d.actual_value_1(), top = d.actual_value_2();
        const double slope = d.current_settings.parameter(4);
        // An unset fraction (below -99998) counts as nothing failed, which gives 1 intact and 0
        // failed.
        const double failed = d.actual_value_3() < -99998.0 ? 0.0 : d.actual_value_3();
        put(depth);
        put(top);
        // Parameter 4 is the tangent of the side angle, so each side narrows by depth / slope:
        // depth 2, top 10 and slope 1 give a bottom of 6. Without a positive slope the sides are
        // vertical.
        put(slope > 0.0 ? top - 2.0 * depth / slope : top);
        put(1.0 - failed);
        put(failed);
        break;
      }
      default:  // the gates and the prescribed-flow channel
        put(d.actual_value_1());
        break;
    }
  }
}

}  // namespace kivran::network_hydraulics
