// Set-up and reading through the exports as the engine calls them: two domains, three
// constituents one of which is the water temperature with two met polygons, and a boundary
// file with a three-vertex HT line, a QT point, an SA region reaching past the domain and a
// VT line. Then the numbered messages of the control file, the databases and the boundaries
// on a table of cases.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ad_fixture.h"
#include "ad_control_file.h"
#include "ad_series.h"
#include "core/units.h"

namespace kivran::ad::testing {
namespace {

class TwoDomains : public AdFixture {
 protected:
  void SetUp() override {
    AdFixture::SetUp();
    folder("two_domains");
    write("one.adcf", "AD Global Database == global_one.csv\nAD BC Database == ad_bc.csv\nMass Balance == ON\nWrite Mass == ON\n");
    write("two.adcf", "AD Global Database == global_two.csv\nAD BC Database == ad_bc.csv\nVerbose == ON\nWrite Mass == ON\n");
    write("global_one.csv", std::string(kHeader) +
                                "Salt,,0,0,10,1,2.5,0,100,0.5\n# the dye\nDye,,0.1,0,20,1,1,0,10,0.1\n"
                                "Temp,met_R.mif,0,0,1,1,20,0,40,0\n");
    write("global_two.csv", std::string(kHeader) +
                                "Salt,,0,0,30,3,4,0,100,0.5\nDye,,0.1,0,40,1,1,0,10,0.1\nTemp,,0,0,1,1,20,0,40,0\n");
    // x along the second index (10 columns of 10 m), y along the first (6 rows).
    write("bc_L.mif", mif_head({"Type Char(2)", "Flags Char(3)", "Name Char(100)"}) +
                          "Pline 3\n15 12\n15 48\n125 48\nPoint 85 25\nPline 2\n95 5\n95 55\n");
    write("bc_L.mid", "\"HT\",\"\",\"Weir\"\n\"QT\",\"\",\"Inlet\"\n\"VT\",\"\",\"Gate\"\n");
    write("sa_R.mif", mif_head({"Name Char(100)"}) + mif_rectangle(30, 40, 50, 80));
    write("sa_R.mid", "\"Source\"\n");
    write("met_R.mif", mif_head({"Name Char(100)", "Flags Char(3)"}) + mif_rectangle(0, 0, 50, 60) +
                           mif_rectangle(40, 0, 100, 60));
    write("met_R.mid", "\"Lake\",\"\"\n\"Hill\",\"S\"\n");
    write("one.kbc", "Read GIS BC == bc_L.mif\nRead GIS SA == sa_R.mif\n");
    write("two.kbc", "! no boundaries\n");
    std::string db = "Name,Source,Column 1,Column 2\n";
    for (const char* b : {"Weir", "Inlet", "Gate", "Source"})
      for (const char* c : {"Salt", "Dye", "Temp"})
        db += std::string(b) + "__" + c + "," + (std::string(b) == "Weir" && std::string(c) == "Salt" ? "weir.csv" : "flat.csv") +
              ",Time,C\n";
    for (const char* p : {"Lake", "Hill"})
      for (const char* q : {"AT", "RH", "WS", "SW", "LW"}) db += std::string(p) + "__" + q + ",met.csv,Time," + q + "\n";
    write("ad_bc.csv", db);
    write("weir.csv", "Time,C\n0,10\n1,20\n2,15\n");
    write("flat.csv", "Time,C\n0,1\n10,1\n");
    write("met.csv", "Time,AT,RH,WS,SW,LW\n0,25,0.6,3,500,350\n1,26,0.6,3,500,350\n2,27,0.7,2,400,340\n3,25,0.6,3,500,350\n");
    start();
  }
  Grid one_, two_{4, 5, real(20)};
};

TEST_F(TwoDomains, SlicesBoundariesAndSeriesOfTwoDomains) {
  const SetupOut s1 = setup(1, 3, 2, "one.adcf", "one.kbc", one_);
  EXPECT_EQ(ad_state().lookup_scratch, 0);  // not before the last AD domain
  const SetupOut s2 = setup(2, 3, 2, "two.adcf", "two.kbc", two_);
  ASSERT_EQ(s1.count, 3);
  ASSERT_EQ(s2.count, 3);
  const std::int64_t n1 = one_.nx() * one_.ny(), n2 = two_.nx() * two_.ny();

  // Domain 1: two HT segments, the QT point and the SA region; the VT line has no slots.
  EXPECT_EQ(s1.b, 4);
  EXPECT_EQ(s1.p, 3);  // the weir's salt
  EXPECT_EQ(s2.b, 0);
  EXPECT_EQ(s2.s, 0);
  const DomainTable& t1 = ad_state().domains[1];
  const DomainTable& t2 = ad_state().domains[2];
  EXPECT_EQ(t1.met_polygon_count, 2);
  EXPECT_EQ(t1.met_max_points, 4);
  EXPECT_EQ(t2.met_polygon_count, 0);
  // The offsets of the slice table, in order, from the engine's counters.
  const SliceOffsets& o = t1.off;
  EXPECT_EQ(s1.offsets[0], 1);
  EXPECT_EQ(o.min_dispersion, 1 + 3 * n1);
  EXPECT_EQ(o.conc_max, o.conc_min + 3);
  EXPECT_EQ(o.bc_values, o.conc_max + 3);
  EXPECT_EQ(s1.offsets[KDAD_DOMAIN_ROWS], o.name_cells);
  EXPECT_EQ(o.name_cells, 1 + n1 + 10 * 3);
  EXPECT_EQ(o.bc_times, o.bc_values + s1.p * s1.s * 3);
  EXPECT_EQ(o.bc_coeffs, o.bc_times + s1.p * s1.s * 3);
  EXPECT_EQ(o.met_values, o.bc_coeffs + 3 * s1.p * s1.s * 3);
  EXPECT_EQ(o.met_coeffs, o.met_times + 5 * 4 * 2);
  EXPECT_EQ(o.step_scratch, o.met_coeffs + 5 * 3 * 4 * 2);
  EXPECT_EQ(o.bc_cell_j, o.bc_cell_i + s1.s * 3);
  EXPECT_EQ(o.bc_type, o.message_counts + n1);       // verbose off: one count per cell
  EXPECT_EQ(t2.off.bc_type, t2.off.message_counts + 1);  // verbose on in domain 2
  // Mass tables: n each with the mass balance on (domain 1), one each without (domain 2).
  EXPECT_EQ(s1.mass[KDAD_DOMAIN_ROWS] - s1.mass[0], 7 * n1);
  EXPECT_EQ(s2.mass[1 + KDAD_DOMAIN_ROWS] - s2.mass[1], 7);
  ASSERT_EQ(t1.off.mass.size(), 21u);
  for (std::size_t k = 0; k < t1.off.mass.size(); ++k)
    EXPECT_EQ(t1.off.mass[k], t1.off.mass[0] + static_cast<std::int64_t>(k) * n1);  // one after the other
  // Domain 1's mass tables follow its step scratch directly; the shared scratch follows
  // domain 2's, the last that uses the module, though domain 3 is the last 2D domain.
  EXPECT_EQ(t1.off.mass[0], o.step_scratch + 8 * n1);
  EXPECT_EQ(ad_state().lookup_scratch, t2.off.step_scratch + 8 * n2);
  EXPECT_EQ(ad_state().shared_scratch, ad_state().lookup_scratch + 5 * 4);
  EXPECT_EQ(t2.off.mass[0], ad_state().shared_scratch + 16 * std::max(n1, n2));
  EXPECT_EQ(next_[0], t2.off.mass.back() + 1);
  // Both domains write their mass to the one file.
  EXPECT_GT(s1.mass_unit, 0);
  EXPECT_EQ(s2.mass_unit, s1.mass_unit);
  EXPECT_NE(console_.str().find("WARNING 4647 - BC type: \"VT\" has been skipped for boundary location \"Gate\""),
            std::string::npos);

  allocate();
  read(1, 3, "one.adcf", "one.kbc", one_);
  read(2, 3, "two.adcf", "two.kbc", two_);
  // Each domain read its own database, whichever was set up last.
  EXPECT_EQ(long_[0], real(10));
  EXPECT_EQ(long_[1], real(30));
  EXPECT_EQ(trans_[1 + KDAD_DOMAIN_ROWS], real(1));
  EXPECT_EQ(min_[0], real(0.5));
  DomainArrays a = domain_arrays(1, a_.data(), ia_.data(), l_.data(), c_.data());
  EXPECT_EQ(std::string(a.name_cells + 80, 40), "Temp" + std::string(36, ' '));
  EXPECT_EQ(a.conc[0], real(2.5));
  EXPECT_EQ(a.conc[static_cast<std::size_t>(2 * n1)], real(20));
  EXPECT_EQ(a.long_disp[1], real(20));
  EXPECT_EQ(ad_state().domains[1].heat_constituent, 3);

  // Boundaries: HT, HT, QT, SA; consecutive slots; one cell for the point.
  const std::int32_t types[4] = {a.bc_type[0], a.bc_type[1], a.bc_type[2], a.bc_type[3]};
  EXPECT_EQ(std::vector<std::int32_t>(types, types + 4), (std::vector<std::int32_t>{1, 1, 2, 5}));
  EXPECT_EQ(a.bc_first_slot[0], 1);
  const int seg1 = a.bc_first_slot[1] - a.bc_first_slot[0], seg2 = a.bc_first_slot[2] - a.bc_first_slot[1];
  EXPECT_EQ(seg1, 4);  // x 15 from y 12 to 48: rows 2 to 5 of column 2
  EXPECT_EQ(seg2, 9);  // y 48 from x 15 to 125: columns 2 to 10 of row 5, the rest beyond the domain
  EXPECT_EQ(a.bc_first_slot[3] - a.bc_first_slot[2], 1);
  EXPECT_EQ(a.s, a.bc_first_slot[3] - 1 + 4);  // the region's 4 cells inside the domain
  const std::size_t S = static_cast<std::size_t>(a.s);
  // The point: padded cell (5, 11) of x 85, y 25.
  EXPECT_EQ(a.bc_cell_i[static_cast<std::size_t>(a.bc_first_slot[2] - 1)], 5);
  EXPECT_EQ(a.bc_cell_j[static_cast<std::size_t>(a.bc_first_slot[2] - 1)], 11);
  for (std::size_t s = 0; s < S; ++s) {
    EXPECT_GE(a.bc_cell_i[s], 3);
    EXPECT_LE(a.bc_cell_i[s], one_.rows + 2);  // the region's cells past the domain are left out
    for (std::size_t c = 1; c < 3; ++c) {
      EXPECT_EQ(a.bc_cell_i[s + c * S], a.bc_cell_i[s]) << s;
      EXPECT_EQ(a.bc_cell_j[s + c * S], a.bc_cell_j[s]) << s;
    }
  }
  // The weir's salt in every slot of its first segment: before, within and after its times.
  const std::size_t P = static_cast<std::size_t>(a.p);
  for (int s = 0; s < seg1; ++s) {
    const std::size_t e = static_cast<std::size_t>(s);
    ASSERT_EQ(a.bc_points[e], 3);
    std::int32_t k = 1;
    bool above = false;
    const real* c = a.bc_coeffs + e * 3 * P;
    auto value = [&](real t) {
      return ad_series_value(t, k, a.bc_times + e * P, a.bc_values + e * P, c, c + P, c + 2 * P, 3, above, false);
    };
    EXPECT_EQ(value(real(-1)), real(10));
    EXPECT_FALSE(above);
    EXPECT_NEAR(value(real(0.5)), 15.0, 1e-5);
    EXPECT_NEAR(value(real(1.5)), 17.5, 1e-5);
    EXPECT_EQ(value(real(3)), real(15));
    EXPECT_TRUE(above);
  }
  // Met polygons: the overlap (x 40 to 50, column 5) takes the later polygon; the second
  // polygon's flags ask for splines.
  EXPECT_EQ(a.met_polygon_of_cell[a.at(3, 3)], 1);
  EXPECT_EQ(a.met_polygon_of_cell[a.at(3, 7)], 2);
  EXPECT_EQ(a.met_polygon_of_cell[a.at(3, 12)], 2);
  EXPECT_EQ(a.met_polygon_of_cell[a.at(1, 1)], 0);
  EXPECT_EQ(a.met_points[0], 4);
  EXPECT_FALSE(is_true(a.met_spline[0]));
  EXPECT_TRUE(is_true(a.met_spline[5]));
}

// A boundary file that gains a line between the two passes: the reading pass stops before it
// stores a slot past those counted.
TEST_F(TwoDomains, ReadingStopsAtMoreBoundariesThanWereCounted) {
  setup(1, 1, 1, "one.adcf", "one.kbc", one_);
  allocate();
  write("bc_L.mif", mif_head({"Type Char(2)", "Flags Char(3)", "Name Char(100)"}) +
                        "Pline 3\n15 12\n15 48\n125 48\nPoint 85 25\nPline 2\n65 5\n65 55\n");
  write("bc_L.mid", "\"HT\",\"\",\"Weir\"\n\"QT\",\"\",\"Inlet\"\n\"HT\",\"\",\"Gate\"\n");
  const std::string text = fatal_text([&] { read_inside(1, 1, "one.adcf", "one.kbc", one_); });
  EXPECT_NE(text.find("Should not be here."), std::string::npos) << text;
}

// The settings echo of the first transport step.
TEST_F(TwoDomains, SettingsEcho) {
  write("echo.adcf", "AD Global Database == global_two.csv\nAD BC Database == ad_bc.csv\nWrite Mass == ON\n"
                     "Write Mass Unit == kg\nSA Minimum Ambient Concentration Depth == 0.05\n");
  setup(1, 1, 1, "echo.adcf", "two.kbc", two_);
  int unit = 0;
  core::open_unit(unit, "O ", path("echo.txt"), 1);
  echo_settings(unit);
  core::close_unit(unit);
  const std::string rule = "!" + std::string(79, '_');
  EXPECT_EQ(read_file(dir_ / "echo.txt"), "\n" + rule +
                                              "\nSolution Method == UTOPIA  ! [ {UTOPIA} | MACHO | COSMIC ]\n"
                                              "Write Mass == ON  ! [ {OFF} | ON ]\n"
                                              "Write Mass Unit == Kg     ! [ Gram | Kg | {Tonne} ]\n"
                                              "Write CFL == OFF  ! [ {OFF} | ON ]\n"
                                              "Write Iterations == OFF  ! [ {OFF} | ON ]\n"
                                              "Verbose == OFF  ! [ {OFF} | ON ]\n"
                                              "SA Minimum Ambient Concentration Depth == 0.05000\n" +
                                              rule + "\n\n");
  EXPECT_EQ(ad_state().mass_divisor, real(1000));
}

// The numbered messages of set-up: each case changes one file of a sound model.
struct MessageCase {
  const char* name;
  const char* file;  // the file replaced
  const char* text;  // its text; nullptr removes it
  std::int32_t scheme;
  const char* expected;
  bool fatal;
};

class SetupMessages : public AdFixture, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(SetupMessages, MessageAndOutcome) {
  const MessageCase& m = GetParam();
  folder(std::string("messages_") + m.name);
  write("model.adcf", "AD Global Database == global.csv\nAD BC Database == ad_bc.csv\n");
  write("global.csv", std::string(kHeader) + "Salt,,0,0,10,1,2.5,0,100,0.5\n");
  write("model.kbc", "Read GIS BC == bc_L.mif\n");
  write("bc_L.mif", mif_head({"Type Char(2)", "Flags Char(3)", "Name Char(100)"}) + "Pline 2\n15 12\n15 48\n");
  write("bc_L.mid", "\"HT\",\"\",\"Weir\"\n");
  write("ad_bc.csv", "Name,Source,Column 1,Column 2\nWeir__Salt,flat.csv,Time,C\nGate__Salt,flat.csv,Time,C\n");
  write("flat.csv", "Time,C\n0,1\n10,1\n");
  write("rf_R.mif", mif_head({"Name Char(100)"}) + mif_rectangle(0, 0, 10, 10));
  write("rf_R.mid", "\"Rain\"\n");
  if (m.text == nullptr)
    fs::remove(dir_ / m.file);
  else
    write(m.file, m.text);
  start(m.scheme);
  const Grid g;
  if (m.fatal) {
    const std::string text = fatal_text([&] { setup_inside(1, 1, "model.adcf", "model.kbc", g); });
    EXPECT_NE(text.find(m.expected), std::string::npos) << text;
  } else {
    const std::size_t before = console_.str().size();
    const SetupOut s = setup(1, 1, 1, "model.adcf", "model.kbc", g);
    const std::string text = console_.str().substr(before);
    EXPECT_NE(text.find(m.expected), std::string::npos) << text;
    EXPECT_EQ(s.count, 1);
  }
}


const MessageCase kMessageCases[] = {
    {"no_control_file", "model.adcf", nullptr, 1, "ERROR 3696 - Mandatory AD driver file does not exist. Exiting.",
     true},
    {"mass_unit", "model.adcf", "AD Global Database == global.csv\nAD BC Database == ad_bc.csv\nWrite Mass Unit == stone\n",
     1, "ERROR 4001 - Reading following line in AD Control File:\nWrite Mass Unit == stone", true},
    {"verbose_word", "model.adcf", "AD Global Database == global.csv\nAD BC Database == ad_bc.csv\nVerbose == Loud\n", 1,
     "ERROR 4001 - Reading following line in AD Control File:", true},
    {"write_mass_yes", "model.adcf", "AD Global Database == global.csv\nAD BC Database == ad_bc.csv\nWrite Mass == Yes\n",
     1, "WARNING 4012 - Expecting \"On\" or \"Off\" after WRITE MASS ==\nTurning on.", false},
    {"frequency_half", "model.adcf",
     "AD Global Database == global.csv\nAD BC Database == ad_bc.csv\nAD Calculation Frequency == Half\n", 1,
     "WARNING 4012 - Unexpected \"AD Calculation Frequency == \" option.", false},
    {"scenario", "model.adcf", "AD Global Database == global.csv\nIf Scenario == A\nAD BC Database == ad_bc.csv\n", 1,
     "ERROR 4026 - \"If Scenario\" / \"If Event\" not yet currently supported in KIVRAN-AD control file (.adcf).",
     true},
    {"rainfall_classic", "model.kbc", "Read GIS BC == bc_L.mif\nRead GIS RF == rf_R.mif\n", 1,
     "ERROR 4027 - Rainfall boundaries are not supported in KIVRAN-AD with \"Solution Scheme == Classic\"", true},
    {"rainfall_grid", "model.kbc", "Read GIS BC == bc_L.mif\nRead GIS RF == rf_R.mif\n", 2,
     "WARNING 4027 - Rainfall boundaries assume a zero concentration.", false},
    {"header", "global.csv", "Name,Heat Name,Decay Rate,Settling Rate\nSalt,,0,0\n", 1,
     "ERROR 4096 - Header line in global AD file is incorrect. It should read as follows:", true},
    {"header_case", "global.csv",
     "  \"name,heat name,decay rate,settling rate,longitudinal dispersion coefficient,transverse dispersion "
     "coefficient,initial condition,minimum,maximum,minimum dispersion\"\nSalt,,0,0,10,1,2.5,0,100,0.5\n",
     1, "AD Control file successfully checked for integrity.", false},
    {"short_row", "global.csv",
     "Name,Heat Name,Decay Rate,Settling Rate,Longitudinal Dispersion Coefficient,Transverse Dispersion "
     "Coefficient,Initial Condition,Minimum,Maximum,Minimum Dispersion\nSalt,,0,0,10,1,2.5,0,100\n",
     1, "ERROR 4175 - Unexpected end of data while reading global parameters file.", true},
    {"repeated_name", "global.csv",
     "Name,Heat Name,Decay Rate,Settling Rate,Longitudinal Dispersion Coefficient,Transverse Dispersion "
     "Coefficient,Initial Condition,Minimum,Maximum,Minimum Dispersion\nSalt,,0,0,10,1,2.5,0,100,0.5\n"
     "SALT,,0,0,10,1,2.5,0,100,0.5\n",
     1, "This constituent name is repeated in the AD Global Database file: Salt", true},
    {"no_global", "model.adcf", "AD BC Database == ad_bc.csv\n", 1,
     "ERROR 4296 - Mandatory AD GLOBAL DATABASE flag not present in AD control file. Exiting.", true},
    {"no_bc", "model.adcf", "AD Global Database == global.csv\n", 1,
     "ERROR 4297 - Mandatory AD BC DATABASE flag not present in AD control file. Exiting.", true},
    {"vt_line", "bc_L.mid", "\"VT\",\"\",\"Gate\"\n", 1,
     "WARNING 4647 - BC type: \"VT\" has been skipped for boundary location \"Gate\"...", false},
    {"no_series", "ad_bc.csv", "Name,Source,Column 1,Column 2\nOther__Salt,flat.csv,Time,C\n", 1,
     "ERRORS were found.  Search .klf file or _messages.mif layer", true},
};

INSTANTIATE_TEST_SUITE_P(Cases, SetupMessages, ::testing::ValuesIn(kMessageCases),
                         [](const ::testing::TestParamInfo<MessageCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace kivran::ad::testing
