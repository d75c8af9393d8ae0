// A trench 25 m wide across a floodplain carries 2 m3/s (ramped in over the first 0.1 h)
// from its west end to a level of 9.4 m at its east end; at x = 100 m it passes under a deck
// whose soffit (9.5 m) spans its faces. A QS line "Gap" crosses the trench along the deck,
// with the upstream and downstream level lines of its name, and further south crosses the box
// culvert CUL1 of the creek beside the trench, which the 1D network carries through its own
// storm (the creek model's, 4 m3/s at its peak). The 1D network makes two structure groups,
// CUL1 below the deck and the weir W1 above it; "Gap" links CUL1's group. A reporting line
// "TrenchQ" and a reporting region "Pool" (x 120-180 m, the trench's 60 cells) lie in the trench
// downstream, two calibration points and a gauge (9.41 m at (52.5, 82.5)) upstream and
// downstream.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "kivran_testing.h"
#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

constexpr double kInflow = 2.0;  // m3/s through the trench once steady
constexpr const char* kResults = "model/results/";
constexpr const char* kPlotCsv = "model/results/plot/csv/";

ModelRun run_structures() { return run_model("structures", "model/structures.kcf", "-b -nmb"); }

// The _PO.csv columns in the layer's order after the time: QS, HU and HD of "Gap", the flow
// line "Across", the gauge-level line "Upper" and the level point "AtGauge".
enum PoColumn { kTime = 0, kQs, kHu, kHd, kAcross, kUpper, kAtGauge };

// The record of `times` (hours) nearest t.
std::size_t nearest(const std::vector<double>& times, double t) {
  std::size_t best = 0;
  for (std::size_t k = 1; k < times.size(); ++k)
    if (std::fabs(times[k] - t) < std::fabs(times[best] - t)) best = k;
  return best;
}

// Series k of a netCDF variable of `n` locations, each ntime values, time fastest.
std::vector<double> location_series(const std::vector<double>& all, std::size_t n, std::size_t k) {
  const std::size_t nt = n > 0 ? all.size() / n : 0;
  return {all.begin() + static_cast<std::ptrdiff_t>(k * nt),
          all.begin() + static_cast<std::ptrdiff_t>((k + 1) * nt)};
}

TEST(Structures, TheQsLineMeasuresTheDeckFlowAndAddsTheCulvertItCrosses) {
  const ModelRun r = run_structures();
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_FALSE(line_starting(r.console_lines(), "Run Finished ..... Steps completed: ").empty()) << r.console;
  EXPECT_EQ(r.console.find("ERROR"), std::string::npos) << r.console;
  EXPECT_TRUE(contains_line(r.console_lines(), "Found a total of 3 structure groups.")) << r.console;

  // Once steady the whole trench flow crosses the line, all of it through the deck's faces.
  const std::vector<std::vector<double>> po = po_rows(r.lines(std::string(kResults) + "structures_PO.csv"));
  ASSERT_EQ(po.size(), 61u);
  int steady = 0;
  for (const std::vector<double>& row : po) {
    ASSERT_EQ(row.size(), 7u);
    if (row[kTime] < 0.5) continue;
    ++steady;
    EXPECT_NEAR(row[kQs], kInflow, 0.005 * kInflow) << "t = " << row[kTime];
    EXPECT_NEAR(row[kAcross], row[kQs], 0.005 * kInflow) << "t = " << row[kTime];
    EXPECT_GT(row[kHu], row[kHd]) << "t = " << row[kTime];
  }
  EXPECT_EQ(steady, 31);

  // The structure maxima: one row for the QS line, then one for each of the network's groups.
  const std::vector<std::string> shmx = r.lines(std::string(kPlotCsv) + "structures_SHmx.csv");
  ASSERT_EQ(shmx.size(), 4u) << r.text(std::string(kPlotCsv) + "structures_SHmx.csv");
  std::vector<std::vector<std::string>> rows;
  for (std::size_t k = 1; k < shmx.size(); ++k) rows.push_back(csv_cells(shmx[k]));
  for (const auto& row : rows) ASSERT_EQ(row.size(), 15u);
  EXPECT_EQ(rows[0][1], "Gap");
  EXPECT_EQ(rows[1][1], "CUL1");
  EXPECT_EQ(rows[2][1], "W1");
  const auto number = [&](std::size_t row, std::size_t column) { return std::stod(rows[row][column]); };
  enum { kQBelow = 2, kQAbove, kQTotal, kHUs = 11, kHDs, kTimeOfMax = 14 };

  // The culvert's group takes its peak below the deck, the weir's above it; the file shows
  // flows to one decimal.
  const auto q1d = csv_columns(r.lines(std::string(kPlotCsv) + "structures_1d_Q.csv"));
  const std::vector<double>& culvert = q1d.at("Q CUL1 [structures]");
  const std::vector<double>& weir = q1d.at("Q W1 [structures]");
  const double culvert_peak = *std::max_element(culvert.begin(), culvert.end());
  EXPECT_NEAR(number(1, kQBelow), culvert_peak, 0.06);
  EXPECT_NEAR(number(1, kQAbove), 0.0, 1e-9);
  EXPECT_NEAR(number(2, kQAbove), *std::max_element(weir.begin(), weir.end()), 0.06);
  EXPECT_NEAR(number(2, kQBelow), 0.0, 1e-9);

  // A group's flow area is its channels' flow over their speed, so the row's velocity is the
  // channel's own at the group's peak, and its levels those of the lead channel's end nodes
  // (the culvert's C1.2 and C2.1, the weir's C2.2 and W1.2), from the 1D files' record nearest
  // that time.
  const auto v1d = csv_columns(r.lines(std::string(kPlotCsv) + "structures_1d_V.csv"));
  const auto h1d = csv_columns(r.lines(std::string(kPlotCsv) + "structures_1d_H.csv"));
  enum { kVBelow = 8, kVAbove = 9 };
  struct GroupRow {
    std::size_t row;
    int velocity_column;
    const char *channel, *upstream, *downstream;
  };
  for (const GroupRow& g : {GroupRow{1, kVBelow, "V CUL1 [structures]", "H C1.2 [structures]", "H C2.1 [structures]"},
                            GroupRow{2, kVAbove, "V W1 [structures]", "H C2.2 [structures]", "H W1.2 [structures]"}}) {
    const std::size_t k = nearest(v1d.at("Time(h)"), number(g.row, kTimeOfMax));
    EXPECT_NEAR(number(g.row, g.velocity_column), v1d.at(g.channel)[k], 0.01) << g.channel;
    EXPECT_GT(number(g.row, g.velocity_column), 0.5) << g.channel;
    EXPECT_NEAR(number(g.row, kHUs), h1d.at(g.upstream)[k], 0.005) << g.upstream;
    EXPECT_NEAR(number(g.row, kHDs), h1d.at(g.downstream)[k], 0.005) << g.downstream;
  }

  // The QS line's peak is the deck's flow and the culvert's together, at the time of the
  // culvert's peak, with the levels of its HU and HD lines.
  const std::vector<double>& hours = q1d.at("Time (h)");
  const std::size_t at = nearest(hours, number(0, kTimeOfMax));
  EXPECT_NEAR(number(0, kTimeOfMax), hours[at], 1.0 / 60.0);
  EXPECT_NEAR(number(0, kQBelow), po[at][kQs] + culvert[at], 0.06);
  EXPECT_NEAR(number(0, kQAbove), 0.0, 1e-9);
  EXPECT_NEAR(number(0, kHUs), po[at][kHu], 2e-3);
  EXPECT_NEAR(number(0, kHDs), po[at][kHd], 2e-3);

  // The time-series file keeps every record's flow at every output time: the QS line's is
  // the deck's and the culvert's flow of the same moment (the culvert crossed from the side
  // the flow comes from, so it adds). The 2D step takes the culvert's flow as the 1D step last
  // totalled it, a 1D step (1 s) before the 1D record of that time, so the culvert's series
  // carries the volume of its channel's flow series rather than each value.
  const fs::path nc = r.file(std::string(kResults) + "plot/structures_TS.nc");
  const std::vector<double> sq = ncdump_values(nc, "structure_flows");
  ASSERT_EQ(sq.size(), 3u * 61u);
  const std::vector<double> gap = location_series(sq, 3, 0), cul1 = location_series(sq, 3, 1);
  for (std::size_t k = 0; k < po.size(); ++k)
    EXPECT_NEAR(gap[k], po[k][kQs] + cul1[k], 1e-3 + 1e-3 * std::fabs(gap[k])) << "record " << k;
  EXPECT_NEAR(sum_of(cul1), sum_of(culvert), 0.01 * sum_of(culvert));
  // The structure-flow CSV holds the same series, record by record, to four decimals.
  const auto sq_csv = csv_columns(r.lines(std::string(kPlotCsv) + "structures_SQ.csv"));
  const char* sq_names[3] = {"SQ Gap [structures]", "SQ CUL1 [structures]", "SQ W1 [structures]"};
  for (std::size_t n = 0; n < 3; ++n) {
    ASSERT_EQ(sq_csv.count(sq_names[n]), 1u) << sq_names[n];
    const std::vector<double> nc_series = location_series(sq, 3, n);
    const std::vector<double>& csv_series = sq_csv.at(sq_names[n]);
    ASSERT_EQ(csv_series.size(), nc_series.size()) << sq_names[n];
    for (std::size_t k = 0; k < csv_series.size(); ++k)
      EXPECT_NEAR(csv_series[k], nc_series[k], 1e-4 + 1e-6 * std::fabs(nc_series[k])) << sq_names[n] << " " << k;
  }

  // The structure-group check table lists what the QS line links, by the group's lead channel.
  const std::vector<std::string> groups = r.lines("model/check/structures_Str_Grp_All.csv");
  ASSERT_EQ(groups.size(), 4u);
  EXPECT_EQ(groups[1], R"("Gap","2D","1","CUL1","0","")");
  EXPECT_EQ(groups[3], R"("W1","W1","0","","1","W1")");
}

// A second upstream level line named like the QS line leaves its upstream level in doubt:
// set-up stage 3 names the fault, goes on through the domain's items and then stops.
TEST(Structures, ASecondUpstreamLineOfTheQsLinesNameStopsTheSetUp) {
  const fs::path dir = scratch_dir() / "structures";
  fs::copy(data_dir() / "structures", dir, fs::copy_options::recursive);
  {
    std::ofstream mif(dir / "gis/2d_po_L.mif", std::ios::app), mid(dir / "gis/2d_po_L.mid", std::ios::app);
    mif << "Pline 2\n96 98\n96 66\n";
    mid << "\"HU\",\"gap \",\"\"\n";
  }
  const ModelRun r = run_model_in(dir, "model/structures.kcf", "-b -nmb");
  EXPECT_NE(r.status, 0) << r.console;
  const std::size_t fault = r.console.find("ERROR 2390 - QS PO object has more than one HU PO object by the same name.");
  ASSERT_NE(fault, std::string::npos) << r.console;
  EXPECT_LT(fault, r.console.find("ERRORs were found.")) << r.console;
  EXPECT_EQ(r.console.find("ERROR 2390 - QS PO object has more than one HD"), std::string::npos) << r.console;
  EXPECT_TRUE(line_starting(r.console_lines(), "Run Finished").empty()) << r.console;
}

// The reporting locations of the 2D domain, with no 1D channel across the line and no 1D node
// in the region, report the 2D flow and volume alone: in the time-series file under their
// names, the region's volume that of its 60 cells, the hand sum of the depth grid times the
// cells' 25 m2 (the grid holds three decimals), the line's the trench's steady flow.
TEST(Structures, TheReportingLineAndRegionReportTheTrenchInTheTimeSeriesFile) {
  const ModelRun r = run_structures();
  ASSERT_EQ(r.status, 0) << r.console;
  const fs::path nc = r.file(std::string(kResults) + "plot/structures_TS.nc");
  const std::string header = program_output("ncdump -h '" + nc.string() + "'");
  for (const char* dim : {"nRLL = 1 ;", "nRLR = 1 ;", "nnode = 5 ;", "nchannel = 4 ;", "nstructure = 3 ;"})
    EXPECT_NE(header.find(dim), std::string::npos) << dim << "\n" << header;
  EXPECT_EQ(header.find("nRLP"), std::string::npos) << header;
  const std::string names =
      program_output("ncdump -v name_flows_rl,name_volumes_rl,node_names '" + nc.string() + "'");
  EXPECT_NE(names.find("name_flows_rl =\n  \"TrenchQ                         \" ;"), std::string::npos)
      << names;
  EXPECT_NE(names.find("name_volumes_rl =\n  \"Pool                            \" ;"), std::string::npos)
      << names;
  EXPECT_NE(names.find("\"C1.1 "), std::string::npos) << names;

  const std::vector<double> times = ncdump_values(nc, "time");
  const std::vector<double> flow = ncdump_values(nc, "flows_rl"), volume = ncdump_values(nc, "volumes_rl");
  ASSERT_EQ(times.size(), 61u);
  ASSERT_EQ(flow.size(), 61u);
  ASSERT_EQ(volume.size(), 61u);
  // At the start the region holds the trench's 0.4 m at rest over its 1500 m2.
  EXPECT_NEAR(volume.front(), 600.0, 0.01);
  const std::vector<std::vector<double>> po = po_rows(r.lines(std::string(kResults) + "structures_PO.csv"));
  ASSERT_EQ(po.size(), 61u);
  for (std::size_t k = 0; k < times.size(); ++k) {
    if (times[k] < 0.5) continue;
    EXPECT_NEAR(flow[k], kInflow, 0.005 * kInflow) << "t = " << times[k];
    EXPECT_NEAR(flow[k], po[k][kAcross], 1e-3) << "t = " << times[k];
  }
  for (const char* stamp : {"000_30", "000_45"}) {
    const AscGrid d = read_asc(r.file(std::string(kResults) + "grids/structures_d_" + stamp + ".asc"));
    ASSERT_EQ(d.cols, 40);
    ASSERT_EQ(d.rows, 20);
    double sum = 0;
    int cells = 0;
    for (int row = 1; row <= 5; ++row)       // y 70-95 m: rows 1 to 5 from the north, below the bank row
      for (int col = 24; col < 36; ++col) {  // x 120-180 m
        sum += d.v[static_cast<std::size_t>(row * d.cols + col)] * 25.0;
        ++cells;
      }
    ASSERT_EQ(cells, 60);
    const double t = stamp == std::string("000_30") ? 0.5 : 0.75;
    EXPECT_NEAR(volume[nearest(times, t)], sum, 60 * 25 * 0.0005 + 0.01) << stamp;
  }
  // The same series in the reporting-location files.
  const auto rll = csv_columns(r.lines(std::string(kPlotCsv) + "structures_RLL_Q.csv"));
  const auto rlr = csv_columns(r.lines(std::string(kPlotCsv) + "structures_RLR_Vol.csv"));
  EXPECT_NEAR(rll.at("Q TrenchQ [structures]").back(), flow.back(), 1e-3);
  EXPECT_NEAR(rlr.at("Vol Pool [structures]").back(), volume.back(), 1e-3);
}

// The calibration points' copy carries the run's highest level interpolated at each point
// (both lie on cell centres, so each is its cell's maximum); the gauge's record holds its
// level, its time between the plot-output times its cell rose past it, the mean level of the
// gauge-level line "Upper" of that moment and the reporting line's flow.
TEST(Structures, CalibrationPointsAndTheGaugeCarryTheRunsValuesAtTheirPoints) {
  const ModelRun r = run_structures();
  ASSERT_EQ(r.status, 0) << r.console;
  const AscGrid h_max = read_asc(r.file(std::string(kResults) + "grids/structures_h_Max.asc"));
  ASSERT_EQ(h_max.cols, 40);
  const auto cell = [&](double x, double y) {
    const int col = static_cast<int>(x / 5.0), row = h_max.rows - 1 - static_cast<int>(y / 5.0);
    return h_max.v[static_cast<std::size_t>(row * h_max.cols + col)];
  };
  const std::vector<Record> calibration = ogr_records(r.file(std::string(kResults) + "calib_P_Max.mif"));
  ASSERT_EQ(calibration.size(), 3u);
  EXPECT_EQ(calibration[0].at("Name"), "Upstream");
  EXPECT_NEAR(std::stod(calibration[0].at("Max_H")), cell(62.5, 82.5), 1.5e-3);
  EXPECT_EQ(calibration[1].at("Name"), "Downstream");
  EXPECT_NEAR(std::stod(calibration[1].at("Max_H")), cell(162.5, 77.5), 1.5e-3);
  // The water is highest upstream of the deck.
  EXPECT_GT(std::stod(calibration[0].at("Max_H")), std::stod(calibration[1].at("Max_H")));
  // "Bank" (66.0, 71.5) lies between the trench's last row (centres at y 72.5, weight 0.8) and
  // the bank that the water never reached (y 67.5, weight 0.2), 0.7 of the way from the
  // centre at x 62.5 to the one at 67.5: the bank's cells give nothing and the trench's two
  // share the weight, 0.3 and 0.7 (with the bank's 10.0 counted it would read 9.54).
  EXPECT_EQ(calibration[2].at("Name"), "Bank");
  const double bank = std::stod(calibration[2].at("Max_H"));
  EXPECT_NEAR(bank, 0.3 * cell(62.5, 72.5) + 0.7 * cell(67.5, 72.5), 1.5e-3);
  EXPECT_LT(bank, 9.45);

  const std::vector<Record> gauges = ogr_records(r.file(std::string(kResults) + "structures_GDO.mif"));
  ASSERT_EQ(gauges.size(), 1u);
  const Record& g = gauges[0];
  EXPECT_NEAR(std::stod(g.at("Trigger_Level")), 9.41, 1e-6);
  EXPECT_EQ(g.at("Use_ZC"), "N");
  const double fired = std::stod(g.at("Time"));
  const std::vector<std::vector<double>> po = po_rows(r.lines(std::string(kResults) + "structures_PO.csv"));
  std::size_t after = 0;
  while (after < po.size() && !(po[after][kAtGauge] > 9.41)) ++after;
  ASSERT_GT(after, 0u);
  ASSERT_LT(after, po.size());
  EXPECT_GE(fired, po[after - 1][kTime] - 0.005);
  EXPECT_LE(fired, po[after][kTime] + 0.005);
  const double upper = std::stod(g.at("Upper"));
  EXPECT_GE(upper, std::min(po[after - 1][kUpper], po[after][kUpper]) - 1e-3);
  EXPECT_LE(upper, std::max(po[after - 1][kUpper], po[after][kUpper]) + 1e-3);
  const std::vector<double> flow =
      ncdump_values(r.file(std::string(kResults) + "plot/structures_TS.nc"), "flows_rl");
  ASSERT_GT(flow.size(), after);
  const double line_flow = std::stod(g.at("TrenchQ"));
  EXPECT_GE(line_flow, std::min(flow[after - 1], flow[after]) - 1e-3);
  EXPECT_LE(line_flow, std::max(flow[after - 1], flow[after]) + 1e-3);
}

}  // namespace
}  // namespace kivran::testing
