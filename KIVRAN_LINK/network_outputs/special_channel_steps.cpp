/*
 * Collects the special-channel data of a run into one shared object, g_tables, and passes it to
 * the checks, listings and check layers. check_network_special_channels rebuilds the tables and
 * runs the checking or reading pass over them, so it has to come before
 * check_special_channel_kinds and before the listings and layers, which take the tables as they
 * find them. The completion steps assemble call structures from the network, the options and the
 * tables and hand them on. The set-up check and the listings OR their result into the caller's
 * error flag, so an earlier error is kept.
 */
#include "network_outputs/special_channel_steps.h"

#include <algorithm>

#include "kivran/module_reset.h"
#include "network_outputs/completion_stage.h"
#include "network_outputs/nwk_check_layers.h"
#include "network_outputs/section_table_checks.h"
#include "network_reader/channel_structures.h"
#include "network_reader/jolda_options.h"
#include "network_reader/phase_services.h"
#include "network_reader/results_1d.h"
#include "network_setup/completion_steps.h"
#include "network_setup/fixed_field_ids.h"
#include "structure_hydraulics/network_bookkeeping.h"
#include "structure_hydraulics/structure_settings.h"

namespace kivran::network_outputs {

namespace nr = network_reader;
namespace ns = network_setup;

namespace {

// The listing and the layers are given a pointer to this object, so it is refilled by assignment
// and never replaced by another one.
SpecialChannelTables g_tables;
// The constant exists for the effect of its initialiser, which registers the reset during static
// initialisation. It follows g_tables because objects of one source file are initialised in order.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_tables = SpecialChannelTables{}; });

constexpr double kUsManningFactor = 1.486;

// A count of -3 gives an empty span, and a count of 12 over 10 stored channels gives 10. The span
// points into net.channels and holds only until that vector is resized.
std::span<nr::Channel1d> channels_of(nr::Network1d& net) {
  const auto n = static_cast<std::size_t>(std::clamp<std::int32_t>(net.channel_count, 0,
                                                                   static_cast<std::int32_t>(net.channels.size())));
  return {net.channels.data(), n};
}
// The largest of the three counts is used: 40, 55 and 50 give 55, or fewer when less is stored.
std::span<const nr::Node1d> nodes_of(const nr::Network1d& net) {
  const std::int32_t n = std::max({net.total_node_count, net.found_nodes, net.read_node_count});
  return {net.nodes.data(), std::min(static_cast<std::size_t>(std::max(n, 0)), net.nodes.size())};
}
double gravity() { return nr::one_d_settings().us_units ? 32.174 : 9.81; }

std::vector<std::string> curve_names(const nr::Network1d& net) {
  std::vector<std::string> names;
  for (const nr::PitCurveEntry& c : net.pit_curves) names.push_back(c.name);
  return names;
}

// What the readers stored, as the special-channel tables: a bridge's loss table (its LC
// table when given, else its BG table: levels, then losses), the weir and culvert rows.
void gather(SpecialChannelTables& t) {
  // Each pass needs fresh tables, because it adds form losses to the BB tables in place; a second
  // pass over the same rows would add them twice.
  t = SpecialChannelTables{};
  const nr::SectionLines& lines = nr::section_lines();
  // The largest row count has to be known before the first call of bridge(), which sizes levels
  // and losses from it; the row loop below relies on that size.
  for (const nr::BridgeEntry& b : lines.bridges)
    t.max_bridge_table_points = std::max(t.max_bridge_table_points, std::max(b.bg.rows, b.lc.rows));
  for (const nr::BridgeEntry& b : lines.bridges) {
    const structure_hydraulics::TaTable& table = b.lc_present ? b.lc : b.bg;
    BridgeEntry& e = t.bridge(++t.n_bridge_entries);
    e.channel = b.channel;
    // The value -1 marks an entry without a table: finish_bridges takes a value above 0 as a table
    // and one below 0 as an entry it may still fill.
    e.n_points = table.rows > 0 ? table.rows : -1;
    for (std::int32_t r = 0; r < table.rows; ++r) {
      const auto k = static_cast<std::size_t>(r);
      // A table whose vectors are shorter than its row count is padded with zeros.
      e.levels[k] = k < table.elevation.size() ? static_cast<double>(table.elevation[k]) : 0.0;
      e.losses[k] = k < table.width.size() ? static_cast<double>(table.width[k]) : 0.0;
    }
  }
  // Every BB bridge has an entry that carries its entrance and exit losses and its deck's
  // term 1 / Cd^2: its table's, or one without a table (which its form loss may complete
  // later, the deck's term as the loss at its top).
  const nr::Network1d& net = nr::network_1d();
  const auto channels = static_cast<std::int32_t>(std::min(net.channels.size(), static_cast<std::size_t>(std::max(net.channel_count, 0))));
  for (std::int32_t c = 1; c <= channels; ++c) {
    const nr::Channel1d& ch = core::at1(net.channels, c);
    if (ch.kind != 22) continue;
    std::int32_t found = 0;
    // Reusing the entry made above keeps a BB channel with a table from getting a second one,
    // which would upset the entry count that finish_counts compares with the channels.
    for (std::int32_t k = 1; k <= t.n_bridge_entries && found == 0; ++k)
      if (core::at1(t.bridges, k).channel == c) found = k;
    if (found == 0) {
      found = ++t.n_bridge_entries;
      t.bridge(found).channel = c;
      t.bridge(found).n_points = -1;
    }
    BridgeEntry& e = t.bridge(found);
    // The floor keeps the division below finite: a coefficient of 0.5 gives a deck term of 4, and
    // one of 0 gives 1e12.
    const double cd = std::max(static_cast<double>(ch.bridge_coefficients[0]), 1e-6);
    e.entrance_loss = ch.bridge_coefficients[2];
    e.exit_loss = ch.bridge_coefficients[3];
    e.deck_term = 1.0 / (cd * cd);
    // Without a table the factor only carries the deck's term, until finish_bridges moves it to
    // the loss of the top row and sets the factor to 1.
    if (e.n_points < 0) e.inverse_factor = e.deck_term;
  }
  const nr::StructureTables& s = nr::structure_tables();
  for (const nr::WeirParameterRow& w : s.weirs) {
    WeirEntry& e = t.weir(++t.n_weir_entries);
    e.channel = w.channel;
    std::copy(w.e.begin(), w.e.end(), e.c.begin());
  }
  for (const nr::CulvertParameterRow& c : s.culverts) {
    CulvertEntry& e = t.culvert(++t.n_culvert_entries);
    e.channel = c.channel;
    e.n_barrels = c.barrels;
    // The order has to match the CV records of the older files, which store the two contractions
    // first and then the two values limited to 0 to 1.
    e.c = {c.height_contraction, c.width_contraction, c.entry_loss, c.exit_factor};
  }
}

ListingCall listing_call(nr::Network1d& net, const std::vector<std::string>& curves) {
  ListingCall lc;
  lc.unit = structure_hydraulics::structure_settings().results_unit_1d;
  lc.channels = channels_of(net);
  lc.nodes = nodes_of(net);
  lc.tables = &g_tables;
  lc.channel_output_order = nr::results_1d().channel_output_order;
  lc.channel_id_width = nr::jolda_options().id_width_channel;
  lc.g = gravity();
  lc.title = completion_state().title;
  lc.curve_names = curves;
  return lc;
}

// With call.listing set, both routines write the listing and return before a pass starts, so form
// losses are not added again. The call points at the local lc, which has to live until the routine
// returns.
void list_properties(nr::Network1d& net, int log_unit, bool& error, bool original) {
  const std::vector<std::string> curves = curve_names(net);
  const ListingCall lc = listing_call(net, curves);
  SpecialChannelCall call;
  call.log_unit = log_unit;
  call.listing = &lc;
  original ? read_special_channels(call) : list_channel_properties(call);
  error = error || call.error;
}

}  // namespace

void list_channel_properties_2013(nr::Network1d& net, int log_unit, bool& error) {
  list_properties(net, log_unit, error, false);
}
void read_special_channels_original(nr::Network1d& net, int log_unit, bool& error) {
  list_properties(net, log_unit, error, true);
}

void check_completion_section_tables(nr::Network1d& net, bool node_mode, const ns::UnitLabels& labels, int) {
  const nr::JoldaOptions& o = nr::jolda_options();
  SectionTableCall call;
  call.unit = structure_hydraulics::structure_settings().results_unit_1d;
  call.nodes = node_mode;
  call.channel_id_width = o.id_width_channel;
  call.length_label = labels.length_label;
  call.area_label = labels.area_label;
  // The conveyance factor is 1.486 in US units and 1 in metric ones.
  call.conveyance_k = nr::one_d_settings().us_units ? kUsManningFactor : 1.0;
  call.storage_above_obvert_channel_width = o.obvert_channel_width;
  call.manholes_all_junctions = o.manholes_all_junctions;
  const nr::Results1d& r = nr::results_1d();
  std::vector<SectionTableItem> items = node_mode ? node_section_items(nodes_of(net), r.node_output_order)
                                                  : channel_section_items(channels_of(net), r.channel_output_order);
  check_section_tables(call, items);
}

void write_completion_nwk_check_layers(nr::Network1d& net, int log_unit, bool) {
  const nr::JoldaOptions& o = nr::jolda_options();
  const std::vector<std::string> curves = curve_names(net);
  NwkCheckLayersCall call;
  call.log_unit = log_unit;
  // No output approach of this build is older than 2016, so the layers are always wanted.
  call.wanted = true;
  call.nodes = nodes_of(net);
  call.channels = channels_of(net);
  call.tables = &g_tables;
  // A negative connector count gives an empty span, and a count above the storage is cut to it.
  call.connectors = {net.connectors.data(), std::min(net.connectors.size(),
                                                     static_cast<std::size_t>(std::max(net.connector_count, 0)))};
  const nr::Results1d& r = nr::results_1d();
  call.node_output_order = r.node_output_order;
  call.channel_output_order = r.channel_output_order;
  call.curve_names = curves;
  call.g = gravity();
  call.manholes_read = nr::one_d_settings().manholes_read;
  call.check_prefix = o.check_prefix;
  call.gis_extension = nr::one_d_settings().gis_extension;
  write_nwk_check_layers(call);
}

SpecialChannelTables& special_channel_tables() { return g_tables; }

void check_network_special_channels(bool routine_2013, bool& error) {
  nr::Network1d& net = nr::network_1d();
  gather(g_tables);
  std::span<nr::Channel1d> channels = channels_of(net);
  // The pass works on copies of the channels, in the same order as the network's own, which lets
  // take_adjust_flags match them by position afterwards.
  std::vector<SpecialChannel> views = special_channel_views(channels);
  SpecialChannelCall call;
  call.log_unit = nr::one_d_settings().log_unit;
  call.channels = views;
  call.tables = &g_tables;
  call.temporary_unit = net.scratch_channel_unit;
  // Only a unit number above 0 stands for a temporary file; without one the pass skips the record
  // reading.
  call.temporary_file = net.scratch_channel_unit > 0;
  routine_2013 ? list_channel_properties(call) : read_special_channels(call);
  // The pass closes the unit through the call, so the number it leaves there is copied back to the
  // network.
  net.scratch_channel_unit = call.temporary_unit;
  take_adjust_flags(views, channels);
  error = error || call.error;
}

void check_special_channel_kinds(bool routine_2013, bool& error) {
  const nr::Network1d& net = nr::network_1d();
  const auto channels = [](const auto& entries) {
    std::vector<std::int32_t> v;
    v.reserve(entries.size());
    for (const auto& e : entries) v.push_back(e.channel);
    return v;
  };
  // The lists are taken from the tables as the last pass left them, with entry k of a list
  // belonging to table k. Both calls below take them in the same order: bridges, weirs, variable
  // geometry, culverts.
  const std::vector<std::int32_t> b = channels(g_tables.bridges), w = channels(g_tables.weirs),
                                  g = channels(g_tables.vgs), c = channels(g_tables.culverts);
  const std::size_t n = static_cast<std::size_t>(std::max(net.channel_count, 0));
  std::vector<std::int32_t> entry_of(n, 0);
  if (!routine_2013) {
    ns::check_channel_kind(net, {b, w, g, c}, entry_of, error);
    return;
  }
  std::vector<std::string> ids(n), types(n);
  std::vector<std::int32_t> kinds(n);
  // Bytes are used instead of bool because a vector of bool has no contiguous storage to hand
  // over.
  std::vector<std::uint8_t> vg(n);
  std::vector<real> x(n), y(n);
  for (std::size_t k = 0; k < n; ++k) {
    const nr::Channel1d& ch = net.channels[k];
    ids[k] = ch.id;
    types[k] = ch.type;
    kinds[k] = ch.kind;
    vg[k] = ch.variable_geometry ? 1 : 0;
    x[k] = static_cast<real>(ch.x);
    y[k] = static_cast<real>(ch.y);
  }
  structure_hydraulics::find_channel_of_kind(entry_of, {ids, kinds, types, vg, x, y}, {b, w, g, c}, error);
}

// The structures phase lists (2013) or reads (older routine) the special channels.
void check_special_channels_phase(bool routine_2013, bool, bool& error) {
  check_network_special_channels(routine_2013, error);
}

}  // namespace kivran::network_outputs
