// Cell values set globally, from a .mid table of cells, and flow constrictions written into
// the working domain's cell and face arrays.

#include <cstdio>
#include <tuple>

#include "core/units.h"
#include "pass2_test_support.h"

namespace kivran::testing {
namespace {

class Pass2Cells : public Pass2Test {
 protected:
  void SetUp() override {
    Pass2Test::SetUp();
    cells.resize(go::domain_2d().nx, go::domain_2d().ny);
  }
  void set(const std::string& value, bool integer, kc::CellValueSource::Kind kind = kc::CellValueSource::Kind::free_value) {
    kc::CellValueSource src;
    src.kind = kind;
    src.value = value;
    src.raw_line = "Set IWL == " + value;
    kc::set_value_globally_or_spatially(0, integer ? "Auto Terminate (AT)" : "Initial water levels (IWL)", src, cells,
                                        integer);
  }
  // A constriction object over the cells (unpadded) of its vertices.
  void fc(const std::string& type, double invert, double obvert, double n, double walls, const std::string& blocked,
          const std::vector<std::pair<int, int>>& at, double form_loss = 0) {
    gis_objects::NextObjectCall c;
    c.n_cells = c.n_vertices = static_cast<int>(at.size());
    for (const auto& [i, j] : at) {
      c.cell_i.push_back(i);
      c.cell_j.push_back(j);
    }
    c.fc.type = type;
    c.fc.invert = invert;
    c.fc.obvert_or_bc_height = obvert;
    c.fc.mannings_n = n;
    c.fc.no_walls_or_neg_width = walls;
    c.fc.add_form_loss = form_loss;
    c.fc.blocked_sides = blocked;
    kc::handle_fc_object(log_, c, cells, header_);
  }
  kc::DomainCellArrays cells;
  int log_ = 0;
  bool header_ = false;
};

TEST_F(Pass2Cells, GlobalValuesFillEveryElementAndFlagsTruncate) {
  set("12.5", false);
  for (const real v : cells.iwl) ASSERT_EQ(v, real(12.5));  // ghost cells included
  EXPECT_EQ(cells.initial_water_level, real(12.5));
  for (const auto& [text, flag] : std::vector<std::pair<std::string, int>>{{"2.7", 2}, {"-0.5", 0}, {"-2.7", -2}}) {
    set(text, true);
    EXPECT_EQ(cells.auto_terminate.front(), flag) << text;
    EXPECT_EQ(cells.auto_terminate.back(), flag) << text;
  }
  EXPECT_NE(fatal([&] { set("abc", false); })
                .find("ERROR 2140 - Reading following line in control file.\nLine = Set IWL == abc"),
            std::string::npos);
}

TEST_F(Pass2Cells, MidTableCells) {
  // Row 5, column 7 is internal (7, 9); a cell beyond the grid is passed over.
  file("iwl.mid", "5,7,1.25\n1 2 3.5\n9,9,4\n");
  set(path("iwl.mid"), false, kc::CellValueSource::Kind::mid_table);
  EXPECT_EQ(cells.iwl[cells.at(7, 9)], real(1.25));
  EXPECT_EQ(cells.iwl[cells.at(3, 4)], real(3.5));
  EXPECT_NE(out().find("Initial water levels (IWL) spatially set using " + path("iwl.mid")), std::string::npos);
  file("bad.mid", "1,1,1\n1,2,2\n1,3,3\n1,4,x\n");
  EXPECT_NE(fatal([&] { set(path("bad.mid"), false, kc::CellValueSource::Kind::mid_table); })
                .find("ERROR 2141 - Reading line of .mid file.\nLine Number = 4"),
            std::string::npos);
}

TEST_F(Pass2Cells, ConstrictionsCombineOnTheirFaces) {
  core::open_unit(log_, "O ", path("fc.klf"), 0);
  // Bridge decks: minus n on the faces; obverts 12 then 14 average on a face without one.
  fc("bd", 5, 12, 0.03, 0, "", {{2, 2}});
  fc("BD", 5, 14, -0.03, 0, "RT", {{2, 2}});
  const std::size_t c = cells.at(4, 4);
  EXPECT_EQ(cells.u_constriction[c], real(0));  // -max(-0.03, 0)
  EXPECT_NEAR(cells.u_obvert[cells.at(4, 3)], 13.0, 1e-5);
  EXPECT_EQ(cells.u_obvert[c], real(100001));  // blocked right side stays blocked
  EXPECT_EQ(cells.v_obvert[c], real(100001));
  EXPECT_EQ(cells.cell_code[c], 3);
  // A three-vertex line: two runs sharing the middle vertex's cell, constricted twice.
  fc("XX", 1, 2, 0, 0, "", {{1, 1}, {1, 3}, {3, 3}}, 1.0);
  EXPECT_NEAR(cells.u_form_loss[cells.at(3, 5)], 1.0, 1e-6);  // shared cell (3, 5): twice half
  // The face between (3, 4) and the shared cell: once from (3, 4), twice from (3, 5).
  EXPECT_NEAR(cells.u_form_loss[cells.at(3, 4)], 1.5, 1e-6);
  EXPECT_NEAR(cells.u_form_loss[cells.at(3, 2)], 0.5, 1e-6);
  core::close_unit(log_);
  const std::string log = read_text(dir_ / "fc.klf");
  EXPECT_NE(log.find("Flow Constrictions:"), std::string::npos);
  EXPECT_NE(log.find("Blocked Right side of     2    2"), std::string::npos);
  EXPECT_NE(log.find("Blocked Top side of     2    2"), std::string::npos);
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3 + 2 + 2 + 6);  // header, blocks, rows (3 + 3 cells)

  cs().solver_select = 2;
  EXPECT_NE(fatal([&] { fc("BC", 0, 1, 0, 0, "", {{1, 1}}); })
                .find("ERROR 2320 - FC commands not yet supported in VELIX or GPU solver."),
            std::string::npos);
}

}  // namespace
}  // namespace kivran::testing

namespace kivran::testing {
namespace {

TEST_F(Pass2Cells, GeneratedGaugeElevations) {
  const struct {
    double start, end, increment;
    std::vector<real> elevations;
  } cases[] = {
      {10.0, 10.5, 0.2, {real(10.0), real(10.2), real(10.4), real(10.6)}},  // up to the first not below the end
      {10.0, 10.5, 0.001, {}},                                               // too fine a step: none
      {10.0, 9.0, 0.5, {}},                                                  // end below the start: none
  };
  for (const auto& c : cases) {
    gis_objects::GloRecord r;
    r.bottom_elevation = c.start;
    r.top_elevation = c.end;
    r.increment = c.increment;
    std::string layer = path("glo.mif");
    const std::vector<real> e = kc::gauge_elevations(r, layer, 0, false);
    ASSERT_EQ(e.size(), c.elevations.size()) << c.increment;
    for (std::size_t k = 0; k < e.size(); ++k) EXPECT_NEAR(e[k], c.elevations[k], 1e-5);
  }
  // A line that is not a number stops the run, naming its elevation's number.
  file("g.txt", "1.0\n! note\n2.0\nhigh\n");
  gis_objects::GloRecord r;
  r.datafile = "g.txt";
  std::string layer = path("glo.mif");
  EXPECT_NE(fatal([&] { kc::gauge_elevations(r, layer, 0, false); })
                .find("ERROR 2383 - Reading line 3 of text file - kdrdinpf2"),
            std::string::npos);
}

TEST_F(Pass2Cells, DisplayCell) {
  cs().series_display.display_water_level = true;
  cs().series_display.display_water_level_x = real(kX1 + 35);  // column 4
  cs().series_display.display_water_level_y = real(kY1 + 12);  // row 2
  kc::PlotOutputTables t;
  kc::kdrdinpf2(open_control("! nothing\n"), 0, 1, 1, t, cells, picker_);
  EXPECT_NE(out().find("Setting Display Water Level Cell at (2,4)"), std::string::npos);
  cs().series_display.display_water_level_x = real(kX1 + 75);  // beyond the 7 columns
  EXPECT_NE(fatal([&] {
              kc::kdrdinpf2(open_control("! nothing\n"), 0, 1, 1, t, cells, picker_);
            }).find("ERROR 2134 - Display Water Level Cell location outside model domain."),
            std::string::npos);
  cs().series_display.display_water_level = false;
}

// A record: code in columns 1-5, source in 6-10, then its fields in fixed columns.
std::string record(const std::string& code, const std::string& source, std::vector<int> cells,
                   const std::string& rest) {
  std::string r = code;
  r.resize(5, ' ');
  r += source;
  r.resize(10, ' ');
  for (const int c : cells) {
    const std::string n = std::to_string(c);
    r += std::string(5 - n.size(), ' ') + n;
  }
  return r + rest;
}
std::string padded(const std::string& s, std::size_t width) {
  std::string p = s;
  p.resize(width, ' ');
  return p;
}

TEST_F(Pass2Cells, FixedColumnRecordsInAFreeLayoutFile) {
  layer("po", po_columns(), {{"Point", {{55, 45}}, "\"H\",\"L\",\"\""}});
  file("gauges.txt", "4.5\n5.5\n");
  std::string fc_values;
  for (const double v : {5.0, 12.0, 0.0, 0.0, 0.5, 0.03, 0.0}) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%10.3f", v);
    fc_values += buf;
  }
  const std::string text = record("PO", "", {3, 4, 3, 4}, padded("H_ V_", 20) + "P1") + "\n" +
                           record("LP", "", {1, 1, 1, 5}, std::string(20, ' ') + "Profile A") + "\n" +
                           record("FC", "BD", {2, 2, 2, 2}, fc_values) + "\n" +
                           record("GLO", "", {2, 5}, "gauges.txt") + "\n" +
                           record("PO", "MI", {}, "po.mif") + "\n" + "Global Something == 1\n";
  const int unit = open_control(text);
  kc::prescan_control_files(unit, 0, 1, 1, picker_);
  kc::PlotOutputTables t;
  kc::kdrdinpf2(unit, 0, 1, 1, t, cells, picker_);
  ASSERT_EQ(t.entries.size(), 3u);
  const kc::PoEntry& e = t.entries[1];
  EXPECT_EQ(std::tie(e.type, e.i1, e.j1, e.i2, e.j2), std::make_tuple(20, 5, 6, 5, 6));
  EXPECT_DOUBLE_EQ(e.x1, 35.0);  // the centre of the record's cell
  EXPECT_DOUBLE_EQ(e.y1, 25.0);
  EXPECT_EQ(e.name, "P1");
  EXPECT_EQ(t.entries[2].type, 10);  // the layer named by the record
  ASSERT_EQ(t.profiles.size(), 1u);  // a record without a type is a water-level profile
  EXPECT_EQ(std::tie(t.profiles[0].i1, t.profiles[0].j2, t.profiles[0].kind), std::make_tuple(3, 7, 1));
  EXPECT_NEAR(cells.u_constriction[cells.at(4, 4)], -0.03, 1e-6);
  EXPECT_EQ(t.gauge_elevations, (std::vector<real>{real(4.5), real(5.5)}));
  EXPECT_EQ(kc::gauge_display().i, 4);
  EXPECT_EQ(kc::prescan_state().counts(1), t.made);

  // A record with a cell outside the domain is reported and dropped; the run ends after
  // the reading.
  const std::string outside = record("PO", "", {9, 9, 9, 9}, "H_");
  EXPECT_NE(fatal([&] {
              kc::kdrdinpf2(open_control(outside + "\n"), 0, 1, 1, t, cells, picker_);
            }).find("ERROR 2002"),
            std::string::npos);
  EXPECT_EQ(t.made.entries, 0);
}

}  // namespace
}  // namespace kivran::testing
