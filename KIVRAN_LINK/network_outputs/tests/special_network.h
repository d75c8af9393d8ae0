#pragma once
// A small 1D network of every kind the listings and check layers describe, as the network
// readers leave it: an S channel, bridges B and BB, weirs W, WV and WO, a two-barrel C
// culvert and an R culvert meeting at a manhole, a pump and two Q pits (one without an
// inlet curve). Nodes 1 to 10 lie along y = 0, channel k from node k to node k + 1; the pits
// drain from nodes 11 and 12 into nodes 8 and 9.

#include <string>
#include <vector>

#include "network_outputs/special_channels.h"
#include "network_reader/network_tables.h"

namespace kivran::testing {

namespace nsn = kivran::network_reader;
namespace nso = kivran::network_outputs;

struct SpecialNetwork {
  std::vector<nsn::Node1d> nodes;
  std::vector<nsn::Channel1d> channels;
  nso::SpecialChannelTables tables;
  std::vector<std::string> curve_names = {"PUMP_CURVE", "PIT_CURVE"};
  std::vector<nsn::NwkLineEnds> connectors;

  static std::vector<real> r(std::initializer_list<double> v) {
    std::vector<real> out;
    for (double x : v) out.push_back(static_cast<real>(x));
    return out;
  }

  nsn::Channel1d& add(const std::string& id, std::int32_t kind, const std::string& type, std::int32_t us,
                      std::int32_t ds, std::initializer_list<double> levels, std::initializer_list<double> widths) {
    nsn::Channel1d c;
    c.id = id;
    c.kind = kind;
    c.type = type;
    c.us_node = us;
    c.ds_node = ds;
    const nsn::Node1d& a = nodes[static_cast<std::size_t>(us - 1)];
    const nsn::Node1d& b = nodes[static_cast<std::size_t>(ds - 1)];
    c.vertex_x = {a.x, b.x};
    c.vertex_y = {a.y, b.y};
    c.x = 0.5 * (a.x + b.x);
    c.y = 0.5 * (a.y + b.y);
    c.hw_level = r(levels);
    c.hw_width = r(widths);
    c.hw_flow_width = r(widths);
    c.hw_rows = static_cast<std::int32_t>(c.hw_level.size());
    c.hw_area.assign(c.hw_level.size(), real(0));
    c.hw_perimeter.assign(c.hw_level.size(), real(0));
    c.hw_n.assign(c.hw_level.size(), real(0));
    c.length = real(100);
    c.slope = real(0);
    c.manning_n = real(0.03);
    c.form_loss = real(0);
    c.layer = 1;
    channels.push_back(c);
    const auto j = static_cast<std::int32_t>(channels.size());
    nodes[static_cast<std::size_t>(us - 1)].channels.push_back(j);
    nodes[static_cast<std::size_t>(ds - 1)].channels.push_back(j);
    return channels.back();
  }

  SpecialNetwork() {
    for (int k = 1; k <= 12; ++k) {
      nsn::Node1d n;
      n.id = "N" + std::to_string(k);
      n.x = k <= 10 ? 100.0 * (k - 1) : 100.0 * (k - 5) + 50.0;
      n.y = k <= 10 ? 0.0 : 50.0;
      n.bed_level = static_cast<real>(k <= 10 ? 100.0 - 0.25 * (k - 1) : 12.5);
      n.ana = real(0);
      n.conn_width = real(3.0);
      n.connection_code = k == 2 ? "SX" : "----";
      n.head = 100.5 - 0.1 * k;
      n.layer = 1;
      n.manhole.ints = {0, -1};
      nodes.push_back(n);
    }
    nodes[10].pit_type = 1;
    nodes[3].x1d_link_type = 1;
    // Node 8: a circular manhole of fixed losses, 1.5 wide, on the C and R culverts.
    nodes[7].manhole.ints = {-2, 1};
    nodes[7].manhole.reals = {0.5, 0.2, 1.0, 1.5, 1.5, 12.2, 1.767, 0.0};

    nsn::Channel1d& s = add("S1", -2, "S", 1, 2, {99.0, 100.0, 101.0}, {10.0, 12.0, 14.0});
    s.vertex_x = {0.0, 50.0, 100.0};
    s.vertex_y = {0.0, 10.0, 0.0};
    s.slope = real(0.005);
    s.hw_area = r({0.0, 11.0, 24.0});
    s.hw_perimeter = r({10.0, 14.2, 18.5});
    s.hw_n = r({0.03, 0.03, 0.03});
    s.us_invert = real(100.0);
    s.ds_invert = real(99.5);
    s.form_loss = real(0.01);

    nsn::Channel1d& b = add("BR1", 1, "B", 2, 3, {100.0, 101.0, 102.0, 103.0, 104.0}, {20.0, 20.0, 20.0, 20.0, 20.0});
    b.form_loss = real(0.5);
    add("BB1", 22, "BB", 3, 4, {99.0, 103.0}, {15.0, 15.0});

    add("W1", 11, "W", 4, 5, {98.5, 99.5}, {5.0, 5.0});
    add("WV1", 19, "WV", 5, 6, {98.0, 99.0}, {90.0, 90.0}).n_units = real(1);
    nsn::Channel1d& wo = add("WO1", 15, "WO", 6, 7, {97.5, 99.0}, {10.0, 10.0});
    wo.n_units = real(1);

    nsn::Channel1d& cu = add("C1", 2, "C", 7, 8, {10.0, 11.2}, {1.2, 1.2});
    cu.slope = real(0.01);
    cu.length = real(20);
    cu.manning_n = real(0.013);
    cu.hw_n = r({0.013, 0.013});
    cu.form_loss = real(0.05);
    cu.open_fraction = real(0.25);
    cu.adjust_flag = true;
    cu.mh_link = {false, true, true};
    cu.culvert_aux_value = real(7.5);
    nsn::Channel1d& ru = add("R1", 7, "R", 8, 9, {9.8, 11.3}, {2.0, 2.0});
    ru.slope = real(0.005);
    ru.length = real(40);
    ru.manning_n = real(0.015);
    ru.mh_link = {true, false, true};
    ru.culvert_aux_value = real(3.0);
    nsn::Channel1d& p = add("P1", 5, "P", 9, 10, {9.5}, {0.6});
    p.length = real(10);
    p.n_units = real(1);
    p.curve_index = 1;
    p.hw_flow_width = r({0.6, 1.0});

    nsn::Channel1d& q1 = add("PIT1", 24, "Q", 11, 8, {100.0}, {0.9, 0.1});
    q1.pit_channel = true;
    q1.type_label = "Q ";
    q1.n_units = real(2);
    q1.pit_area = real(0.25);
    q1.width_multiplier = real(1.0);
    q1.curve_index = 2;
    q1.hw_flow_width = r({0.9, 2.0});
    q1.open_fraction = real(1.0);
    nsn::Channel1d& q2 = add("PIT2", 24, "Q", 12, 9, {99.5}, {0.6, 0.1});
    q2.pit_channel = true;
    q2.type_label = "Q ";
    q2.n_units = real(1);
    q2.pit_area = real(0.16);
    q2.width_multiplier = real(1.0);
    q2.curve_index = 0;
    q2.hw_flow_width = r({0.6, 1.0});
    q2.open_fraction = real(-1);
    q2.vp_index = -1;

    // What the network and table readers put into the special-channel tables: the BB's loss
    // table, the weir rows and the culvert rows; the B bridge is left to its default table.
    tables.max_bridge_table_points = 3;
    nso::BridgeEntry& bb = tables.bridge(1);
    bb.channel = 3;
    bb.n_points = 3;
    bb.levels = {99.0, 101.0, 103.0};
    bb.losses = {0.2, 0.2, 0.2};
    bb.entrance_loss = 0.5;
    bb.exit_loss = 1.0;
    bb.deck_term = 0.64;
    tables.n_bridge_entries = 1;
    tables.weir(1).channel = 4;
    tables.weir(1).c[0] = 0.5;
    nso::WeirEntry& wv = tables.weir(2);
    wv.channel = 5;
    wv.c = {0.0, 1.0, 0.0, 2.5, 0.0, 0.0, 0.8, 0.2, 0.0, 0.0, 0.0, 0.0};
    nso::WeirEntry& w = tables.weir(3);
    w.channel = 6;
    w.c = {2.1, 0.95, 0.0, 1.5, 1.2, 0.5, 0.9, 0.3, 0.0, 0.0, 0.0, 0.0};
    tables.n_weir_entries = 3;
    nso::CulvertEntry& c1 = tables.culvert(1);
    c1.channel = 7;
    c1.n_barrels = 2;
    c1.c = {1.0, 1.0, 0.5, 0.0};
    nso::CulvertEntry& r1 = tables.culvert(2);
    r1.channel = 8;
    r1.n_barrels = 1;
    r1.c = {0.9, 1.0, 0.4, 0.2};
    tables.n_culvert_entries = 2;

    nsn::NwkLineEnds x;
    x.x = {450.0, 460.0};
    x.y = {0.0, 20.0};
    connectors.push_back(x);
  }

  // The set-up's checking pass over the network.
  bool check(int log_unit = 0) {
    std::vector<nso::SpecialChannel> views = nso::special_channel_views(channels);
    nso::SpecialChannelCall call;
    call.log_unit = log_unit;
    call.channels = views;
    call.tables = &tables;
    nso::list_channel_properties(call);
    nso::take_adjust_flags(views, channels);
    return call.error;
  }
};

}  // namespace kivran::testing
