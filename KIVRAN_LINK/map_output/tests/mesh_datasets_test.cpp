// Mesh datasets through a harness that stands in for the map-output driver: two domains of
// 100 and 50 output cells (padded grids 14 by 13 and 14 by 8, wet and dry cells off the
// diagonal, a column at the cut-off depth) written at two output times into an XMDF file
// read back by h5dump and into a .dat file read back byte by byte; dataset names and .dat
// step times as tables; the zone-level switches; the 1D hand-over and XMDF failures.

#include "map_output/mesh_datasets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "control_passes/zone_outputs.h"
#include "core/text.h"
#include "byte_reader.h"
#include "core_services_test.h"
#include "fatal_capture.h"
#include "map_output/gux_dat_file.h"
#include "map_output/map_output_labels.h"
#include "map_output/xmdf_output_file.h"
#include "xmdf_layer.h"

namespace kivran::testing {
namespace {

namespace mo = kivran::map_output;
namespace cp = kivran::control_passes;

// Expected dataset names are built from the label table, so the tests do not repeat its wording;
// the trim lets a label be joined into a path.
std::string label(int code) { return std::string(core::trim(mo::map_output_type_label(code, 2, {}))); }

// The numbers of an HDF5 data set as h5dump prints them, joined by commas.
std::string dumped(const std::string& file, const std::string& set) {
  // The -y option leaves out the array indices, so the DATA block holds nothing but the numbers
  // and their commas.
  const std::string out = program_output("h5dump -y -d \"" + set + "\" " + file);
  const auto from = out.find("DATA {");
  // Without a DATA block the whole output is returned, so a failed comparison shows what h5dump
  // said instead of an empty string.
  if (from == std::string::npos) return out;
  std::string data;
  // Skips the six characters of "DATA {" and stops at the next closing brace. Dropping blanks and
  // line ends makes the result independent of where h5dump wraps its lines: "0.5, 1" becomes
  // "0.5,1".
  for (char c : out.substr(from + 6, out.find('}', from + 6) - from - 6))
    if (c != ' ' && c != '\n') data += c;
  return data;
}

// One domain: padded dim_i by dim_j, output window 3..12 by 3..j_last, every cell active;
// dry where (3 i + j) is a multiple of 7; depth 0.0625 (i - 3), at the cut-off in column 5.
struct Domain {
  std::int32_t dim_i = 14, dim_j, j_last, number;
  std::vector<std::int32_t> codes;
  std::vector<logical4> wet, mask;
  std::vector<double> level, bed, route;
  // The arrays cover the padded grid, not the output window: with dj = 13 they hold 14 * 13 = 182
  // cells, of which the window 3..12 by 3..12 gives 100.
  Domain(std::int32_t dj, std::int32_t jl, std::int32_t d) : dim_j(dj), j_last(jl), number(d) {
    const auto n = static_cast<std::size_t>(dim_i * dim_j);
    codes.assign(n, 1);
    wet.assign(n, kTrue4);
    mask.assign(n, kTrue4);
    level.assign(n, 1.0);
    bed.assign(n, 0.0);
    route.assign(n, 0.0);
    for (int i = 1; i <= dim_i; ++i)
      for (int j = 1; j <= dim_j; ++j) {
        // i runs fastest and both indices start at 1, so cell (3, 3) of a grid 14 wide is element
        // 2 * 14 + 2 = 30.
        const std::size_t k = static_cast<std::size_t>((j - 1) * dim_i + (i - 1));
        if ((3 * i + j) % 7 == 0) wet[k] = kFalse4;
        // The expected flags take level plus bed as the depth: 1.0 + (-1.0 + 0.0625 (i - 3)). The
        // steps are sixteenths, which are exact in binary, so column 5 gives exactly 0.125 and
        // really tests the cut-off rather than rounding.
        bed[k] = -1.0 + 0.0625 * (i - 3);
      }
  }
  mo::DatasetDomain view() const {
    mo::DatasetDomain d;
    d.domain = number;
    d.dim_i = dim_i;
    d.dim_j = dim_j;
    d.i_first = 3;
    d.i_last = 12;
    d.j_first = 3;
    d.j_last = j_last;
    d.codes = codes;
    d.wet = wet;
    d.mask = mask;
    d.level = level;
    d.bed = bed;
    d.route = route;
    return d;
  }
  // The flags the cut-off of 0.125 gives, i outer and j inner.
  std::vector<int> expected_flags() const {
    // The loop order is the order of cells in the output, which differs from the storage order of
    // the arrays above. The comparison is strict, so columns 3 to 5 give 0 throughout; in column 6
    // the cell j = 3 is dry (18 + 3 = 21) and j = 4 gives 1.
    std::vector<int> f;
    for (int i = 3; i <= 12; ++i)
      for (int j = 3; j <= j_last; ++j) f.push_back((3 * i + j) % 7 != 0 && 0.0625 * (i - 3) > 0.125);
    return f;
  }
};

// A time-output call of threshold k: selector 1 first exceedance, 2 duration.
mo::DatasetCall times(int threshold, int selector) {
  // All three mode switches are on, so a test can turn off a single one and see its effect, as
  // DatStepTimes does with the extras.
  mo::DatasetCall c;
  c.code = 22;
  c.time_output = c.extras = c.restricted = true;
  c.threshold = threshold;
  c.selector = selector;
  return c;
}

// Gives the same form as dumped(), commas without blanks, so that flags can be compared with a
// dump as plain text.
std::string joined(const std::vector<int>& v) {
  std::string s;
  for (int x : v) s += (s.empty() ? "" : ",") + std::to_string(x);
  return s;
}

// Fixture that plays the driver: want() switches a type on, write_step() makes the calls of one
// step for both domains in the order the writer needs, and output_time() opens the parent group
// first. The tests then inspect slots_, the shared dataset state and the files.
class MeshDatasets : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    core::exit_state().prompt_at_exit = false;
    // State and services are reached through global accessors and would carry over between tests.
    // Clearing the services here also removes the 1D handler that one test installs and does not
    // take out again.
    mo::mesh_dataset_state().reset();
    mo::mesh_dataset_services() = {};
    // Stands in for the hazard names: id 0 gives "Z0" and id 12 gives "ZUK2". In the name tests a
    // threshold kind of 100 or more leads here with the kind less 100, so 112 asks for id 12.
    cp::zone_output_services().hazard_label = [](std::int32_t id) {
      return id >= 10 ? "ZUK" + std::to_string(id - 10) : "Z" + std::to_string(id);
    };
    // -1 means switched off. The first index is a type code up to 100; slots go up to 500 because
    // statistics, thresholds and peaks have slots of their own above the codes.
    units_.assign(101, -1);
    slots_.assign(501, -1);
    record_.assign(501, -1);
    zone0_.assign(101, -1);
    other_.assign(101, -1);
    // zone_ works on the storage of these vectors: want() fills them later and the tests read
    // changed slots back from them. They must therefore not be resized once they are assigned
    // here.
    zone_.dat_units = units_;
    zone_.slots = slots_;
    zone_.record_slots = record_;
    zone_.zone0_switch = zone0_;
    zone_.other_switch = other_;
    zone_.hazard_switch = other_;
    zone_.cutoff_depth = 0.125;
    // The counts must agree with the two domains: 100 + 50 cells, four triangle entries per cell
    // making 600, and entries_ splitting those into 400 and 200.
    zone_.n_cells = 150;
    zone_.n_triangles = 600;
    zone_.n_values = 150;
    zone_.domain_entries = entries_;
    run_.root = "M01";
    run_.n_domains = 2;
    // Thresholds are counted from 1, so threshold 2 is 1.0. Threshold 3 lies past the end of this
    // list, and the tests use it for the times of peak h and V.
    run_.thresholds = {0.1, 1.0};
  }
  void TearDown() override {
    cp::zone_output_services() = {};
    CoreServicesTest::TearDown();
  }
  // Switches a type on in zone 0. Slot value 1 marks a dataset that is wanted but not yet created,
  // and it reads 2 once a step has been written. For a .dat file the opened unit is kept in
  // units_, where zone_ finds it.
  void want(int code, bool dat, bool xmdf) {
    zone0_[static_cast<std::size_t>(code)] = 0;
    if (xmdf) slots_[static_cast<std::size_t>(code)] = 1;
    if (dat) core::open_unit(units_[static_cast<std::size_t>(code)], "BO", path("run_" + std::to_string(code) + ".dat"), 0);
  }
  // One output time of `code`: the activity of both domains, then their values.
  void output_time(int code, double t, std::int32_t file_id = 0, bool values = true) {
    // The parent group belongs to one opening of the file, so it is fetched again at each output
    // time. A failing ASSERT leaves this helper but not the test that called it.
    if (file_id > 0) ASSERT_EQ(xmdf::xfopenmultidatasetsgroup_f(file_id, "Datasets", zone_.parent_group), 0);
    mo::DatasetCall c;
    c.code = code;
    c.time = t;
    write_step(c, values);
  }
  void write_step(const mo::DatasetCall& c, bool values = true) {
    // Both domains hand over their activity before the first value goes out, because a .dat step
    // holds the flags of all 150 cells ahead of the first value. Interleaving the domains would
    // break that layout.
    for (const Domain* d : {&a_, &b_}) mo::map_output_dataset_step(c, zone_, run_, d->view(), model_flags_);
    if (!values) return;
    // Start positions count from 1 across the whole model: domain 1 starts at 1 and domain 2 at
    // 101, after the 100 values of the first.
    std::int32_t start = 1;
    for (const std::vector<float>* v : {&values_a_, &values_b_}) {
      const std::int32_t d = v == &values_a_ ? 1 : 2;
      mo::mesh_time_step_open(c, zone_, run_, d);
      mo::ValueShare s;
      s.values = *v;
      s.start_index = start;
      mo::mesh_domain_share(c, zone_, run_, d, s);
      // The step is finished once, after the share of the second domain has been handed over.
      if (d == 2) mo::mesh_last_domain(c, zone_, run_, s);
      start += static_cast<std::int32_t>(v->size());
    }
  }
  // The windows give 10 by 10 and 10 by 5 cells, the sizes that the value vectors of each test
  // have to match.
  Domain a_{13, 12, 1}, b_{8, 7, 2};
  std::vector<int> units_;
  std::vector<std::int32_t> slots_, record_, zone0_, other_, entries_{400, 200};
  // Filled with 9, which is neither flag value, so an entry the code fails to write shows up in a
  // comparison.
  std::vector<std::uint8_t> model_flags_ = std::vector<std::uint8_t>(600, 9);
  std::vector<float> values_a_, values_b_;
  mo::DatasetZone zone_;
  mo::DatasetRun run_;
};

TEST_F(MeshDatasets, TwoDomainsFillOneStepAtTheirStartsAndTheFileIsClosedBetweenTimes) {
  want(2, true, true);
  zone_.xmdf = zone_.dat = true;
  // Each value is a hundredth of its model-wide cell number, so a value read back tells which cell
  // it came from.
  for (int k = 1; k <= 100; ++k) values_a_.push_back(0.01f * k);
  for (int k = 101; k <= 150; ++k) values_b_.push_back(0.01f * k);
  const std::string file = path("run.xmdf");
  std::int32_t id = 0;
  mo::create_xmdf_output(file, 0, id);
  for (double t : {0.5, 1.0}) {
    mo::open_xmdf_output(file, id);
    output_time(2, t, id);
    mo::close_xmdf_output(id);
    // Checked after each time, so a group or file handle left open by a step fails here and not in
    // a later test.
    EXPECT_EQ(xmdf::xmdf_open_file_count(), 0);
    EXPECT_EQ(xmdf::xmdf_open_group_count(), 0);
    EXPECT_EQ(slots_[2], 2);  // reopened by its path at the next time
  }
  // One past the last cell, 1 + 100 + 50. It is the same after two output times, so the index
  // starts again with each step instead of running on to 301.
  EXPECT_EQ(mo::mesh_dataset_state().activity_start_index, 151);

  std::vector<int> flags = a_.expected_flags(), second = b_.expected_flags();
  ASSERT_EQ(flags.size(), 100u);
  ASSERT_EQ(second.size(), 50u);
  flags.insert(flags.end(), second.begin(), second.end());

  // want() opened the .dat unit and the steps leave it open, so the unit table is reset before the
  // file is read back.
  core::unit_table().reset();
  const std::string dat = read_text(path("run_2.dat"));
  // A step is a head of 9 bytes (a 4-byte integer, one byte and a 4-byte time), one byte per flag
  // and four per value: 9 + 150 + 600 = 759 bytes, so 1518 for two times.
  ASSERT_EQ(dat.size(), 2u * (9 + 150 + 4 * 150));
  for (int step = 0; step < 2; ++step) {
    const std::size_t base = static_cast<std::size_t>(step) * (9 + 150 + 600);
    EXPECT_EQ(at<std::int32_t>(dat, base), 200);
    EXPECT_EQ(dat[base + 4], 1);
    EXPECT_EQ(at<float>(dat, base + 5), step == 0 ? 0.5f : 1.0f);
    for (std::size_t k = 0; k < 150; ++k) EXPECT_EQ(dat[base + 9 + k], flags[k]) << k;
    // The values start at byte 9 + 150 = 159. Element 120 is cell 121, the 21st of domain 2, which
    // shows that its share follows that of domain 1.
    EXPECT_EQ(at<float>(dat, base + 159 + 4 * 120), 0.01f * 121);
  }

  // The skip comes after the .dat checks, so those still count on a machine without h5dump.
  if (!have_program("h5dump")) GTEST_SKIP() << "h5dump not installed";
  const std::string set = "/Datasets/M01/Temporal/" + label(2);
  EXPECT_EQ(dumped(file, set + "/Times"), "0.5,1");
  EXPECT_EQ(dumped(file, set + "/Active"), joined(flags) + "," + joined(flags));
  // The extremes span both domains: the minimum comes from the first cell of domain 1 and the
  // maximum, 150 * 0.01, from the last cell of domain 2.
  EXPECT_EQ(dumped(file, set + "/Mins"), "0.01,0.01");
  EXPECT_EQ(dumped(file, set + "/Maxs"), "1.5,1.5");
  const std::string values = dumped(file, set + "/Values");
  EXPECT_EQ(values.substr(0, 15), "0.01,0.02,0.03,");
  EXPECT_NE(values.find(",1,1.01,1.02,"), std::string::npos) << values;  // domain 2 from 101
}

// Statistics and time outputs of one output time land in their folders, named as a reader
// lists them; a US model's depth thresholds end in ft.
TEST_F(MeshDatasets, StatisticsAndTimeOutputsAsAReaderListsThem) {
  want(30, false, true);
  want(22, false, true);
  zone_.xmdf = true;
  values_a_.assign(100, 0.5f);
  values_b_.assign(50, 0.25f);
  const std::string file = path("times.xmdf");
  std::int32_t id = 0;
  mo::create_xmdf_output(file, 0, id);
  mo::open_xmdf_output(file, id);
  // One parent group serves all four steps below because the file stays open throughout, so
  // write_step() is called directly.
  ASSERT_EQ(xmdf::xfopenmultidatasetsgroup_f(id, "Datasets", zone_.parent_group), 0);
  mo::DatasetCall max_dt;
  max_dt.code = 30;
  max_dt.statistic = 1;
  write_step(max_dt);
  run_.threshold_kind = -1;
  write_step(times(1, 1));
  run_.us_units = true;
  write_step(times(1, 2));
  run_.threshold_kind = 100;
  run_.us_units = false;
  write_step(times(2, 2));
  mo::close_xmdf_output(id);
  // want() set only slots 30 and 22. The derived slots 130, 301 and 402 started at -1 and must
  // reach 2 through the steps themselves.
  EXPECT_EQ(slots_[130], 2);
  EXPECT_EQ(slots_[301], 2);
  EXPECT_EQ(slots_[402], 2);
  if (!have_program("h5dump")) GTEST_SKIP() << "h5dump not installed";
  const std::string list = program_output("h5dump -n " + file);
  for (const std::string& g : {"/Datasets/M01/Final/" + label(30), std::string("/Datasets/M01/Times/Time of First Depth > 0.100m"),
                               std::string("/Datasets/M01/Times/Duration Above Depth 0.100ft"),
                               std::string("/Datasets/M01/Times/Duration Above Z0 1.000m2ps")})
    EXPECT_NE(list.find(" group      " + g + "\n"), std::string::npos) << g << "\n" << list;
  EXPECT_EQ(dumped(file, "/Datasets/M01/Times/Time of First Depth > 0.100m/Times"), "0");  // the start time
  EXPECT_EQ(dumped(file, "/Datasets/M01/Final/" + label(30) + "/Maxs"), "0.5");
}

// Extremes of a step: time outputs leave out the times never reached, water level takes the
// run's earliest and latest levels in output units.
TEST_F(MeshDatasets, StepExtremesOfTimeOutputsAndWaterLevel) {
  want(22, false, true);
  want(1, false, true);
  zone_.xmdf = true;
  run_.threshold_kind = -1;
  const std::string file = path("extremes.xmdf");
  std::int32_t id = 0;
  mo::create_xmdf_output(file, 0, id);
  mo::open_xmdf_output(file, id);
  ASSERT_EQ(xmdf::xfopenmultidatasetsgroup_f(id, "Datasets", zone_.parent_group), 0);
  // -9e29 marks a cell that never reached the threshold. With no other value in the step, the
  // extremes stay at their empty range, minimum 9e29 above maximum -9e29.
  values_a_.assign(100, -9e29f);
  values_b_.assign(50, -9e29f);
  write_step(times(1, 1));
  EXPECT_EQ(mo::mesh_dataset_state().minimum[301], 9e29f);
  EXPECT_EQ(mo::mesh_dataset_state().maximum[301], -9e29f);
  // A single cell that was reached supplies both extremes; the 149 marked cells must not pull the
  // minimum down.
  values_b_[7] = 0.75f;
  write_step(times(2, 1));
  EXPECT_EQ(mo::mesh_dataset_state().minimum[302], 0.75f);
  EXPECT_EQ(mo::mesh_dataset_state().maximum[302], 0.75f);
  // The values of the step are still the markers and 0.75, so 2 and 5 can only have come from this
  // pair.
  mo::mesh_dataset_state().run_pair = {2.0f, 5.0f};
  mo::DatasetCall h;
  h.code = 1;
  h.time = 1.0;
  write_step(h);
  EXPECT_EQ(mo::mesh_dataset_state().minimum[1], 2.0f);
  EXPECT_EQ(mo::mesh_dataset_state().maximum[1], 5.0f);
  mo::close_xmdf_output(id);
}

struct NameCase {
  mo::DatasetCall call;
  bool us;
  std::int32_t kind;
  std::string folder, name;
  int slot;
};

// The slots expected here follow a pattern: 100 plus the code for the maximum, 300 or 400 plus the
// threshold for first time and duration, 90 plus the selector for peaks, and 350 or 450 plus the
// position for listed and hazard peaks.
TEST_F(MeshDatasets, DatasetNamesFoldersAndSlots) {
  mo::DatasetCall max_dt;
  max_dt.code = 30;
  max_dt.statistic = 1;
  mo::DatasetCall listed = times(1, 1), hazard = times(1, 1);
  listed.listed_peak = true;
  listed.position = 1;
  hazard.hazard_peak = true;
  hazard.position = 2;
  const std::vector<NameCase> cases = {
      {max_dt, false, -1, "Final", label(30), 130},
      {times(1, 1), false, -1, "Times", "Time of First Depth > 0.100m", 301},
      {times(1, 1), true, -1, "Times", "Time of First Depth > 0.100ft", 301},
      {times(2, 2), false, -1, "Times", "Duration Above Depth 1.000m", 402},
      {times(2, 2), false, 100, "Times", "Duration Above Z0 1.000m2ps", 402},
      {times(2, 2), true, 100, "Times", "Duration Above Z0 1.000ft2ps", 402},
      {times(2, 1), false, 100, "Times", "Time of First VxD > 1.000m2ps", 302},
      {times(2, 1), true, 100, "Times", "Time of First VxD > 1.000ft2ps", 302},
      {times(2, 1), false, 112, "Times", "Time of First ZUK2 > 1.", 302},
      {times(1, 2), false, 112, "Times", "Duration Above ZUK2 0.100", 401},
      {times(3, 1), false, -1, "Times", "Time of Peak h", 91},
      {times(3, 2), false, -1, "Times", "Time of Peak V", 92},
      {listed, false, -1, "Times", "Time of Peak " + label(9), 351},
      {hazard, false, -1, "Times", "Time of Peak ZUK2", 452},
  };
  // Positions count from 1: position 1 picks type 9 here, and position 2 picks hazard id 12, named
  // "ZUK2".
  run_.listed_types = {9};
  run_.hazard_ids = {0, 12};
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    // run_ is shared by all rows, so units and kind are set anew for each one.
    run_.us_units = c.us;
    run_.threshold_kind = c.kind;
    const mo::DatasetName n = mo::dataset_name(c.call, zone_, run_);
    EXPECT_EQ(n.folder, c.folder);
    EXPECT_EQ(n.name, c.name);
    EXPECT_EQ(n.slot, c.slot);
    EXPECT_EQ(n.path, "M01/" + c.folder + "/" + c.name);
  }
}

TEST_F(MeshDatasets, TemporalGaugeFixedAndConstituentNames) {
  mo::DatasetCall c;
  c.code = 2;
  c.time = 1.5;
  run_.gauge_count = 1;
  run_.gauge_level = 12.5;
  run_.end_time = 10.0;
  struct Case {
    double interval, end;
    std::string name;
  };
  // The time of 1.5 hours loses seconds and then minutes as the output interval grows from 60 to
  // 3600 and 7201 seconds. The hours take three digits for an end time of 10 and six for 1000.
  for (const Case& k : {Case{60, 10, "GL 012.50 (001:30:00)/"}, Case{3600, 10, "GL 012.50 (001:30)/"},
                        Case{7201, 10, "GL 012.50 (001)/"}, Case{60, 1000, "GL 012.50 (000001:30:00)/"}}) {
    zone_.xmdf_interval = k.interval;
    run_.end_time = k.end;
    const mo::DatasetName n = mo::dataset_name(c, zone_, run_);
    EXPECT_EQ(n.folder, "Gauge Levels");
    EXPECT_EQ(n.name, k.name + label(2));
  }
  zone_.zone = 1;  // gauge levels are the whole model's
  EXPECT_EQ(mo::dataset_name(c, zone_, run_).path, "M01/Temporal/" + label(2));
  run_.constituents = {"Salt", "Silt"};
  // The constituent is counted from 1 within its group of codes: 62 gives the second, Silt, and 81
  // the first, Salt.
  c.code = 62;
  EXPECT_EQ(mo::dataset_name(c, zone_, run_).path, "M01/AD/Conc Silt");
  c.code = 81;
  EXPECT_EQ(mo::dataset_name(c, zone_, run_).path, "M01/AD/Mass Salt");
  c.code = 12;
  run_.bed_fixed = true;
  EXPECT_EQ(mo::dataset_name(c, zone_, run_).folder, "Fixed");
  c.code = 2;
  // Negative statistics have slots of their own at 200 plus the code, apart from the 100 plus the
  // code used for positive ones.
  c.statistic = -1;
  EXPECT_EQ(mo::dataset_name(c, zone_, run_).slot, 202);
}

TEST_F(MeshDatasets, DatStepTimes) {
  run_.listed_types = {9};
  run_.hazard_ids = {0, 12};
  mo::DatasetCall listed = times(1, 1), hazard = times(1, 1), plain;
  listed.listed_peak = true;
  listed.position = 1;
  hazard.hazard_peak = true;
  hazard.position = 2;
  mo::DatasetCall no_extras = times(1, 1);
  no_extras.extras = false;
  plain.code = 1;
  plain.time = 1.5;
  // The step time encodes which output it is: 900000 + 9 for a listed type, 900000 + 100 + 12 for
  // a hazard, 900000 + 2 for the second peak, and 2 * 100000 + 0.1 for the duration above
  // threshold 0.1.
  EXPECT_EQ(mo::dat_step_time(listed, zone_, run_), 900009.0);
  EXPECT_EQ(mo::dat_step_time(hazard, zone_, run_), 900112.0);
  EXPECT_EQ(mo::dat_step_time(times(3, 2), zone_, run_), 900002.0);
  EXPECT_DOUBLE_EQ(mo::dat_step_time(times(1, 2), zone_, run_), 200000.1);
  EXPECT_EQ(mo::dat_step_time(no_extras, zone_, run_), 910001.0);
  EXPECT_EQ(mo::dat_step_time(plain, zone_, run_), 1.5);
  run_.gauge_count = 1;
  run_.gauge_level = 12.5;
  // With a gauge level the time holds both numbers: 12.5 * 100 + 1.5 / 1000 = 1250.0015. The sum
  // is not exact in binary, hence the comparison with a tolerance.
  EXPECT_DOUBLE_EQ(mo::dat_step_time(plain, zone_, run_), 1250.0015);
}

TEST_F(MeshDatasets, ADatOnlyZoneTrianglesAndTypesThatAreNotWritten) {
  // No XMDF: the .dat step still gets its card and flags, four per cell with triangles.
  want(1, true, false);
  want(22, true, false);
  zone_.dat = true;
  zone_.triangles = true;
  values_a_.assign(100, 1.0f);
  values_b_.assign(50, 2.0f);
  output_time(1, 0.25);
  output_time(22, 0.25, 0, false);  // time outputs only in their own mode
  core::unit_table().reset();
  // Triangles multiply the flags but not the values: 9 + 600 + 600 = 1209 bytes for the one step.
  EXPECT_EQ(read_text(path("run_1.dat")).size(), 9u + 4 * 150 + 4 * 150);
  // want() had already created this file, so a length of zero shows that the step wrote neither
  // head nor flags.
  EXPECT_EQ(read_text(path("run_22.dat")).size(), 0u);
  // Restricted mode takes E only with the extras.
  zone0_[9] = 0;
  slots_[9] = 1;
  zone_.xmdf = true;
  mo::DatasetCall e;
  e.code = 9;
  e.restricted = true;
  mo::map_output_dataset_step(e, zone_, run_, a_.view(), model_flags_);
  EXPECT_EQ(slots_[9], 1);  // not created: the call ended before
}

TEST_F(MeshDatasets, ModelWideFlagsFourPerCellAtTheDomainsOffset) {
  want(2, true, false);
  zone_.dat = true;
  zone_.model_flags_on = true;
  values_a_.assign(100, 0.0f);
  values_b_.assign(50, 0.0f);
  output_time(2, 0.25);
  const std::vector<int> fa = a_.expected_flags(), fb = b_.expected_flags();
  // Four neighbouring entries repeat the flag of one cell, so k / 4 finds it. Domain 2 begins at
  // 400, the number of entries of domain 1: entries 400 to 403 carry its first flag.
  for (std::size_t k = 0; k < 400; ++k) EXPECT_EQ(model_flags_[k], fa[k / 4]) << k;
  for (std::size_t k = 0; k < 200; ++k) EXPECT_EQ(model_flags_[400 + k], fb[k / 4]) << k;
}

TEST_F(MeshDatasets, StaticBathymetryIsWrittenOnceAndTheStepGoesOnToThe1DMesh) {
  want(12, false, true);
  zone_.xmdf = true;
  run_.bed_fixed = true;
  run_.wll_output = true;
  values_a_.assign(100, 3.0f);
  values_b_.assign(50, 4.0f);
  std::int32_t id = 0;
  const std::string file = path("zh.xmdf");
  mo::create_xmdf_output(file, 0, id);
  mo::open_xmdf_output(file, id);
  // SetUp left the 1D handler empty, so asking for 1D output ends the run with an error, which is
  // caught here as console text.
  std::string text = fatal_console_text(out_, [&] { output_time(12, 0.0, id); });
  EXPECT_NE(text.find("ERROR 0090 - 1D water level line map output is not available in this build."),
            std::string::npos)
      << text;
  mo::close_xmdf_output(id);

  // Static, so that the handler below can reach it without a capture; it is cleared because it
  // outlives a single run of the test.
  static std::vector<mo::WllStep> steps;
  steps.clear();
  mo::mesh_dataset_services().wll_step = [](const mo::WllStep& w) { steps.push_back(w); };
  // The run that ended early may have changed the slots. They are refilled in place, which keeps
  // the storage that zone_ works on.
  std::fill(slots_.begin(), slots_.end(), -1);
  slots_[12] = 1;
  mo::create_xmdf_output(file, 0, id);
  mo::open_xmdf_output(file, id);
  output_time(12, 0.0, id);
  mo::close_xmdf_output(id);
  // The 1D mesh is called once after the activity of both domains and once after their values, not
  // once per domain. Both calls start at 151, the first position behind the 150 mesh cells.
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_FALSE(steps[0].values);
  EXPECT_EQ(steps[0].start_index, 151);
  EXPECT_TRUE(steps[1].values);
  EXPECT_EQ(steps[1].start_index, 151);
  // After a static dataset is written its slot goes back to -1 instead of 2, so later output times
  // find it switched off.
  EXPECT_EQ(slots_[12], -1);
  EXPECT_EQ(record_[12], -1);
  EXPECT_EQ(mo::mesh_dataset_state().maximum[12], 4.0f);
  EXPECT_EQ(mo::mesh_dataset_state().minimum[12], 3.0f);
}

TEST_F(MeshDatasets, AnXmdfFolderThatCannotBeCreatedEndsTheRunNamingIt) {
  want(2, false, true);
  zone_.xmdf = true;
  // The step is called directly because output_time() would replace this number with a valid
  // group. Domain 1 is enough, as the folder is created at its activity call.
  zone_.parent_group = 777;  // no such group
  mo::DatasetCall c;
  c.code = 2;
  const std::string text =
      fatal_console_text(out_, [&] { mo::map_output_dataset_step(c, zone_, run_, a_.view(), model_flags_); });
  EXPECT_NE(text.find("ERROR 2424 - Could not create XMDF folder."), std::string::npos) << text;
  EXPECT_NE(text.find("XMDF Folder = M01/Temporal/" + label(2)), std::string::npos) << text;
}

}  // namespace
}  // namespace kivran::testing
