#include "run_outputs/structure_links.h"

#include <algorithm>
#include <cstdlib>

#include "boundaries_2d/init_2d.h"
#include "cell_selection/po_regions.h"
#include "cell_selection/qt_mesh.h"
#include "cell_selection/qt_po_links.h"
#include "cell_selection/structure_groups.h"
#include "commands/pass2.h"
#include "core/text.h"
#include "kivran/module_reset.h"
#include "network_reader/network_tables.h"
#include "network_reader/results_1d.h"
#include "network_reader/structure_flow_entries.h"
#include "network_setup/structure_groups.h"
#include "output_formats/ts_netcdf_file.h"
#include "output_formats/ts_netcdf_names.h"
#include "domain_binding/init_2d_adapter.h"
#include "classic_run/plot_values.h"
#include "run_state/structure_group_tables.h"

namespace kivran::run_outputs {

namespace {

namespace nr = kivran::network_reader;
namespace rs = kivran::run_state;

constexpr int kQsType = 37;
constexpr int kRlLineType = 38;
constexpr std::size_t kStructureNameLength = 32;

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { structure_flow_table().reset(); });

std::vector<commands::PlotOutputTables>& po_tables() { return commands::domain_plot_outputs().tables; }

// The largest record number that a domain's items of `type` name in i2 (reporting items
// number theirs negatively).
std::int32_t records_named(const commands::PlotOutputTables& t, int type) {
  std::int32_t n = 0;
  for (const commands::PoEntry& e : t.entries)
    if (e.type == type) n = std::max(n, std::abs(e.i2));
  return n;
}

std::int32_t rl_regions_of(int domain) {
  const std::vector<cell_selection::PoRegionTables>& r = cell_selection::po_region_store().per_domain;
  return domain >= 1 && static_cast<std::size_t>(domain) <= r.size()
             ? r[static_cast<std::size_t>(domain - 1)].rl_regions
             : 0;
}

// The network's structure groups, after the QS lines' records.
void append_network_groups(StructureFlowTable& t) {
  for (const network_setup::StructureGroup& g : network_setup::structure_group_table().groups) {
    time_step::StructureGroupRecord r;
    r.link_count = g.below_deck_count;
    r.above_count = g.above_deck_count;
    std::copy(g.below_deck_channels.begin(), g.below_deck_channels.end(), r.links.begin());
    std::copy(g.above_deck_channels.begin(), g.above_deck_channels.end(), r.above.begin());
    r.structure_line = g.lead_channel;
    std::copy(g.further.begin(), g.further.end(), r.flow_fields.begin());
    r.name = g.group_name;
    t.records.push_back(r);
  }
}

// Every domain's QS lines, then the network's structure groups; the reporting-location
// totals the plot output keeps, sized for the network's locations and every domain's items.
void build_table() {
  StructureFlowTable& t = structure_flow_table();
  t.reset();
  std::int32_t rl_lines = 0, rl_regions = 0;
  for (std::size_t d = 0; d < po_tables().size(); ++d) {
    t.qs_before.push_back(t.qs_count);
    t.qs_count += records_named(po_tables()[d], kQsType);
    rl_lines = std::max(rl_lines, records_named(po_tables()[d], kRlLineType));
    rl_regions = std::max(rl_regions, rl_regions_of(static_cast<int>(d + 1)));
  }
  t.records.resize(static_cast<std::size_t>(t.qs_count));
  append_network_groups(t);
  nr::ReportingLocations& rl = nr::reporting_locations();
  for (auto& table : rl.tables)
    for (nr::RlRecord& r : table) r.has_offset = false;
  rl.offsets[0].assign(rl.tables[0].size(), real(-99999));
  rl.offsets[1].assign(std::max(rl.tables[1].size(), static_cast<std::size_t>(rl_lines)), real(0));
  rl.offsets[2].assign(std::max(rl.tables[2].size(), static_cast<std::size_t>(rl_regions)), real(0));
}

// The domain's items and flow lines as the linking pass reads them, the links written back
// into the flow lines' elements afterwards.
// The vertices of each channel that leads a structure group, by channel number (from 1).
template <class Line>
std::vector<Line> structure_lines(const StructureFlowTable& t) {
  nr::Network1d& net = nr::network_1d();
  std::vector<Line> lines(static_cast<std::size_t>(std::max(net.channel_count, 0)));
  for (std::size_t g = static_cast<std::size_t>(t.qs_count); g < t.records.size(); ++g) {
    const std::int32_t c = t.records[g].structure_line;
    if (c < 1 || c > net.channel_count || static_cast<std::size_t>(c) > net.channels.size()) continue;
    lines[static_cast<std::size_t>(c - 1)] = {net.channel(c).vertex_x, net.channel(c).vertex_y};
  }
  return lines;
}

void link_domain(int domain, const rs::Workspace5& w) {
  StructureFlowTable& t = structure_flow_table();
  commands::PlotOutputTables& pt = po_tables()[static_cast<std::size_t>(domain - 1)];
  time_step::PoItems items;
  for (const commands::PoEntry& e : pt.entries) {
    std::int32_t ipo2 = e.i2;
    if (e.type == kQsType) ipo2 = qs_record_number(domain, e.i2);
    // Flow items of the cell-line method have no flow line to link.
    else if (e.type >= 30 && e.type <= 39 && e.i1 >= 0)
      ipo2 = 0;
    items.object.push_back(e.i1);
    items.ipo2.push_back(ipo2);
    items.type.push_back(e.type);
    items.name.push_back(e.name);
  }
  std::vector<time_step::PoObject> objects;
  for (const commands::FlowlineRecord& r : pt.flow_lines) {
    time_step::PoObject& o = objects.emplace_back();
    o.side_count = r.n_elements;
    for (const commands::FlowlineElement& el : r.elements)
      o.sides.push_back({el.i, el.j, el.kind, el.constriction});
    o.x = r.object_x;
    o.y = r.object_y;
  }
  time_step::ConstrictionSides fc;
  for (const geometry_control::LfcRow& r : domain_binding::domain_layered_fc_rows(domain)) {
    fc.type.push_back(r.type);
    fc.i.push_back(r.i);
    fc.j.push_back(r.j);
  }
  const boundaries_2d::Init2dDomain& start = domain_binding::init_2d_domain(domain, w);
  // A structure line is drawn by its channel; only the channels that lead a group are read.
  const std::vector<time_step::StructureLine> lines = structure_lines<time_step::StructureLine>(t);
  const nr::ReportingLocations& network_rl = nr::reporting_locations();
  time_step::ReportingLocations locations;
  locations.lines.resize(network_rl.offsets[1].size());
  locations.regions.resize(network_rl.offsets[2].size());

  time_step::StructureLinkInput in;
  in.items = &items;
  in.constrictions = &fc;
  in.levels = {start.grids.obvert_u, start.grids.obvert_v, start.g.nx};
  in.objects = &objects;
  in.groups = &t.records;
  in.structure_lines = &lines;
  in.locations = &locations;
  in.geometry = time_step::working_domain_geometry();
  time_step::link_2d_structure_groups(in);

  for (std::size_t r = 0; r < objects.size(); ++r) {
    std::vector<commands::FlowlineElement>& els = pt.flow_lines[r].elements;
    for (std::size_t e = 0; e < els.size() && e < objects[r].sides.size(); ++e)
      els[e].constriction = objects[r].sides[e].link;
  }
  nr::ReportingLocations& rl = nr::reporting_locations();
  for (std::size_t k = 1; k <= 2; ++k) {
    const std::vector<time_step::ReportingLocation>& linked = k == 1 ? locations.lines : locations.regions;
    for (std::size_t i = 0; i < linked.size() && i < rl.tables[k].size(); ++i)
      if (linked[i].po_link == 1) rl.tables[k][i].has_offset = true;
  }
}

// The table as the 1D step totals it, the result store and the time-series file count it and
// the check tables show it.
void publish_table() {
  const StructureFlowTable& t = structure_flow_table();
  std::vector<nr::StructureFlowEntry>& entries = nr::structure_flow_entries().entries;
  entries.assign(t.records.size(), nr::StructureFlowEntry{});
  std::vector<std::string> names;
  for (std::size_t g = 0; g < t.records.size(); ++g) {
    const time_step::StructureGroupRecord& r = t.records[g];
    nr::StructureFlowEntry& e = entries[g];
    e.count_1 = r.link_count;
    e.count_2 = r.above_count;
    std::copy(r.links.begin(), r.links.end(), e.list_1.begin());
    std::copy(r.above.begin(), r.above.end(), e.list_2.begin());
    e.reference = r.structure_line;
    names.push_back(core::pad(core::trim(r.name).substr(0, kStructureNameLength), kStructureNameLength));
  }
  const auto m = static_cast<std::int32_t>(t.records.size());
  nr::Results1d& results = nr::results_1d();
  results.n_structures = m;
  results.sq_series.assign(
      static_cast<std::size_t>(m) * static_cast<std::size_t>(std::max(results.max_records, 0)),
      real(nr::kUnset));
  results.structure_names = names;
  output_formats::ts_nc_file().n_structures = m;

  // A QS line's row lists the lead channels of the groups it crosses, reversed for a group
  // crossed from its other side.
  rs::StructureGroupTables& check = rs::structure_group_tables();
  check.groups.clear();
  check.channel_ids.clear();
  nr::Network1d& net = nr::network_1d();
  for (std::int32_t c = 1; c <= net.channel_count && static_cast<std::size_t>(c) <= net.channels.size(); ++c)
    check.channel_ids.push_back(net.channel(c).id);
  for (std::size_t g = 0; g < t.records.size(); ++g) {
    const time_step::StructureGroupRecord& r = t.records[g];
    cell_selection::StructureGroup& c = check.groups.emplace_back();
    c.name = r.name;
    c.upstream_object = r.hu_item;
    c.downstream_object = r.hd_item;
    c.value1 = r.flow_values[0];
    c.value2 = r.flow_values[1];
    if (g < static_cast<std::size_t>(t.qs_count)) {
      c.primary = cell_selection::kGroupPrimaryIs2D;
      for (std::int32_t k = 0; k < std::min(r.link_count, time_step::kMaxStructureLinks); ++k) {
        const std::int32_t linked = r.links[static_cast<std::size_t>(k)];
        const std::size_t to = static_cast<std::size_t>(std::abs(linked));
        if (to < 1 || to > t.records.size()) continue;
        const std::int32_t lead = t.records[to - 1].structure_line;
        c.below[static_cast<std::size_t>(c.n_below++)] = linked < 0 ? -lead : lead;
      }
    } else {
      c.primary = r.structure_line;
      c.n_below = r.link_count;
      c.n_above = r.above_count;
      std::copy(r.links.begin(), r.links.end(), c.below.begin());
      std::copy(r.above.begin(), r.above.end(), c.above.begin());
    }
  }
}

}  // namespace

StructureFlowTable& structure_flow_table() {
  static StructureFlowTable t;
  return t;
}

std::int32_t qs_record_number(int domain, std::int32_t k) {
  const StructureFlowTable& t = structure_flow_table();
  if (domain < 1 || static_cast<std::size_t>(domain) > t.qs_before.size() || k < 1) return 0;
  const std::int32_t g = t.qs_before[static_cast<std::size_t>(domain - 1)] + k;
  return g <= t.qs_count ? g : 0;
}

void setup_domain_structure_groups(int domain, int /*log_unit*/, const rs::Workspace5& w, std::int32_t& groups) {
  if (domain == 1) build_table();
  if (domain >= 1 && static_cast<std::size_t>(domain) <= po_tables().size()) link_domain(domain, w);
  publish_table();
  groups = static_cast<std::int32_t>(structure_flow_table().records.size());
}

void setup_quadtree_structure_groups(std::int32_t& groups) {
  StructureFlowTable& t = structure_flow_table();
  t.reset();
  std::vector<cell_selection::QtPoObject>& objects = cell_selection::qt_model().po_objects;
  // One record per QS line of the mesh, numbered as they were read.
  for (const cell_selection::QtPoObject& o : objects) t.qs_count = std::max(t.qs_count, o.qs_index);
  t.qs_before.push_back(0);
  t.records.resize(static_cast<std::size_t>(t.qs_count));
  append_network_groups(t);
  for (cell_selection::QtPoObject& o : objects)
    if (o.qs_index >= 1) {
      o.structure_group = o.qs_index;
      core::at1(t.records, o.qs_index).name = std::string(core::trim(o.name));
    }
  // The lines' links: the level objects of their names and the groups whose structure
  // lines they cross, found on the table's check form and written back.
  std::vector<cell_selection::StructureGroup> check(t.records.size());
  for (std::size_t g = static_cast<std::size_t>(t.qs_count); g < t.records.size(); ++g)
    check[g].primary = t.records[g].structure_line;
  const std::vector<cell_selection::StructureLine> lines = structure_lines<cell_selection::StructureLine>(t);
  cell_selection::link_structure_po_groups(check, lines);
  for (std::size_t g = 0; g < static_cast<std::size_t>(t.qs_count); ++g) {
    time_step::StructureGroupRecord& r = t.records[g];
    const cell_selection::StructureGroup& c = check[g];
    r.link_count = std::min(c.n_below, time_step::kMaxStructureLinks);
    for (std::int32_t k = 0; k < r.link_count; ++k) r.links[static_cast<std::size_t>(k)] = c.below[static_cast<std::size_t>(k)];
    // A line that crosses groups totals their flows in the 1D step.
    r.structure_line = c.primary == cell_selection::kGroupPrimaryIs2D ? -1 : 0;
    r.flow_fields.fill(-1);
    r.hu_item = c.upstream_object;
    r.hd_item = c.downstream_object;
  }
  publish_table();
  groups = static_cast<std::int32_t>(t.records.size());
}

void accumulate_domain_rl_volumes(int domain, const rs::Workspace5& w) {
  if (domain < 1 || static_cast<std::size_t>(domain) > po_tables().size()) return;
  const boundaries_2d::Init2dDomain& start = domain_binding::init_2d_domain(domain, w);
  const boundaries_2d::Init2dGrids& G = start.grids;
  classic_run::PoGrid g;
  g.nx = start.g.nx;
  g.ny = start.g.ny;
  g.width_i = g.width_j = start.cell_size;
  g.h = G.h_prev;
  g.dc = G.zc;
  g.wet = G.further_cell_flag;
  g.storage = G.srf;
  classic_run::PoDomainState d;
  d.objects = po_tables()[static_cast<std::size_t>(domain - 1)].entries;
  std::vector<cell_selection::PoRegionTables>& regions = cell_selection::po_region_store().per_domain;
  if (static_cast<std::size_t>(domain) <= regions.size())
    d.regions = regions[static_cast<std::size_t>(domain - 1)].locations;
  d.rl_region_totals = nr::reporting_locations().offsets[2];
  classic_run::rl_initial_volume(g, d);
}

void write_rl_names_to_netcdf() {
  const nr::ReportingLocations& rl = nr::reporting_locations();
  time_step::ReportingLocations locations;
  std::vector<time_step::ReportingLocation>* kinds[3] = {&locations.points, &locations.lines, &locations.regions};
  for (std::size_t k = 0; k < 3; ++k)
    for (const nr::RlRecord& r : rl.tables[k]) kinds[k]->push_back({r.ints[1], 0, r.rl_name});
  std::array<std::string, 3> variables;
  for (std::size_t k = 0; k < 3; ++k) variables[k] = output_formats::ts_nc_tables().rl_type[k + 1].variable;
  // Each kind's names go to the name variable beside its values.
  time_step::write_rl_netcdf_names(
      locations,
      [](std::string_view variable, const std::vector<std::string>& names) {
        const output_formats::TsNcFile& file = output_formats::ts_nc_file();
        for (std::size_t k = 1; k <= 3; ++k)
          if (core::trim(output_formats::ts_nc_tables().rl_type[k].variable) == variable)
            output_formats::ts_nc_put_text(file.ncid, file.var_rl_names[k], output_formats::kTsNameLength,
                                           names, variable);
      },
      variables);
}

}  // namespace kivran::run_outputs
