// examples/ea_test4 through the program, as a modeller runs it from its own folder: its
// maxima and times of peak in every map format it writes are those of the water that passed
// (the grid solver tracks no minima, and none are written), and rainfall grids over it land
// in the solver's volume account to the cubic metre.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

// The example's own files with the control files of tests/models/ea_test4 beside them.
ModelRun run_example(const std::string& control_file) {
  const fs::path dir = scratch_dir() / "ea_test4";
  fs::copy(data_dir() / ".." / ".." / "examples" / "ea_test4", dir, fs::copy_options::recursive);
  fs::copy(data_dir() / "ea_test4", dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  return run_model_in(dir, control_file, "-b -nmb");
}

const ModelRun& formats() {
  static const ModelRun r = run_example("formats.kcf");
  return r;
}

constexpr int kCols = 100, kRows = 50, kOutputs = 11;  // every half hour of the five
constexpr double kInterval = 0.5;

std::vector<AscGrid> time_grids(const ModelRun& r, const std::string& q) {
  std::vector<AscGrid> out;
  for (int k = 0; k < kOutputs; ++k) {
    char t[16];
    std::snprintf(t, sizeof t, "%03d_%02d", k / 2, 30 * (k % 2));
    out.push_back(read_asc(r.file("grids/formats_" + q + "_" + t + ".asc")));
  }
  return out;
}

// Splits a mesh data set of `steps` records into one list of values per step.
std::vector<AscGrid> steps_of(const std::vector<double>& values, std::size_t steps) {
  std::vector<AscGrid> out(steps);
  const std::size_t n = steps == 0 ? 0 : values.size() / steps;
  for (std::size_t s = 0; s < steps; ++s) out[s].v.assign(values.begin() + s * n, values.begin() + (s + 1) * n);
  return out;
}

// Where the water stood clear of its level at the end, the time of peak lies within one
// output interval of the output time of the highest sample; elsewhere it is within the run.
// Returns the number of such peaked cells or nodes.
int expect_peak_times(const std::vector<AscGrid>& h, const std::vector<double>& peak, const std::string& what) {
  int peaked = 0;
  for (std::size_t k = 0; k < peak.size(); ++k) {
    std::size_t best = 0;
    for (std::size_t s = 1; s < h.size(); ++s)
      if (h[s].v.at(k) > h[best].v.at(k)) best = s;
    if (h[best].v[k] < h.back().v[k] + 0.02) continue;
    ++peaked;
    EXPECT_NEAR(peak[k], static_cast<double>(best) * kInterval, kInterval + 1e-3) << what << " at " << k;
  }
  return peaked;
}

// The breach's water spreads over the plain and settles after the inflow stops at five
// hours: near the breach it rose and fell, and there the maxima stand above the last output.
TEST(EaTest4, AsciiGridsHoldTrueMaximaAndTimesOfPeak) {
  const ModelRun& r = formats();
  ASSERT_TRUE(finished_clean(r));
  for (const char* q : {"h", "d"}) {
    const std::vector<AscGrid> t = time_grids(r, q);
    const AscGrid max = read_asc(r.file(std::string("grids/formats_") + q + "_Max.asc"));
    EXPECT_FALSE(r.has(std::string("grids/formats_") + q + "_Min.asc")) << q;
    ASSERT_EQ(max.v.size(), static_cast<std::size_t>(kCols * kRows)) << q;
    EXPECT_GT(expect_bounds(t, max, nullptr, q), 20) << q;
  }
  EXPECT_GT(expect_speed_maxima(time_grids(r, "V"), time_grids(r, "d"), read_asc(r.file("grids/formats_V_Max.asc"))),
            1000);
  const AscGrid peak = read_asc(r.file("grids/formats_TMax_h.asc"));
  ASSERT_EQ(peak.v.size(), static_cast<std::size_t>(kCols * kRows));
  EXPECT_GT(expect_peak_times(time_grids(r, "h"), peak.v, "ASCII time of peak"), 20);
  // A cell the water never reached has no time of peak; every other one peaked in the run.
  const AscGrid d_max = read_asc(r.file("grids/formats_d_Max.asc"));
  ASSERT_EQ(d_max.v.size(), peak.v.size());
  for (std::size_t k = 0; k < peak.v.size(); ++k) {
    EXPECT_EQ(peak.v[k] == peak.nodata, d_max.v[k] == 0.0) << "cell " << k;
    if (peak.v[k] == peak.nodata) continue;
    EXPECT_GE(peak.v[k], 0.0);
    EXPECT_LE(peak.v[k], 5.0);
  }
}

// The inflow ramps from 0 at 5 minutes to 20 m3/s at the hour, 20 (t - 5) / 55 m3/s at t
// minutes: by t it has brought 20 / 55 * (t - 5)^2 / 2 * 60 m3, 884 m3 at 14 minutes, 5,771
// at 28, 9,818 at 35 (the last map) and 10,485 at 36 (the end), as the solver's account
// books them. The plain is closed, so each map holds the water of its own time: its depths
// over the cells' area stand within 5 % of it (the cells at the wet front show their depth
// above their centre), where a map of the time before is off by a third or more. The maxima,
// taken over every step, hold the water of the end, which came after the last map: at least
// 10,485 / 9,818 = 1.068 times the last map's.
TEST(EaTest4, ARunEndingBetweenMapTimesMapsEachTimesWaterAndMaximaToTheEnd) {
  const ModelRun r = run_example("between_maps.kcf");
  ASSERT_TRUE(finished_clean(r));
  const auto inflow = [](double minutes) { return 20.0 / 55.0 * (minutes - 5.0) * (minutes - 5.0) / 2.0 * 60.0; };
  const auto volume = [](const AscGrid& d) {
    double v = 0;
    for (double x : d.v)
      if (x != d.nodata) v += x * d.cell * d.cell;
    return v;
  };
  const auto map = [&r](const char* q, int minutes) {
    char t[16];
    std::snprintf(t, sizeof t, "%03d_%02d", minutes / 60, minutes % 60);
    return read_asc(r.file(std::string("grids/between_maps_") + q + "_" + t + ".asc"));
  };
  // The account's last record is the end's, its total volume (column 22) the hand figure.
  const std::vector<std::string> account = r.lines("between_maps_MB_VELIX.csv");
  ASSERT_GT(account.size(), 2u);
  std::vector<double> end;
  for (std::stringstream row(account.back()); row.good();) {
    std::string cell;
    std::getline(row, cell, ',');
    end.push_back(std::atof(cell.c_str()));
  }
  ASSERT_GE(end.size(), 22u);
  EXPECT_NEAR(end[0], 0.6, 1e-3);
  EXPECT_NEAR(end[21], inflow(36), 0.5);
  for (int minutes : {14, 28, 35})
    EXPECT_NEAR(volume(map("d", minutes)), inflow(minutes), 0.05 * inflow(minutes)) << minutes << " minutes";
  EXPECT_FALSE(r.has("grids/between_maps_d_000_36.asc"));
  const AscGrid last = map("d", 35);
  const AscGrid d_max = read_asc(r.file("grids/between_maps_d_Max.asc"));
  ASSERT_EQ(d_max.v.size(), last.v.size());
  EXPECT_GE(volume(d_max), volume(last) * inflow(36) / inflow(35) * 0.99);
  for (std::size_t k = 0; k < d_max.v.size(); ++k)
    if (last.v[k] != last.nodata) EXPECT_GE(d_max.v[k], last.v[k]) << "cell " << k;
  // The speeds' maxima bound those of every map time where the water stood deep enough.
  std::vector<AscGrid> v, d;
  for (int minutes = 7; minutes <= 35; minutes += 7) v.push_back(map("V", minutes)), d.push_back(map("d", minutes));
  EXPECT_GT(expect_speed_maxima(v, d, read_asc(r.file("grids/between_maps_V_Max.asc"))), 100);
}

// The hazard's maximum is depth times speed at its worst: at every map time a cell's Z0
// stands at or below it (both are rounded to three decimals). A cell the water never reached
// has no hazard to show: the grid holds no value there and the raster its fill, where the
// solver's start value of -1e37 was written before.
TEST(EaTest4, TheHazardsMaximumBoundsEveryMapAndLeavesTheDryPlainWithoutAValue) {
  const ModelRun r = run_example("hazard.kcf");
  ASSERT_TRUE(finished_clean(r));
  const AscGrid z0_max = read_asc(r.file("grids/hazard_Z0_Max.asc"));
  const AscGrid d_max = read_asc(r.file("grids/hazard_d_Max.asc"));
  ASSERT_EQ(z0_max.v.size(), static_cast<std::size_t>(kCols * kRows));
  ASSERT_EQ(d_max.v.size(), z0_max.v.size());
  int dry = 0, wet = 0;
  for (std::size_t k = 0; k < z0_max.v.size(); ++k) {
    if (d_max.v[k] == 0.0) {
      ++dry;
      EXPECT_EQ(z0_max.v[k], z0_max.nodata) << "cell " << k;
    } else if (d_max.v[k] != d_max.nodata) {
      ++wet;
      EXPECT_GE(z0_max.v[k], 0.0) << "cell " << k;
      EXPECT_LT(z0_max.v[k], 10.0) << "cell " << k;
    }
  }
  EXPECT_GT(dry, 1000);
  EXPECT_GT(wet, 20);
  int bounded = 0;
  for (int minutes = 7; minutes <= 35; minutes += 7) {
    char t[16];
    std::snprintf(t, sizeof t, "%03d_%02d", minutes / 60, minutes % 60);
    const AscGrid z0 = read_asc(r.file(std::string("grids/hazard_Z0_") + t + ".asc"));
    ASSERT_EQ(z0.v.size(), z0_max.v.size()) << minutes;
    for (std::size_t k = 0; k < z0.v.size(); ++k) {
      if (z0.v[k] == z0.nodata || z0.v[k] <= 0.0) continue;
      ++bounded;
      EXPECT_GE(z0_max.v[k], z0.v[k] - 0.0015) << minutes << " minutes, cell " << k;
    }
  }
  EXPECT_GT(bounded, 20);
  if (!have_program("ncdump")) return;
  const std::vector<double> raster = ncdump_values(r.file("hazard.nc"), "maximum_z0");
  ASSERT_EQ(raster.size(), z0_max.v.size());
  for (double x : raster) EXPECT_TRUE(x == -999.0 || (x >= 0.0 && x < 10.0)) << x;
}

TEST(EaTest4, TheRasterHoldsTheGridsMaximaAndTheirTimesOfPeak) {
  if (!have_program("ncdump")) GTEST_SKIP() << "ncdump not installed";
  const ModelRun& r = formats();
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_GT(expect_raster_peaks(r.file("formats.nc"), time_grids(r, "h"), read_asc(r.file("grids/formats_h_Max.asc")),
                                kInterval),
            20);
}

// The mesh's values are at the cells' corners: its maxima bound every step there (it holds
// no minima) and its times of peak follow its own steps.
TEST(EaTest4, TheMeshHoldsTrueMaximaAndTimesOfPeak) {
  if (!have_program("h5dump")) GTEST_SKIP() << "h5dump not installed";
  const ModelRun& r = formats();
  ASSERT_EQ(r.status, 0) << r.console;
  const fs::path x = r.file("formats.xmdf");
  const std::size_t nodes = (kCols + 1) * (kRows + 1);
  for (const char* q : {"Water Level", "Depth"}) {
    const std::vector<double> t = h5dump_values(x, std::string("/formats/Temporal/") + q + "/Values");
    AscGrid max;
    max.v = h5dump_values(x, std::string("/formats/Maximums/") + q + "/Values");
    EXPECT_TRUE(h5dump_values(x, std::string("/formats/Minimums/") + q + "/Values").empty()) << q;
    ASSERT_EQ(t.size(), kOutputs * nodes) << q;
    ASSERT_EQ(max.v.size(), nodes) << q;
    EXPECT_GT(expect_bounds(steps_of(t, kOutputs), max, nullptr, q), 20) << q;
  }
  // The times of peak inside the plain; the nodes of its outer edge are left out, as the mesh
  // writes 0 at those of its southern and western edges.
  std::vector<double> peak = h5dump_values(x, "/formats/Times/Time of Peak h/Values");
  std::vector<AscGrid> h = steps_of(h5dump_values(x, "/formats/Temporal/Water Level/Values"), kOutputs);
  ASSERT_EQ(peak.size(), nodes);
  std::vector<std::size_t> inside;
  for (const std::string& l : r.lines("formats.2dm")) {
    double id = 0, nx = 0, ny = 0;
    if (std::sscanf(l.c_str(), "ND %lf %lf %lf", &id, &nx, &ny) == 3 && nx > 1 && nx < 1999 && ny > 1 && ny < 999)
      inside.push_back(static_cast<std::size_t>(id) - 1);
  }
  ASSERT_EQ(inside.size(), (kCols - 1) * (kRows - 1));
  const auto keep = [&inside](const std::vector<double>& v) {
    std::vector<double> out;
    for (std::size_t k : inside) out.push_back(v.at(k));
    return out;
  };
  for (AscGrid& g : h) g.v = keep(g.v);
  EXPECT_GT(expect_peak_times(h, keep(peak), "mesh time of peak"), 20);
}

// Two rainfall grids over the whole plain in the first two quarter hours (rain.kcf): each
// quarter's account holds its grid's integral beside the breach's inflow, which rises from
// 0 at 5 minutes to 20 m3/s at the hour (its volume by then 20 x (t - 300)^2 / 6600 m3).
TEST(EaTest4, RainfallGridsLandInTheSolversAccount) {
  const ModelRun r = run_example("rain.kcf");
  ASSERT_TRUE(finished_clean(r));
  const auto inflow = [](double hours) {
    const double s = std::max(hours * 3600.0 - 300.0, 0.0);
    return 20.0 * s * s / 6600.0;
  };
  const std::vector<std::vector<double>> mb = account_rows(r.lines("rain_MB_VELIX.csv"));
  // The account's records may fall more often than the grids change (and their times are
  // written to three decimals): each quarter hour's records are added together and set
  // against the quarter's grid and the inflow between the quarter's own times.
  double quarter_in = 0, rain = 0, last = -1;
  int quarter = 0;
  for (const std::vector<double>& row : mb) {
    ASSERT_GT(row.size(), kAccountTotal);
    const double t = row[kAccountTime];
    quarter_in += row[kAccountSourcesIn];
    last = t;
    if (std::abs(t - 0.25 * (quarter + 1)) > 1.0e-6) continue;
    const double grid = quarter == 0 ? 10100.0 : quarter == 1 ? 10200.0 : 0.0;
    const double fell = quarter_in - (inflow(0.25 * (quarter + 1)) - inflow(0.25 * quarter));
    EXPECT_NEAR(fell, grid, 0.001 * 10100.0) << "quarter ending at " << t << " h";
    rain += fell, quarter_in = 0, ++quarter;
  }
  EXPECT_EQ(quarter, 4);
  EXPECT_EQ(last, 1.0);
  EXPECT_NEAR(rain, 20300.0, 0.001 * 20300.0);
  // Nothing leaves the closed plain: it holds the rain and the hour's 33,000 m3 of inflow.
  EXPECT_NEAR(mb.back()[kAccountTotal], 53300.0, 0.001 * 53300.0);
}

}  // namespace
}  // namespace kivran::testing
