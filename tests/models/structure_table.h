#pragma once
// The table of 1D structures, pits and manholes: each case is one small steady model written
// into a copy of tests/models/structure_table (a network of a few nodes beside a small 2D
// domain), run by the console program on the classic scheme, the grid solver or the
// quadtree, and read back at its last record: node levels, channel flows and velocities, the
// regime and loss cells of every channel, and the network's volume account. The tests then
// hold the run's figures against the formulas evaluated by hand at the run's own heads.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing::structure_table {

inline constexpr double g = 9.81;

// The schemes that take a 1D network: the classic 2D solver, the grid solver and the quadtree.
enum class Scheme { classic, grid, qt };
inline const char* scheme_name(Scheme s) { return s == Scheme::classic ? "classic" : s == Scheme::grid ? "grid" : "qt"; }
inline const std::vector<Scheme>& all_schemes() {
  static const std::vector<Scheme> v{Scheme::classic, Scheme::grid, Scheme::qt};
  return v;
}

// ---- the model a case writes ----

// A value of a MID row: a number or a quoted text.
struct Cell {
  std::string text;
  Cell(double v) {  // NOLINT: a number cell
    std::ostringstream o;
    o.precision(10);
    o << v;
    text = o.str();
  }
  Cell(int v) : text(std::to_string(v)) {}                      // NOLINT
  Cell(const char* t) : text("\"" + std::string(t) + "\"") {}   // NOLINT
  Cell(const std::string& t) : text("\"" + t + "\"") {}         // NOLINT
};
using Row = std::vector<Cell>;

struct Object {
  std::string geometry;  // "Point x y", "Line x1 y1 x2 y2", a region ...
  Row attributes;
};

// The columns of the layers the cases write.
inline const std::vector<std::string> kNetworkColumns = {
    "ID Char(36)",      "Type Char(36)",      "Ignore Char(36)",   "UCS Char(36)",       "Len_or_ANA Float",
    "n_or_n_F Float",   "US_Invert Float",    "DS_Invert Float",   "Form_Loss Float",    "pBlockage Char(36)",
    "Inlet_Type Char(36)", "Conn_2D Char(36)", "Conn_No Integer",  "Width_or_Dia Float", "Height_or_WF Float",
    "Number_of Integer", "Height_Cont Float", "Width_Cont Float",  "Entry_Loss Float",   "Exit_Loss Float"};
inline const std::vector<std::string> kNodeColumns = {"ID Char(36)",      "Type Char(4)",   "Ignore Char(1)",
                                                      "Bed_Level Float",  "ANA Float",      "Conn_2D Char(4)",
                                                      "Conn_Width Float", "R1 Float",       "R2 Float",
                                                      "R3 Float"};
inline const std::vector<std::string> kBcColumns = {"Type Char(2)", "Flags Char(6)", "Name Char(100)",
                                                    "Descript Char(100)"};
inline const std::vector<std::string> kManholeColumns = {
    "ID Char(36)",   "Type Char(4)",      "Loss_Approach Char(4)", "Ignore Char(1)",   "Invert_Level Float",
    "Flow_Width Float", "Flow_Length Float", "ANA Float",          "K_Fixed Float",    "Km Float",
    "K_Bend_Max Float", "C_reserved Char(4)", "N1_reserved Float", "N2_reserved Float", "N3_reserved Float"};
inline const std::vector<std::string> kPitColumns = {
    "ID Char(12)",   "Type Char(4)",  "VP_Network_ID Integer", "Inlet_Type Char(32)", "VP_Sur_Index Float",
    "VP_QMax Float", "Width Float",   "Conn_2D Char(8)",       "Conn_No Integer",     "pBlockage Float",
    "Number_of Integer"};
inline const std::vector<std::string> kTableLinkColumns = {
    "Source Char(50)",   "Type Char(2)",       "Flags Char(8)",      "Column_1 Char(20)",
    "Column_2 Char(20)", "Column_3 Char(20)",  "Column_4 Char(20)",  "Column_5 Char(20)",
    "Column_6 Char(20)", "Z_Increment Float",  "Z_Maximum Float",    "Skew Float"};

// A 1d_nwk channel row: the attributes by name, the others at their blank values.
struct Channel {
  std::string id, type;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  double length = 0, n = 0, us_invert = -99999, ds_invert = -99999, form_loss = 0;
  std::string blockage = "0", inlet_type;
  double width = 0, height = 0;
  int number = 1;
  double height_cont = 0, width_cont = 0, entry_loss = 0, exit_loss = 0;
};
// A channel of the given kind, length, roughness (or coefficient) and inverts, its other
// attributes blank.
inline Channel channel_of(const std::string& id, const std::string& type, double length, double n, double us_invert,
                          double ds_invert) {
  Channel c;
  c.id = id;
  c.type = type;
  c.length = length;
  c.n = n;
  c.us_invert = us_invert;
  c.ds_invert = ds_invert;
  return c;
}

// A level circular pipe of diameter d from (x1, y1) to (x2, y2), of the given length,
// roughness and invert.
inline Channel level_pipe(const std::string& id, double length, double n, double invert, double d, double x1,
                          double y1, double x2, double y2) {
  Channel c = channel_of(id, "C", length, n, invert, invert);
  c.x1 = x1;
  c.y1 = y1;
  c.x2 = x2;
  c.y2 = y2;
  c.width = d;
  return c;
}

inline Object network_object(const Channel& c) {
  std::ostringstream g;
  g << "Line " << c.x1 << " " << c.y1 << " " << c.x2 << " " << c.y2;
  return {g.str(),
          {c.id, c.type, "", "", c.length, c.n, c.us_invert, c.ds_invert, c.form_loss, c.blockage, c.inlet_type, "", 0,
           c.width, c.height, c.number, c.height_cont, c.width_cont, c.entry_loss, c.exit_loss}};
}

struct Node {
  std::string id;
  double x = 0, y = 0, bed = 0, area = 0;  // area: the node's added plan area (ANA)
};

struct Model {
  std::vector<Channel> channels;
  std::vector<Node> nodes;
  std::vector<Object> bcs;      // 1d_bc points
  std::vector<Object> manholes; // 1d_mh points
  std::vector<Object> pits;     // 1d_pit points
  std::vector<Object> table_links;
  std::vector<std::string> jcf;  // options before the layers
  std::map<std::string, std::string> files;  // further files by path in the model's copy
  double inflow = 0;  // m3/s at the inflow boundary, ramped in over the first ramp_hours
  double ramp_hours = 0.05;
  double tail = 0;    // the tail level, m
  double end_hours = 0.5;  // the run's length
  double timestep = 1;     // s, of the 2D domain and of the network
  std::vector<Object> iwl;  // 1d_iwl points: a node's level at the start
  std::map<std::string, std::string> conn_2d;  // a node's 2D connection code by its ID ("SXZ": linked to its cell)
  // The 2D domain: 20 m by 20 m of 5 m cells (or of cell_size), its ground and its boundaries.
  double cell_size = 5.0;
  double ground = 30.0;
  double initial_level = -99999;  // of the 2D domain's water, when set
  std::string kbc = "! No 2D boundaries.\n";
};

inline std::string mif(const std::vector<std::string>& columns, const std::vector<Object>& objects) {
  std::string s = "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns " + std::to_string(columns.size()) + "\n";
  for (const std::string& c : columns) s += "  " + c + "\n";
  s += "Data\n\n";
  for (const Object& o : objects) s += o.geometry + "\n";
  return s;
}
inline std::string mid(const std::vector<Object>& objects) {
  std::string s;
  for (const Object& o : objects) {
    for (std::size_t k = 0; k < o.attributes.size(); ++k) s += (k ? "," : "") + o.attributes[k].text;
    s += "\n";
  }
  return s;
}
inline void write_layer(const fs::path& dir, const std::string& name, const std::vector<std::string>& columns,
                        const std::vector<Object>& objects) {
  write_text(dir / "gis" / (name + ".mif"), mif(columns, objects));
  write_text(dir / "gis" / (name + ".mid"), mid(objects));
}

inline void write_model(const fs::path& dir, const Model& m) {
  std::vector<Object> channels, nodes;
  for (const Channel& c : m.channels) channels.push_back(network_object(c));
  for (const Node& n : m.nodes) {
    std::ostringstream g;
    g << "Point " << n.x << " " << n.y;
    const auto conn = m.conn_2d.find(n.id);
    nodes.push_back({g.str(), {n.id, "NODE", "", n.bed, n.area, conn == m.conn_2d.end() ? "" : conn->second, 0, 0, 0, 0}});
  }
  std::ostringstream step;
  step << m.timestep;
  std::string jcf = "1D Timestep == " + step.str() + "\n";
  for (const std::string& l : m.jcf) jcf += l + "\n";
  jcf += "BC Database == ..\\bc_dbase\\bc_dbase.csv\n";
  if (!m.channels.empty()) {
    write_layer(dir, "1d_nwk", kNetworkColumns, channels);
    jcf += "Read GIS Network == ..\\gis\\1d_nwk.mif\n";
  }
  if (!m.table_links.empty()) {
    write_layer(dir, "1d_tab", kTableLinkColumns, m.table_links);
    jcf += "Read GIS Table Links == ..\\gis\\1d_tab.mif\n";
  }
  if (!m.pits.empty()) {
    write_layer(dir, "1d_pit", kPitColumns, m.pits);
    jcf += "Read GIS Pit == ..\\gis\\1d_pit.mif\n";
  }
  if (!nodes.empty()) {
    write_layer(dir, "1d_nd", kNodeColumns, nodes);
    jcf += "Read GIS Node == ..\\gis\\1d_nd.mif\n";
  }
  if (!m.manholes.empty()) {
    write_layer(dir, "1d_mh", kManholeColumns, m.manholes);
    jcf += "Read GIS Manhole == ..\\gis\\1d_mh.mif\n";
  }
  if (!m.iwl.empty()) {
    write_layer(dir, "1d_iwl", {"IWL Float"}, m.iwl);
    jcf += "Read GIS IWL == ..\\gis\\1d_iwl.mif\n";
  }
  write_layer(dir, "1d_bc", kBcColumns, m.bcs);
  jcf += "Read GIS BC == ..\\gis\\1d_bc.mif\n";
  write_text(dir / "model" / "s.jcf", jcf);
  std::ostringstream kgc;
  kgc << "Origin == 0 0\nOrientation == 1 0\nCell Size == " << m.cell_size
      << "\nGrid Size (X,Y) == 20, 20\nSet Code == 1\nSet Zpt == " << m.ground << "\nSet Mat == 1\n";
  if (m.initial_level > -99998) kgc << "Set IWL == " << m.initial_level << "\n";
  write_text(dir / "model" / "s.kgc", kgc.str());
  write_text(dir / "model" / "s.kbc", m.kbc);
  if (m.cell_size != 5.0) {
    std::ostringstream qcf;
    qcf << "! One level: the base cells of the grid's size over the whole domain.\nBase Cell Size == " << m.cell_size
        << "\nOrientation Angle == 0\nModel Origin and Extent == AUTO\nQuadtree Mesh Processing Method == FAST\n"
           "Read GIS Nesting == ..\\gis\\qt_nesting_R.mif\n";
    write_text(dir / "model" / "s.qcf", qcf.str());
  }
  std::ostringstream timing;
  timing << "! The run's start and end, hours, and its step, seconds.\nStart Time == 0\nEnd Time == " << m.end_hours
         << "\nTimestep == " << m.timestep << "\n";
  write_text(dir / "model" / "timing.kcf", timing.str());
  std::ostringstream q, h;
  q << "Time,Q\n0,0\n" << m.ramp_hours << "," << m.inflow << "\n10," << m.inflow << "\n";
  h << "Time,H\n0," << m.tail << "\n10," << m.tail << "\n";
  write_text(dir / "bc_dbase" / "bc_dbase.csv",
             "Name,Source,Column 1,Column 2\ninflow,inflow.csv,Time,Q\ntail,tail.csv,Time,H\n");
  write_text(dir / "bc_dbase" / "inflow.csv", q.str());
  write_text(dir / "bc_dbase" / "tail.csv", h.str());
  for (const auto& [path, text] : m.files) write_text(dir / path, text);
}

// The 1d_bc points: an inflow at (x1, y1) and a tail level at (x2, y2).
inline std::vector<Object> inflow_and_tail(double x1, double y1, double x2, double y2) {
  std::ostringstream a, b;
  a << "Point " << x1 << " " << y1;
  b << "Point " << x2 << " " << y2;
  return {{a.str(), {"QT", "", "inflow", ""}}, {b.str(), {"HT", "", "tail", ""}}};
}

// The commonest model: one structure from node N1 (the inflow, 100 m2 of storage) to node N2
// (the tail), both beds at `bed`.
inline Model one_structure(const Channel& structure, double inflow, double tail, double bed) {
  Model m;
  Channel c = structure;
  c.x1 = 100;
  c.y1 = 100;
  c.x2 = 120;
  c.y2 = 100;
  m.channels = {c};
  m.nodes = {{"N1", 100, 100, bed, 100}, {"N2", 120, 100, bed, 100}};
  m.bcs = inflow_and_tail(100, 100, 120, 100);
  m.inflow = inflow;
  m.tail = tail;
  return m;
}

// The section of the structure of one_structure: a table (tables/<name>, of the given kind)
// linked across its middle.
inline void link_section(Model& m, const std::string& name, const std::string& text, const std::string& kind = "XZ") {
  m.files["tables/" + name] = text;
  m.table_links.push_back({"Line 110 95 110 105", {"..\\tables\\" + name, kind, "", "", "", "", "", "", "", 0.0, 0.0, 0.0}});
}

// ---- what a run leaves ----

// One 1D result CSV: its columns by label without the run's name, its rows as text cells.
struct Series {
  std::vector<std::string> labels;
  std::vector<std::vector<std::string>> rows;
  // The column whose label is `label` (without " [name]"), or -1.
  int column(const std::string& label) const {
    for (std::size_t k = 0; k < labels.size(); ++k)
      if (labels[k] == label) return static_cast<int>(k);
    return -1;
  }
  std::string cell(const std::string& label, std::size_t row) const {
    const int c = column(label);
    return c < 0 || row >= rows.size() || static_cast<std::size_t>(c) >= rows[row].size() ? "" : rows[row][c];
  }
  double value(const std::string& label, std::size_t row) const { return std::strtod(cell(label, row).c_str(), nullptr); }
  std::string last(const std::string& label) const { return rows.empty() ? "" : cell(label, rows.size() - 1); }
  double last_value(const std::string& label) const { return std::strtod(last(label).c_str(), nullptr); }
};
inline Series read_series(const ModelRun& r, const std::string& file, const std::string& name) {
  Series s;
  const std::vector<std::string> lines = r.lines("model/results/plot/csv/" + name + file);
  if (lines.empty()) return s;
  for (std::string l : csv_cells(lines[0])) {
    const std::string tag = " [" + name + "]";
    if (l.size() > tag.size() && l.compare(l.size() - tag.size(), tag.size(), tag) == 0) l.resize(l.size() - tag.size());
    s.labels.push_back(l);
  }
  for (std::size_t k = 1; k < lines.size(); ++k) s.rows.push_back(csv_cells(lines[k]));
  return s;
}

struct StructureRun {
  ModelRun run;
  std::string name;  // the control file's name, the run's tag in its outputs
  Series h, q, v, cf, l;
  double cumulative_me = 1e9;  // the 1D account's cumulative mass error, %
  double model_inflow = 0;     // the case's inflow, m3/s
  std::map<std::string, double> node_bed;  // from the 1D node file
  double level(const std::string& node) const { return h.last_value("H " + node); }
  double flow(const std::string& ch) const { return q.last_value("Q " + ch); }
  double velocity(const std::string& ch) const { return v.last_value("V " + ch); }
  std::string regime(const std::string& ch) const { return cf.last("F " + ch); }
};

// Copies the model folder, writes the case into it and runs it on the scheme.
inline StructureRun run_case(const Model& m, Scheme scheme, const std::string& tag = "") {
  const fs::path dir = scratch_dir() / ("structure_table" + tag);
  fs::remove_all(dir);
  fs::copy(data_dir() / "structure_table", dir, fs::copy_options::recursive);
  write_model(dir, m);
  StructureRun r;
  r.name = scheme_name(scheme);
  r.model_inflow = m.inflow;
  r.run = run_model_in(dir, "model/" + r.name + ".kcf", "-b -nmb");
  r.h = read_series(r.run, "_1d_H.csv", r.name);
  r.q = read_series(r.run, "_1d_Q.csv", r.name);
  r.v = read_series(r.run, "_1d_V.csv", r.name);
  r.cf = read_series(r.run, "_1d_CF.csv", r.name);
  r.l = read_series(r.run, "_1d_L.csv", r.name);
  const std::vector<std::string> nodes = r.run.lines("model/results/plot/csv/" + r.name + "_1d_Node.csv");
  for (std::size_t k = 1; k < nodes.size(); ++k) {
    const std::vector<std::string> cells = csv_cells(nodes[k]);
    if (cells.size() > 2) r.node_bed[cells[1]] = std::strtod(cells[2].c_str(), nullptr);
  }
  const std::vector<std::string> mb = r.run.lines("model/results/" + r.name + "_MB1D.csv");
  if (mb.size() >= 2) {
    const std::vector<std::string> head = csv_cells(mb[0]), last = csv_cells(mb.back());
    for (std::size_t k = 0; k < head.size() && k < last.size(); ++k)
      if (head[k] == "Cum ME (%)") r.cumulative_me = std::strtod(last[k].c_str(), nullptr);
  }
  return r;
}

// What every case checks of its run: a clean finish; every channel's column filled in each 1D
// result CSV of its flows, velocities, regimes and losses on every record, and every node's
// in the level CSV; the state steady over the last five minutes (each printed figure within
// one unit of its last digit of the figure five records before); the network's account closed
// (cumulative mass error under 0.01 %: a steady network stores nothing, and what it stored on
// its way up is counted exactly).
// A clean finish: status 0, the finish line and no numbered ERROR (a virtual pipe's lone
// outlet pit gives a CHECK whose hint names the command that would make it an ERROR).
inline ::testing::AssertionResult ran_clean(const ModelRun& r) {
  if (r.status != 0) return ::testing::AssertionFailure() << "exit status " << r.status << "\n" << r.console;
  if (line_starting(r.console_lines(), "Run Finished ..... Steps completed: ").empty())
    return ::testing::AssertionFailure() << "no finish line\n" << r.console;
  if (std::regex_search(r.console, std::regex("ERROR [0-9]{4}")))
    return ::testing::AssertionFailure() << r.console;
  return ::testing::AssertionSuccess();
}

inline void expect_complete(const StructureRun& r, const Model& m, const std::vector<std::string>& channels) {
  ASSERT_TRUE(ran_clean(r.run));
  ASSERT_GE(r.h.rows.size(), 31u) << r.run.console;
  const std::size_t last = r.h.rows.size() - 1;
  for (const Node& n : m.nodes) {
    ASSERT_GE(r.h.column("H " + n.id), 0) << n.id;
    EXPECT_NEAR(r.h.value("H " + n.id, last), r.h.value("H " + n.id, last - 5), 0.0001) << n.id;
  }
  for (const std::string& c : channels) {
    ASSERT_GE(r.q.column("Q " + c), 0) << c;
    ASSERT_GE(r.v.column("V " + c), 0) << c;
    ASSERT_GE(r.cf.column("F " + c), 0) << c;
    EXPECT_EQ(r.q.rows.size(), r.h.rows.size());
    EXPECT_EQ(r.cf.rows.size(), r.h.rows.size());
    EXPECT_EQ(r.l.rows.size(), r.h.rows.size());
    for (std::size_t k = 0; k < r.q.rows.size(); ++k) {
      EXPECT_FALSE(r.q.cell("Q " + c, k).empty()) << c << " record " << k;
      EXPECT_FALSE(r.v.cell("V " + c, k).empty()) << c << " record " << k;
    }
    EXPECT_NEAR(r.q.value("Q " + c, last), r.q.value("Q " + c, last - 5), 0.001) << c;
  }
  EXPECT_LT(std::fabs(r.cumulative_me), 0.01) << "the 1D account";
}

// The loss cells of one channel at the last record, by their column names.
inline std::vector<std::string> loss_cells(const StructureRun& r, const std::vector<std::string>& columns) {
  std::vector<std::string> out;
  for (const std::string& c : columns) out.push_back(r.l.last(c));
  return out;
}

// The tolerance of a flow by hand at two printed heads: 0.0005 m3/s (half the flow's printed
// digit) plus what the formula changes over the heads' last printed digit, 0.0001 m each.
inline double flow_tolerance(const std::function<double(double, double)>& f, double h1, double h2) {
  const double q = f(h1, h2);
  return 0.0005 + std::fabs(f(h1 + 0.0001, h2) - q) + std::fabs(f(h1, h2 + 0.0001) - q);
}

// ---- a case of the table ----

// A figure by hand against the run's, with the tolerance its case justifies.
struct Expect {
  std::string what;
  double by_hand = 0, run = 0, tolerance = 0;
};

struct Case {
  std::string name;
  Model model;
  std::vector<std::string> channels;            // every one's columns are checked
  std::map<std::string, std::string> regimes;   // channel: its regime cell at the last record
  std::map<std::string, std::string> losses;    // loss column: its cell at the last record
  std::function<std::vector<Expect>(const StructureRun&)> by_hand;
  std::vector<Scheme> schemes = all_schemes();
};

inline void check_case(const Case& c, Scheme scheme) {
  const StructureRun r = run_case(c.model, scheme);
  expect_complete(r, c.model, c.channels);
  if (::testing::Test::HasFatalFailure()) return;
  for (const auto& [channel, regime] : c.regimes) EXPECT_EQ(r.regime(channel), regime) << channel;
  for (const auto& [column, cell] : c.losses) EXPECT_EQ(r.l.last(column), cell) << column;
  if (c.by_hand) {
    for (const Expect& e : c.by_hand(r)) EXPECT_NEAR(e.run, e.by_hand, e.tolerance) << e.what;
  }
}

// The cases of a table with each of their schemes, as test parameters.
struct CaseParam {
  std::size_t index;
  Scheme scheme;
};
inline std::vector<CaseParam> case_params(const std::vector<Case>& cases) {
  std::vector<CaseParam> p;
  for (std::size_t k = 0; k < cases.size(); ++k)
    for (const Scheme s : cases[k].schemes) p.push_back({k, s});
  return p;
}

using Formula = std::function<double(double h1, double h2)>;

// A flow by hand at the run's levels of two nodes against the inflow that a steady run
// passes, within flow_tolerance, and the channel's own flow against it within its printed
// digit; or (velocity) the velocity by hand against the run's.
inline std::vector<Expect> at_heads(const StructureRun& r, const std::string& channel, const Formula& f,
                                    bool velocity = false, const std::string& n1 = "N1", const std::string& n2 = "N2") {
  const double h1 = r.level(n1), h2 = r.level(n2);
  return {{velocity ? "the velocity by hand" : "the flow by hand", f(h1, h2),
           velocity ? r.velocity(channel) : r.model_inflow, flow_tolerance(f, h1, h2)},
          {"the flow", r.model_inflow, r.flow(channel), 0.001}};
}

// A table's test: one case and scheme per parameter, named after both.
#define KIVRAN_STRUCTURE_TABLE(Suite, Test, cases)                                                          \
  class Suite : public ::testing::TestWithParam<CaseParam> {};                                              \
  TEST_P(Suite, Test) { check_case(cases()[GetParam().index], GetParam().scheme); }                         \
  INSTANTIATE_TEST_SUITE_P(Cases, Suite, ::testing::ValuesIn(case_params(cases())),                         \
                           [](const ::testing::TestParamInfo<CaseParam>& i) {                               \
                             return cases()[i.param.index].name + "_" + scheme_name(i.param.scheme);        \
                           })

// ---- culvert relations, for the hand figures ----

// A circular segment's area at depth y in a barrel of diameter D (y within 0..D).
inline double segment_area(double D, double y) {
  y = std::clamp(y, 0.0, D);
  const double t = std::acos((D - 2 * y) / D);
  return std::max(D * D / 4 * t - (D / 2 - y) * std::sqrt(std::fabs(y * (D - y))), 1e-6);
}

}  // namespace kivran::testing::structure_table
