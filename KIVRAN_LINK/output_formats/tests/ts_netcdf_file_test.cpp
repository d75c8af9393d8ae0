// The time-series netCDF file from plot-output entries handed in, read back with ncdump:
// the dimensions present or absent, compression, fill value, names cut to 32 characters,
// the time axis in each unit with and without a reference date, the 1D dimensions and the
// writers' refusals.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>

#include "control_passes/output_selection.h"
#include "core_services_test.h"
#include "fatal_capture.h"
#include "output_formats/ts_netcdf_file.h"
#include "output_formats/ts_netcdf_names.h"

namespace kivran::testing {
namespace {

namespace of = kivran::output_formats;

// Writes small netCDF files through the ts_nc calls and checks the text ncdump gives back, along
// with the console messages. The entries built here feed inputs, and create runs a fixed sequence:
// count the entries, create the file, write the times, write the names. These calls share the
// state in ts_nc_file, so the unit, the reference date and the 1D counts have to be set before
// create. SetUp and TearDown reset that state, which keeps one test's settings from reaching the
// next.
of::PoLocation entry(std::int32_t type, const std::string& name, std::vector<double> series, bool skip = false,
                     std::int32_t count = 1) {
  of::PoLocation e;
  e.type = type;
  e.name = name;
  e.series = std::move(series);
  e.skip = skip;
  e.count = count;
  return e;
}

class TsNetcdf : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    if (!have_program("ncdump")) GTEST_SKIP() << "ncdump not installed";
    control_passes::reset_output_selections();
    of::ts_nc_variable_names();
    of::ts_nc_file().reset();
    of::TsNcFile& f = of::ts_nc_file();
    f.file_name = path("Run_01_TS.nc");
    f.n_times = 3;
  }
  void TearDown() override {
    // Runs even when SetUp skipped the test, and again after tests that closed the file
    // themselves, so closing with nothing open has to be harmless.
    of::ts_nc_close();
    of::ts_nc_file().reset();
    of::ts_nc_variable_names();
    CoreServicesTest::TearDown();
  }

  // Two domains: paired H and V types, both D types, flows all skipped or without cells,
  // and a name longer than 32 characters.
  static of::TsPoInputs inputs() {
    // Types 10 and 15 fall in the H group, 20 and 26 in V, 16 and 17 in D; with the gauge of the
    // second domain the counts become 3, 2 and 2.
    of::TsPoInputs po;
    po.domains.push_back({entry(10, "Gauge_A", {1, 2, 3}), entry(15, "Gauge_B", {4, 5, 6}),
                          entry(20, "Vel_1", {0.5, 0.6, 0.7}), entry(26, "Vel_2", {0.1, 0.2, 0.3}),
                          entry(16, "Depth_1", {1, 1, 1}), entry(17, "Depth_2", {2, 2, 2}),
                          entry(30, "Flow_skipped", {9, 9, 9}, true), entry(30, "Flow_without_cells", {9, 9, 9}, false, 0)});
    po.domains.push_back({entry(10, "A_gauge_whose_name_is_longer_than_32_characters", {7, 8, 9, 10})});
    return po;
  }

  // The start is in hours and the interval in seconds. The file is still open on return and holds
  // no series values; those need ts_nc_write_final, and the file has to be closed before it is
  // dumped.
  std::string create(int deflate, const of::TsPoInputs& po, double start = 0.0, double interval = 300.0) {
    of::ts_nc_count_po(po);
    // The counts taken just before decide which npo dimensions and variables are defined here, so
    // the two calls cannot be swapped.
    of::ts_nc_create(0, 0, 0, 0, "Run_01", "Build: 2020-10-AC-iDP-w64", deflate, {});
    of::ts_nc_write_time(0, start, interval);
    of::ts_nc_write_names(po);
    return path("Run_01_TS.nc");
  }
};

TEST_F(TsNetcdf, LayoutOfThePlotOutputKinds) {
  const of::TsPoInputs po = inputs();
  const std::string file = create(1, po);
  of::ts_nc_write_final(po);
  of::ts_nc_close();
  // The -s option makes ncdump add the special attributes _DeflateLevel, _Shuffle and _Format,
  // which a plain header leaves out.
  const std::string h = program_output("ncdump -h -s " + file);
  for (const char* line : {"\tntime = 3 ;", "\tmax_char_len = 32 ;", "\tnpo_H = 3 ;", "\tnpo_V = 2 ;", "\tnpo_D = 2 ;",
                           "\tdouble time(ntime) ;", "\t\ttime:units = \"hours\" ;", "\t\ttime:axis = \"T\" ;",
                           "\tchar name_water_levels_2d(npo_H, max_char_len) ;", "\tfloat water_levels_2d(npo_H, ntime) ;",
                           "\t\twater_levels_2d:_FillValue = -99999.f ;", "\t\twater_levels_2d:_DeflateLevel = 1 ;",
                           "\t\twater_levels_2d:_Shuffle = \"true\" ;", "\t\tname_velocities_2d:_DeflateLevel = 1 ;",
                           "\t\ttime:_DeflateLevel = 1 ;", "\tfloat depths_2d(npo_D, ntime) ;",
                           "\t\t:simulation_name = \"Run_01\" ;", "\t\t:kivran_build = \"Build: 2020-10-AC-iDP-w64\" ;",
                           "\t\t:version = 1 ;", "\t\t:comment = \"contains Time Series KIVRAN output: 1\" ;",
                           "\t\t:_Format = \"netCDF-4\" ;"})
    EXPECT_NE(h.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << h;
  // A kind whose entries are all skipped or without cells, and the 1D and reporting
  // locations of a model without them, have no dimension and no variable.
  for (const char* absent : {"npo_Q", "flows_2d", "nnode", "nchannel", "nstructure", "nlosscolumns",
                             "flow_regime_char_len", "node_names", "nRLP", "_rl"})
    EXPECT_EQ(h.find(absent), std::string::npos) << absent;

  const std::string v = program_output("ncdump -v name_water_levels_2d,water_levels_2d,velocities_2d " + file);
  // Names are blank-padded to 32 characters, a longer one cut.
  EXPECT_NE(v.find(" name_water_levels_2d =\n  \"Gauge_A" + std::string(25, ' ') + "\",\n  \"Gauge_B" +
                   std::string(25, ' ') + "\",\n  \"A_gauge_whose_name_is_longer_tha\" ;"),
            std::string::npos)
      << v;
  // Rows run through the domains in turn, so the gauge of domain 2 comes third. Its fourth value,
  // 10, is left out because n_times is 3.
  EXPECT_NE(v.find(" water_levels_2d =\n  1, 2, 3,\n  4, 5, 6,\n  7, 8, 9 ;"), std::string::npos) << v;
  EXPECT_NE(v.find(" velocities_2d =\n  0.5, 0.6, 0.7,\n  0.1, 0.2, 0.3 ;"), std::string::npos) << v;

  const std::string o = out();
  for (const char* line :
       {"debug - po type = water_levels_2d, count= 3\n", "debug - po type = velocities_2d, count= 2\n",
        "Creating NetCDF file \"", "  Created.\nDefining dimensions in NetCDF file...\n",
        "  Finished defining dimensions in NetCDF file.\nAdding Global Attributes to NetCDF file...\n",
        "  Finished adding Global Attrbutes to NetCDF file.\nDefining variables in NetCDF file...\n",
        "  Finished defining variables in NetCDF file.\nWriting times to NetCDF file...\n",
        "  Finished writing times to NetCDF file.\n"})
    EXPECT_NE(o.find(line), std::string::npos) << line << "\n" << o;
  // A kind without a usable entry gets no console line either.
  EXPECT_EQ(o.find("flows_2d"), std::string::npos);
}

TEST_F(TsNetcdf, UncompressedWithoutDeflateOrShuffle) {
  const std::string file = create(0, inputs());
  of::ts_nc_close();
  const std::string h = program_output("ncdump -h -s " + file);
  EXPECT_NE(h.find("water_levels_2d:_FillValue = -99999.f"), std::string::npos) << h;
  EXPECT_EQ(h.find("_DeflateLevel"), std::string::npos) << h;
  // Looks for the value true and not for the bare attribute name, so a line giving _Shuffle as
  // false would still pass.
  EXPECT_EQ(h.find("_Shuffle = \"true\""), std::string::npos) << h;
}

// One time axis to write and the text its dump must contain. The value at step k, from 0, is
// start_hours plus k times interval_s, converted to unit: 1.5 hours and 300 s in minutes give 90,
// 95 and 100, and 12 hours with 43200 s in days give 0.5, 1 and 1.5.
struct AxisCase {
  const char* name;
  const char* unit;
  const char* reference;
  double start_hours, interval_s;
  // Placed ahead of -v time on the command line. With -t ncdump prints dates and drops trailing
  // zero parts, so one hour past midnight reads 2020-01-01 01.
  const char* dump_options;
  const char* expected;
};
// Lets googletest print a case by its name in failure messages in place of its raw bytes.
void PrintTo(const AxisCase& c, std::ostream* os) { *os << c.name; }

class TsNetcdfAxis : public TsNetcdf, public ::testing::WithParamInterface<AxisCase> {};

TEST_P(TsNetcdfAxis, Values) {
  const AxisCase& c = GetParam();
  // Set here because SetUp has already reset the state and the calls inside create read it.
  of::ts_nc_file().time_unit = c.unit;
  of::ts_nc_file().reference_time = c.reference;
  const std::string file = create(1, inputs(), c.start_hours, c.interval_s);
  of::ts_nc_close();
  const std::string v = program_output(std::string("ncdump ") + c.dump_options + " -v time " + file);
  EXPECT_NE(v.find(c.expected), std::string::npos) << v;
}

INSTANTIATE_TEST_SUITE_P(
    Units, TsNetcdfAxis,
    ::testing::Values(
        AxisCase{"Minutes", "minutes", "", 1.5, 300.0, "", "time:units = \"minutes\" ;"},
        AxisCase{"MinutesValues", "minutes", "", 1.5, 300.0, "", " time = 90, 95, 100 ;"},
        AxisCase{"Hours", "hours", "", 1.5, 1800.0, "", " time = 1.5, 2, 2.5 ;"},
        AxisCase{"Days", "days", "", 12.0, 43200.0, "", " time = 0.5, 1, 1.5 ;"},
        AxisCase{"DatedUnits", "hours", "2020-01-01 00:00:00", 0.0, 1800.0, "",
                 "time:units = \"hours since 2020-01-01 00:00:00\" ;"},
        AxisCase{"DatedAxisDecoded", "hours", "2020-01-01 00:00:00", 0.0, 1800.0, "-t",
                 " time = \"2020-01-01\", \"2020-01-01 00:30\", \"2020-01-01 01\" ;"}),
    [](const auto& info) { return std::string(info.param.name); });

// With 1D results: node and channel names cut to 32, loss columns by element code, the flow
// regime dimension, and kind 5 switched off without structures.
TEST_F(TsNetcdf, OneDimensionalDimensions) {
  // Index 3 is the format that the keyword nc selects on its own. The flags are derived from
  // types_1d, so the text has to change before set_ts_output_flags runs.
  of::TsFormatRecord& rec = of::ts_format_records()[3];
  rec.types_1d = "H Q S NF";
  of::set_ts_output_flags();
  ASSERT_TRUE(rec.active_1d);
  of::TsNcFile& f = of::ts_nc_file();
  f.n_nodes = 2;
  f.n_channels = 4;
  f.n_structures = 0;
  const std::vector<std::int32_t> codes = {2, 12, 5, 7};  // 3 + 2 + 1 + 3 loss columns
  of::ts_nc_count_po({});
  // The 2, 0 and 1 become nRLP, nRLL and nRLR; a count of zero leaves the dimension out, which is
  // why nRLL is among the absent names below.
  of::ts_nc_create(0, 2, 0, 1, "Run_01", "Build", 1, codes);
  of::ts_nc_write_time(0, 0.0, 60.0);
  const std::vector<std::string> nodes = {"Node_with_an_identifier_of_36_chars", "N2"};
  const std::vector<std::string> channels = {"C1", "C2", "C3", "C4"};
  of::ts_nc_write_1d_names(nodes, channels);
  of::ts_nc_close();
  const std::string h = program_output("ncdump -h -s " + path("Run_01_TS.nc"));
  for (const char* line : {"\tnnode = 2 ;", "\tnchannel = 4 ;", "\tnlosscolumns = 9 ;", "\tflow_regime_char_len = 2 ;",
                           "\tnRLP = 2 ;", "\tnRLR = 1 ;", "\tchar node_names(nnode, max_char_len) ;",
                           "\tchar channel_names(nchannel, max_char_len) ;",
                           "\tchar names_losses_1d(nlosscolumns, max_char_len) ;",
                           "\tfloat water_levels_1d(nnode, ntime) ;", "\tfloat flow_1d(nchannel, ntime) ;",
                           "\tfloat losses_1d(nlosscolumns, ntime) ;", "\tfloat mass_balance_error_1d(nnode, ntime) ;",
                           "\tchar node_flow_regime_1d(nnode, ntime, flow_regime_char_len) ;",
                           "\tchar channel_flow_regime_1d(nchannel, ntime, flow_regime_char_len) ;",
                           "\tfloat water_levels_rl(nRLP, ntime) ;", "\tchar name_volumes_rl(nRLR, max_char_len) ;",
                           "\t\tflow_1d:_FillValue = -99999.f ;", "\t\tnode_names:_DeflateLevel = 1 ;"})
    EXPECT_NE(h.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << h;
  // Deflate level 1 does not reach every text variable: node_names is compressed, channel_names
  // and names_losses_1d are not. The node flow regime characters carry no fill value.
  for (const char* absent : {"nstructure", "structure_flows", "nRLL", "energy_levels_1d", "channel_names:_Deflate",
                             "names_losses_1d:_Deflate", "node_flow_regime_1d:_FillValue"})
    EXPECT_EQ(h.find(absent), std::string::npos) << absent << "\n" << h;
  EXPECT_FALSE(rec.kind_1d[5]);
  const std::string v = program_output("ncdump -v node_names,channel_names " + path("Run_01_TS.nc"));
  // The first name ends at its 32nd character, in 36_ch, and N2 is padded with 30 blanks.
  EXPECT_NE(v.find("\"Node_with_an_identifier_of_36_ch\",\n  \"N2" + std::string(30, ' ') + "\" ;"),
            std::string::npos)
      << v;
}

TEST_F(TsNetcdf, FormatKeywordsAndFlags) {
  struct K {
    const char* text;
    int format;
  };
  // Letter case and a comma between the words make no difference. The word nc beside csv gives 1,
  // beside JOF 2 and alone 3; none and an empty text give 0.
  for (const K& k : {K{"csv nc", 1}, K{"JOF, NC", 2}, K{"nc", 3}, K{"none", 0}, K{"", 0}})
    EXPECT_EQ(of::ts_format_keyword(k.text), k.format) << k.text;
  of::set_ts_output_flags();
  const of::TsFormatRecord& r = of::ts_format_records()[1];
  // "H Q S V" with every time-series tag wanted: kinds 3 to 6, then 7 to 10 by the tags.
  const std::array<bool, of::kTs1dKinds + 1> expected{false, false, false, true, true, true, true, true, true, true, true};
  // Kinds count from 1, so element 0 is a filler that stays false, and kinds 1 and 2 are off for
  // this record.
  EXPECT_EQ(r.kind_1d, expected);
  EXPECT_TRUE(r.active_1d);
}

TEST_F(TsNetcdf, WritersRefuseVariablesNeverDefined) {
  const std::string text = fatal_console_text(out_, [] {
    const std::vector<std::string> none;
    // No file has been created yet, so the refusal has to come from the variable number before
    // anything is written.
    of::ts_nc_put_text(1, of::kTsNotDefined, 32, none, "node_names");
  });
  EXPECT_NE(text.find("Should not be here writing to NetCDF - variable <= 0, please contact "), std::string::npos)
      << text;
  // Creating a file with this unit goes through; the refusal comes from ts_nc_write_time, so just
  // that call is captured.
  of::ts_nc_file().time_unit = "weeks";
  of::ts_nc_count_po({});
  of::ts_nc_create(0, 0, 0, 0, "Run_01", "Build", 1, {});
  const std::string unit = fatal_console_text(out_, [] { of::ts_nc_write_time(0, 0.0, 60.0); });
  EXPECT_NE(unit.find("Should not be here ts_nc_write_time [please contact "), std::string::npos) << unit;
}

}  // namespace
}  // namespace kivran::testing
