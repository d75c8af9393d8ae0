#include "network_setup/x1d_check.h"

#include <algorithm>
#include <cmath>

#include "core/console.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gis/gis_close.h"
#include "gis/gis_exits.h"
#include "gis_objects/check_layers.h"
#include "gis_objects/check_settings.h"
#include "gis_objects/empty_templates.h"
#include "gis_objects/mif_styles.h"
#include "network_setup/link_index.h"

namespace kivran::network_setup {
namespace {

constexpr std::size_t kX1dIdLength = 12;

std::string_view id12(std::string_view s) { return s.substr(0, std::min(s.size(), kX1dIdLength)); }
bool same_id(std::string_view a, std::string_view b) { return core::str_equal_nocase(id12(a), id12(b)); }

void duplicated(const X1dCheckCall& c, const std::string& id, double x, double y) {
  if (c.node_pass)
    core::post_message(1, "ERROR 2132 - Node is duplicated or does not exist in external 1D domain.",
                       "External Node ID = " + std::string(core::trim(id)), {}, x, y);
  else
    core::post_message(1, "ERROR 2132 - Channel is duplicated or does not exist in external 1D domain.",
                       "External Channel ID = " + std::string(core::trim(id)), {}, x, y);
}

[[noreturn]] void internal(const std::string& text) {
  core::console_line(text + " " + std::string(core::kSupportContact));
  gis::gisExits();
}

using core::quoted;

template <class T>
void resize(std::vector<T>& v, std::size_t n, T fill) {
  v.resize(n, fill);
}

// The water-level-line references to X1D positions, taken to the external items of their
// pairs. A reference of 0 or below names no item and is kept as it is; one whose item is in no
// pair cannot be, since every item was paired before this runs.
void renumber_wll_refs(std::vector<std::int32_t>& refs, const X1dItems& items) {
  for (std::int32_t& r : refs) {
    if (r <= 0) continue;
    const auto p = std::find(items.network.begin(), items.network.end(), r);
    if (p == items.network.end()) internal("Should not be here mx_1 or mx_2 < 0 in kd_x1d_check - contact");
    r = items.external[static_cast<std::size_t>(p - items.network.begin())];
  }
}

void write_layer(const X1dCheckCall& c, const X1dItems& items) {
  const char* tag = c.node_pass ? "<X1D_NODES>" : "<X1D_CHANS>";
  if (!gis_objects::check_file_wanted(tag, 0)) return;
  int layer = 0;
  gis_objects::write_empty_gis_file(c.node_pass ? "X1D_Nodes" : "X1D_Chans", c.check_prefix, "_check", "P",
                                    c.gis_ext, c.log_unit, layer);
  if (layer <= 0) return;
  const std::size_t n = items.id.size();
  for (std::size_t j = 0; j < n; ++j) {
    const std::string id(core::trim(items.id[j]));
    const std::string index = core::edit_i(items.external[j], 6);
    std::string record, style;
    if (c.node_pass) {
      const bool river = items.unit_type[j] == 19 && j + 1 < n;
      record = quoted(id) + "," + quoted(river ? std::string(core::trim(items.id[j + 1])) : "n/a") + "," + index +
               "," + core::edit_f(items.bed_level[j], 10, 3) + "," + core::edit_f(items.spill_level[j], 10, 3) + "," +
               core::edit_i(items.junction_type[j], 6) + "," + core::edit_i(items.unit_type[j], 6);
      style = "    Symbol (33," + std::to_string(gis_objects::kColourMagenta) + ",5)";
    } else {
      record = quoted(id) + "," + index;
      style = "    Symbol (232," + std::to_string(gis_objects::kColourMagenta) + "," + core::edit_i(16, 3) +
              ",\"Wingdings\",16," + core::edit_i(std::lround(items.angle[j]), 4) + ")";
    }
    gis_objects::write_check_point(layer, items.x[j], items.y[j], record, style);
  }
  gis::gisCloseLayer(layer);
}

}  // namespace

void kd_x1d_check(const X1dCheckCall& c, X1dItems& items, const X1dExternal& ext, bool& error_flag) {
  const std::int32_t n = items.count();
  if (n < 1) return;
  const std::size_t un = static_cast<std::size_t>(n);
  items.external.assign(un, 0);
  items.network.assign(un, 0);

  // Matching: each external item pairs with the first X1D item of its identifier. An X1D item
  // pairs once: an external identifier listed again finds its item taken and is reported, so
  // there are never more pairs than X1D items.
  std::vector<char> paired(un, 0);
  std::vector<std::int32_t>& link = link_index().x1d_link_node;
  std::int32_t pairs = 0;
  for (std::int32_t k = 1; k <= ext.count(); ++k) {
    std::int32_t l = 0;
    for (std::int32_t m = 1; m <= n && l == 0; ++m)
      if (same_id(core::at1(ext.id, k), core::at1(items.id, m))) l = m;
    if (l == 0) continue;
    if (core::at1(paired, l) != 0) {
      duplicated(c, core::at1(ext.id, k), core::at1(items.x, l), core::at1(items.y, l));
      error_flag = true;
      continue;
    }
    core::at1(paired, l) = 1;
    ++pairs;
    core::at1(items.external, pairs) = k;
    core::at1(items.network, pairs) = l;
    if (c.node_pass && static_cast<std::size_t>(k) <= link.size()) core::at1(link, k) = pairs;
  }
  for (std::int32_t l = 1; l <= n; ++l) {
    if (core::at1(paired, l) != 0) continue;
    duplicated(c, core::at1(items.id, l), core::at1(items.x, l), core::at1(items.y, l));
    error_flag = true;
  }
  if (error_flag) return;

  // Into pair order: the external identifiers, the locations the items had.
  const std::vector<double> x0 = items.x, y0 = items.y;
  for (std::size_t j = 0; j < un; ++j) {
    items.id[j] = core::at1(ext.id, items.external[j]);
    items.x[j] = core::at1(x0, items.network[j]);
    items.y[j] = core::at1(y0, items.network[j]);
  }
  if (c.wll_present) {
    if (c.wll_ref_1 != nullptr) renumber_wll_refs(*c.wll_ref_1, items);
    if (c.wll_ref_2 != nullptr) renumber_wll_refs(*c.wll_ref_2, items);
  }

  // The external values; node spill levels as the external scheme gives them, its junction
  // and unit types not taken over.
  if (c.node_pass) {
    resize(items.bed_level, un, 0.0);
    resize(items.spill_level, un, 0.0);
    resize(items.node_value, un, 0.0);
    resize(items.junction_type, un, std::int32_t{0});
    resize(items.unit_type, un, std::int32_t{0});
    for (std::size_t j = 0; j < un; ++j) {
      const std::size_t k = core::index0(items.external[j]);
      items.bed_level[j] = k < ext.bed_level.size() ? ext.bed_level[k] : 0.0;
      items.spill_level[j] = k < ext.spill_level.size() ? ext.spill_level[k] : 0.0;
      items.node_value[j] = k < ext.node_value.size() ? ext.node_value[k] : 0.0;
      items.junction_type[j] = 0;
      items.unit_type[j] = 0;
    }
  } else {
    resize(items.chan_value, un, 0.0);
    resize(items.angle, un, 0.0);
    for (std::size_t j = 0; j < un; ++j) {
      const std::size_t k = core::index0(items.external[j]);
      items.chan_value[j] = k < ext.chan_value.size() ? ext.chan_value[k] : 0.0;
    }
  }
  write_layer(c, items);
  if (std::find(items.external.begin(), items.external.end(), 0) != items.external.end())
    internal("Should not be here [lx1d = 0].  Please contact");
}

}  // namespace kivran::network_setup
