// The morphology module through the program: a classic flume of fine sand at 1 m/s through a
// reach twice as wide. The bed rises in the widening, where the flow slows, and falls where
// it narrows again; a head reach of gravel lets the sand below it take up a load from clear
// water. The bed-change dataset (read here and by headless QGIS), the mesh's bed elevations,
// the check layer (ogrinfo), the workspace and the module's log are read back.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "model_run.h"
#include "qgis_check.h"
#include "result_readers.h"
#include "viewer_readers.h"

namespace kivran::testing {
namespace {

const ModelRun& flume_run() {
  static const ModelRun r = run_model("mor_flume", "flume.kcf", "-b -nmb");
  return r;
}
const ModelRun& head_run() {
  static const ModelRun r = run_model("mor_flume", "head.kcf", "-b -nmb");
  return r;
}

struct Node {
  double x, y;
};
std::vector<Node> mesh_nodes(const ModelRun& r, const std::string& mesh, std::size_t& elements) {
  std::vector<Node> nodes;
  elements = 0;
  for (const std::string& l : r.lines(mesh)) {
    if (l.rfind("E4Q", 0) == 0) ++elements;
    if (l.rfind("ND ", 0) != 0) continue;
    std::istringstream in(l.substr(3));
    int id = 0;
    Node n{};
    in >> id >> n.x >> n.y;
    nodes.push_back(n);
  }
  return nodes;
}

// The sum of a step's node values over x in (from, to]. A node value is the mean of the four
// cells around the corner, so the sum over a reach is the sum of its cells' bed change.
double reach_sum(const std::vector<Node>& nodes, const DatFile::Step& s, double from, double to) {
  double sum = 0;
  for (std::size_t k = 0; k < nodes.size(); ++k)
    if (nodes[k].x > from && nodes[k].x <= to) sum += s.values[k];
  return sum;
}

constexpr double kWideningStart = 100, kWideningEnd = 255, kFlumeEnd = 1000;

TEST(MorphologyFlume, WhatSettlesInTheWideningIsWhatTheNarrowingTakes) {
  const ModelRun& r = flume_run();
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_NE(r.console.find("TRANSFERRED TO MORPHOLOGY MODULE"), std::string::npos);
  EXPECT_NE(r.console.find("Initialising Morphological Variables..."), std::string::npos);
  std::size_t elements = 0;
  const std::vector<Node> nodes = mesh_nodes(r, "flume.2dm", elements);
  ASSERT_FALSE(nodes.empty());

  const DatFile d = read_dat(r.file("flume_morDH.dat"));
  const std::vector<std::int32_t> head = {3000, 100, 3, 110, 4, 120, 1, 250, 0, 130, 170,
                                          static_cast<std::int32_t>(nodes.size()), 180,
                                          static_cast<std::int32_t>(elements), 190};
  EXPECT_EQ(d.head, head);
  EXPECT_EQ(d.name, "DELH flume" + std::string(30, ' '));
  ASSERT_EQ(d.steps.size(), 6u);  // 0 to 1.25 h every 15 minutes
  EXPECT_TRUE(d.fault.empty());
  for (std::size_t k = 0; k < d.steps.size(); ++k) EXPECT_NEAR(d.steps[k].time, k * 0.25, 1e-5) << k;
  for (float v : d.steps[0].values) EXPECT_EQ(v, 0.0f);

  // Once the flow has settled (1 and 1.25 h): inlet and outlet being of one width and 1 m/s,
  // what the widening gains each step the reach below loses, within 1 %.
  for (std::size_t k : {4u, 5u}) {
    const double gained = reach_sum(nodes, d.steps[k], kWideningStart, kWideningEnd);
    const double lost = reach_sum(nodes, d.steps[k], kWideningEnd, kFlumeEnd);
    EXPECT_GT(gained, 1e-4) << k;  // 880 cells' worth of the hand rates, not round-off
    EXPECT_NEAR(-lost / gained, 1.0, 0.01) << k << ": " << gained << " " << lost;
  }
  // Along the centre line: up in the widening's slow water, down where it narrows again.
  double widening = 0, narrowing = 0;
  for (std::size_t k = 0; k < nodes.size(); ++k) {
    if (nodes[k].y != 25) continue;
    if (nodes[k].x >= 150 && nodes[k].x <= 200) widening += d.steps[5].values[k];
    if (nodes[k].x >= 280 && nodes[k].x <= 300) narrowing += d.steps[5].values[k];
  }
  EXPECT_GT(widening, 0);
  EXPECT_LT(narrowing, 0);

  // The mesh's bed elevations step with the bed: the widening's corners have risen, those of
  // the narrowing fallen.
  const DatFile zh = read_dat(r.file("flume_ZH.dat"));
  ASSERT_GE(zh.steps.size(), 6u);
  double rise = 0, fall = 0;
  for (std::size_t k = 0; k < nodes.size(); ++k) {
    if (nodes[k].y != 25) continue;
    const double change = zh.steps[5].values[k] - zh.steps[0].values[k];
    if (nodes[k].x >= 150 && nodes[k].x <= 200) rise += change;
    if (nodes[k].x >= 280 && nodes[k].x <= 300) fall += change;
  }
  EXPECT_GT(rise, 0);
  EXPECT_LT(fall, 0);
  // The XMDF's bed elevations are written every output too, the same as the DAT's.
  if (have_program("h5dump")) {
    const std::vector<double> bed = h5dump_values(r.file("flume.xmdf"), "/flume/Temporal/Bathymetry/Values");
    ASSERT_EQ(bed.size(), 6 * nodes.size());
    for (std::size_t k = 0; k < nodes.size(); ++k) {
      ASSERT_NEAR(bed[5 * nodes.size() + k], zh.steps[5].values[k], 1e-6) << k;
      ASSERT_NEAR(bed[k], zh.steps[0].values[k], 1e-6) << k;
    }
  }

  // Headless QGIS reads the dataset on the mesh and finds the same sums.
  if (!have_qgis()) GTEST_SKIP() << "QGIS not installed";
  const std::string q = qgis_check("mesh", "'" + r.file("flume.2dm").string() + "' '" +
                                               r.file("flume_morDH.dat").string() + "' 100,255");
  EXPECT_NE(q.find("dataset added True"), std::string::npos) << q;
  EXPECT_NE(q.find("group DELH flume steps 6"), std::string::npos) << q;
  const std::string tag = "group DELH flume step 5 sums ";
  const std::size_t at = q.find(tag);
  ASSERT_NE(at, std::string::npos) << q;
  std::istringstream sums(q.substr(at + tag.size()));
  double inlet = 0, gained = 0, lost = 0;
  sums >> inlet >> gained >> lost;
  EXPECT_NEAR(gained, reach_sum(nodes, d.steps[5], kWideningStart, kWideningEnd), 1e-9);
  EXPECT_NEAR(lost, reach_sum(nodes, d.steps[5], kWideningEnd, kFlumeEnd), 1e-9);
}

TEST(MorphologyFlume, SandBelowGravelTakesUpTheLoadOfTheFlow) {
  const ModelRun& r = head_run();
  ASSERT_EQ(r.status, 0) << r.console;
  std::size_t elements = 0;
  const std::vector<Node> nodes = mesh_nodes(r, "head.2dm", elements);
  const DatFile d = read_dat(r.file("head_morDH.dat"));
  ASSERT_EQ(d.steps.size(), 6u);
  // The gravel keeps its bed.
  EXPECT_NEAR(reach_sum(nodes, d.steps[3], -1, 45), 0, 1e-10);
  // Below it the four rows of sand cells take up, from clear water, the 0.1301 kg/m/s that
  // 2 m of water at 1 m/s carries in suspension: over a 2 s step into 5 m cells of voids 0.4,
  // 3.273e-5 m each. The small pit the pick-up digs slows the water over it, so a little more
  // is taken as the run goes on: 4 % by 0.75 h.
  const double hand = -4 * 0.1301 * 2 / (2650 * 0.6 * 5);
  EXPECT_NEAR(reach_sum(nodes, d.steps[3], 45, 95), hand, 0.05 * std::abs(hand));
}

TEST(MorphologyFlume, CheckLayerWorkspaceAndLogHoldTheControlFilesValues) {
  const ModelRun& r = head_run();
  ASSERT_EQ(r.status, 0) << r.console;
  const std::vector<std::string> log = r.lines("head.mlf");
  EXPECT_NE(line_starting(log, "Morphology D50 globally set to 0.0003"), "");
  EXPECT_NE(line_starting(log, "Morphology D50 spatially set using "), "");
  EXPECT_EQ(line_starting(log, "Morphology Fall Velocity == "),
            "Morphology Fall Velocity == 0.0439   ! Options [ {AUTO} | <value> ]");
  EXPECT_EQ(line_starting(log, "Morphology Mixing Layer Thickness == "),
            "Morphology Mixing Layer Thickness == AUTO   ! Options [ {AUTO} | <value> ]");
  // The gravel layer, read for D50 and again for D90, is listed once.
  const std::vector<std::string> wor = r.lines("head_mor.wor");
  ASSERT_EQ(wor.size(), 5u);
  EXPECT_EQ(wor[0], "!Workspace");
  EXPECT_EQ(wor[4], "Open Table \"" + (r.dir / "gravel_R").string() + "\"");

  // The layer region that set them, as the console reports it: its two rings list 5 and 4
  // vertices (the second, a triangle far off the grid, sets no cell).
  EXPECT_NE(r.console.find("...MIF REGION (     9 vertices /  2 polygons) assigned 0.02 to   110 cells\n"),
            std::string::npos);
  // The check layer goes with the engine's own, into the check folder under the run's name.
  EXPECT_FALSE(r.has("_mor_check.mif"));
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  const std::vector<Record> cells = ogr_records(r.file("check/head_mor_check.mif"));
  std::size_t elements = 0;
  mesh_nodes(r, "head.2dm", elements);
  EXPECT_EQ(cells.size(), elements);  // every cell of the mesh, boundary cells too
  int gravel = 0;
  for (const Record& c : cells) {
    const bool is_gravel = std::stod(c.at("mor_d50")) == 0.02;
    gravel += is_gravel;
    EXPECT_EQ(std::stod(c.at("mor_d90")), is_gravel ? 0.02 : 0.0005);
    EXPECT_EQ(c.at("mor_Bed_Code"), "1");
    EXPECT_EQ(c.at("Grid_Ref"), c.at("n") + "," + c.at("m"));
  }
  EXPECT_EQ(gravel, 40);  // the head's 10 columns of 4 cells
}

// The sand flume with a deep, slow pool at either end (exner.kcf), run as a user runs it
// from the folder above the model. The water leaves the head pool without sediment, and the
// tail pool, too slow to move sand, holds what the flume brings it (half of it settles in
// each 50 m: some 0.02 m3 of the 20 reaches its last cells), so the bed's change from the
// start to the end of the run (the XMDF bed elevations) balances: what the scoured cells
// lost is what the others gained, within 1 %. Every file of the run lands in the model's
// folder or its check folder, named after the run.
TEST(MorphologyFlume, BedChangeOfTheRunBalancesAndEveryFileStaysInTheModelsFolders) {
  const fs::path top = scratch_dir();
  fs::copy(data_dir() / "mor_flume", top / "mor_flume", fs::copy_options::recursive);
  const ModelRun r = run_model_in(top, "mor_flume/exner.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  std::vector<std::string> beside;
  for (const fs::directory_entry& e : fs::directory_iterator(top)) beside.push_back(e.path().filename().string());
  EXPECT_EQ(beside, std::vector<std::string>{"mor_flume"});
  const fs::path dir = top / "mor_flume";
  for (const char* f : {"exner.mlf", "exner_mor.wor", "exner_morDH.dat", "check/exner_mor_check.mif",
                        "check/exner_mor_check.mid"})
    EXPECT_TRUE(fs::exists(dir / f)) << f;
  // The module's log names each file it opens with its folder.
  const std::string mlf = read_text(dir / "exner.mlf");
  for (const char* f : {"/mor_flume/exner_mor.wor...OK.", "/mor_flume/exner_morDH.dat...OK.",
                        "/mor_flume/check/exner_mor_check.mif...OK."})
    EXPECT_NE(mlf.find(f), std::string::npos) << f << "\n" << mlf;

  std::size_t elements = 0;
  ModelRun in_dir;
  in_dir.dir = dir;
  const std::vector<Node> nodes = mesh_nodes(in_dir, "exner.2dm", elements);
  ASSERT_FALSE(nodes.empty());
  if (!have_program("h5dump")) GTEST_SKIP() << "h5dump not installed";
  const std::vector<double> bed = h5dump_values(dir / "exner.xmdf", "/exner/Temporal/Bathymetry/Values");
  ASSERT_EQ(bed.size(), 6 * nodes.size());
  // Each node's change is the mean of its four cells' (the bank's land cells keep their
  // bed), so the nodes' sum is the cells' sum; 25 m2 a cell.
  double lost = 0, gained = 0, scour_reach = 0, tail = 0;
  for (std::size_t k = 0; k < nodes.size(); ++k) {
    const double change = (bed[5 * nodes.size() + k] - bed[k]) * 25.0;
    (change < 0 ? lost : gained) += std::abs(change);
    if (nodes[k].x > 95 && nodes[k].x <= 150) scour_reach += change;
    if (nodes[k].x > 600) tail += change;
  }
  // Where the bed steps up out of the head pool the sand takes up the load of clear water,
  // and the tail pool gathers it.
  EXPECT_LT(scour_reach, -2.0);
  EXPECT_GT(tail, 5.0);
  EXPECT_GT(lost, -scour_reach);
  EXPECT_NEAR(gained / lost, 1.0, 0.01) << "lost " << lost << " m3, gained " << gained << " m3";
}

// The flume once its flow has settled, its bed written at every 2 s step (step.kcf): the
// bed-change dataset of each output time is the change that the last bed update made, the
// bed elevation of that time less that of the step before (nodes off the grid's outer ring,
// whose corners the elevations take from fewer cells).
TEST(MorphologyFlume, EachBedChangeStepIsTheChangeOfTheLastBedUpdate) {
  const ModelRun r = run_model("mor_flume", "step.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  std::size_t elements = 0;
  const std::vector<Node> nodes = mesh_nodes(r, "step.2dm", elements);
  const DatFile d = read_dat(r.file("step_morDH.dat"));
  const DatFile zh = read_dat(r.file("step_ZH.dat"));
  ASSERT_GE(d.steps.size(), 30u);
  ASSERT_EQ(zh.steps.size(), d.steps.size());
  double largest = 0;
  for (std::size_t s = 1; s < d.steps.size(); ++s) {
    ASSERT_NEAR(d.steps[s].time - d.steps[s - 1].time, 2.0 / 3600.0, 1e-6) << s;
    ASSERT_EQ(d.steps[s].time, zh.steps[s].time) << s;
    for (std::size_t k = 0; k < nodes.size(); ++k) {
      if (nodes[k].x < 10 || nodes[k].x > 990 || nodes[k].y < 10 || nodes[k].y > 40) continue;
      const double change = static_cast<double>(zh.steps[s].values[k]) - zh.steps[s - 1].values[k];
      ASSERT_NEAR(d.steps[s].values[k], change, 1e-7) << "step " << s << " node " << k;
      largest = std::max(largest, std::abs(change));
    }
  }
  EXPECT_GT(largest, 1e-6);  // the bed moves by whole micrometres a step, not by round-off
}

// Map output by gauge level: the water 50 m below the head rises through 2.02, 2.06 and
// 2.10 m as the flow builds up, and each crossing writes a bed-change step timed as the
// engine's own datasets are, t/1000 + 100 x the level (t in hours): at 2.02 m and 24 s,
// 202.0000067.
TEST(MorphologyFlume, GaugeLevelOutputTimesEachBedChangeStepByItsLevel) {
  const ModelRun r = run_model("mor_flume", "gauge.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  std::vector<double> expected;
  const std::string tag = " Writing output at gauge level:";
  for (const std::string& l : r.console_lines()) {
    if (l.rfind(tag, 0) != 0) continue;
    std::istringstream in(l.substr(tag.size()));
    double level = 0;
    std::string at, time, hms;
    in >> level >> at >> time >> hms;
    int h = 0, m = 0, sec = 0;
    char colon = 0;
    std::istringstream clock(hms);
    clock >> h >> colon >> m >> colon >> sec;
    expected.push_back((h + m / 60.0 + sec / 3600.0) / 1000.0 + 100.0 * level);
  }
  ASSERT_GE(expected.size(), 3u) << r.console;
  EXPECT_NEAR(expected[0], 202.0, 1e-4);
  EXPECT_NEAR(expected[1], 206.0, 1e-4);
  EXPECT_NEAR(expected[2], 210.0, 1e-4);
  const DatFile d = read_dat(r.file("gauge_morDH.dat"));
  EXPECT_TRUE(d.fault.empty());
  ASSERT_EQ(d.steps.size(), expected.size());
  const DatFile h = read_dat(r.file("gauge_h.dat"));
  ASSERT_GE(h.steps.size(), d.steps.size());
  for (std::size_t k = 0; k < d.steps.size(); ++k) {
    EXPECT_NEAR(d.steps[k].time, expected[k], 2e-5) << k;
    EXPECT_EQ(d.steps[k].time, h.steps[k].time) << k;
  }
}

// Two linked domains, morphology in the east one only.
TEST(MorphologyLinkedDomains, TheDomainWithoutMorphologyKeepsItsBedAndShowsNoSediment) {
  const ModelRun r = run_model("linked_domains", "mor_flow.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_NE(r.console.find("East        : Morphology memory"), std::string::npos);
  EXPECT_EQ(r.console.find("West        : Morphology memory"), std::string::npos);
  std::size_t elements = 0;
  const std::vector<Node> nodes = mesh_nodes(r, "mor_flow.2dm", elements);
  const DatFile d = read_dat(r.file("mor_flow_morDH.dat"));
  ASSERT_EQ(d.head.size(), 15u);
  EXPECT_EQ(d.head[11], static_cast<std::int32_t>(nodes.size()));  // both domains' nodes
  EXPECT_EQ(d.head[13], static_cast<std::int32_t>(elements));
  ASSERT_EQ(d.steps.size(), 4u);
  EXPECT_TRUE(d.fault.empty());
  double east = 0;
  for (std::size_t k = 0; k < nodes.size(); ++k) {
    if (nodes[k].x < 205) EXPECT_EQ(d.steps[3].values[k], 0.0f) << k;
    if (nodes[k].x > 210) east += std::abs(d.steps[3].values[k]);
  }
  EXPECT_GT(east, 1e-6);
  if (have_qgis()) {
    const std::string q = qgis_check("mesh", "'" + r.file("mor_flow.2dm").string() + "' '" +
                                                 r.file("mor_flow_morDH.dat").string() + "' 207.5");
    EXPECT_NE(q.find("group DELH mor_flow step 3 sums 0.000000e+00 "), std::string::npos) << q;
  }
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  int west = 0, sand = 0;
  for (const Record& c : ogr_records(r.file("mor_check/mor_flow_mor_check.mif"))) {
    if (c.at("Domain_Index") == "1") {
      ++west;
      EXPECT_EQ(std::stod(c.at("mor_d50")), 0.0);
      EXPECT_EQ(c.at("mor_Bed_Code"), "0");
    } else {
      sand += std::stod(c.at("mor_d50")) == 0.0003;
    }
  }
  EXPECT_GT(west, 0);
  EXPECT_GT(sand, 0);
}

// The flume has no 1D network: the node its inflow line made stays hidden, and no 1D result
// layer, nor an empty node account, is written beside its results.
TEST(MorphologyFlume, TheRunWritesNoOneDResultLayers) {
  const ModelRun& r = flume_run();
  ASSERT_EQ(r.status, 0) << r.console;
  for (const char* f : {"flume_1d_mmH.mif", "flume_1d_mmQ.mif", "flume_1d_mmV.mif", "flume_1d_ccA.mif", "flume_TS.mif",
                        "flume_TSF.mif", "flume_TSL.mif", "flume_TSMB.mif", "flume_TSMB1d2d.mif"})
    EXPECT_FALSE(r.has(f)) << f;
  if (r.has("flume_1d_MB.csv")) EXPECT_GT(fs::file_size(r.file("flume_1d_MB.csv")), 0u);
}

// A control file the module cannot find stops the run through the module's own fatal path,
// which under -b shows no prompt, as the engine's does: with message boxes (-b) the box's
// text and its default answer, without them (-b -nmb) the error; both end without a prompt.
TEST(MorphologyFlume, AMissingFileUnderBatchEndsWithoutAPrompt) {
  for (const std::string switches : {"-b", "-b -nmb"}) {
    const fs::path dir = scratch_dir() / ("mor_flume" + std::to_string(switches.size()));
    fs::copy(data_dir() / "mor_flume", dir, fs::copy_options::recursive);
    write_text(dir / "flume.mcf", read_text(dir / "flume.mcf") + "Read File == missing.mcf\n");
    const ModelRun r = run_model_in(dir, "flume.kcf", switches);
    EXPECT_EQ(r.status, 1) << switches;
    for (const char* prompt : {"Check file exists and press enter", "Press Enter to Close"})
      EXPECT_EQ(r.console.find(prompt), std::string::npos) << switches << ": " << prompt << "\n" << r.console;
    EXPECT_NE(r.console.find("CHECK 0008 - \"" + (dir / "missing.mcf").string() + "\" cannot be found or opened."),
              std::string::npos)
        << switches;
    EXPECT_NE(r.console.find(switches == "-b" ? "KIVRAN MORPHOLOGY FILE and/or path"
                                              : "ERROR 0009 - No file name given for missing file"),
              std::string::npos)
        << switches << "\n" << r.console;
    const std::size_t end = r.console.rfind("PROCESS EXITING WITHOUT PROMPT");
    ASSERT_NE(end, std::string::npos) << switches << "\n" << r.console;
    EXPECT_EQ(r.console.find_first_not_of(" \n", end + 30), std::string::npos) << switches << "\n" << r.console;
  }
}

// The flume with its foot an HQ on the bed's slope (1.587e-4, the curve drawn up to 3 m), given
// as a line of the GIS boundary layer (outlet_hq.kcf) and as the same fixed-field record of the
// .kbc (outlet_hq_fixed.kcf, its cells made boundary cells by the geometry, as such a record
// needs). The sand the flow carries leaves through the boundary cells' faces: the last 20 m
// keep their bed within 1 % of what the flume loses above 900 m (closed to the sand, the
// outlet gathered more than the flume lost), and both forms move the bed alike. The HQ's
// weighting factor of 0.3 damps the curve's answer to the flow of the first surge.
TEST(MorphologyFlume, AnHqOutletLetsTheSandOutAsALineAndAsAFixedFieldRecord) {
  std::vector<double> changes[2];
  const char* runs[2] = {"outlet_hq", "outlet_hq_fixed"};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(runs[k]);
    const ModelRun r = run_model("mor_flume", std::string(runs[k]) + ".kcf", "-b -nmb");
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(r.console.find("WARNING 2365"), std::string::npos) << "the level stays within the curve";
    std::size_t elements = 0;
    const std::vector<Node> nodes = mesh_nodes(r, std::string(runs[k]) + ".2dm", elements);
    const DatFile zh = read_dat(r.file(std::string(runs[k]) + "_ZH.dat"));
    ASSERT_EQ(zh.steps.size(), 5u);  // 0 to 1 h every 15 minutes
    double flume = 0, outlet = 0;
    for (std::size_t n = 0; n < nodes.size(); ++n) {
      const double change = static_cast<double>(zh.steps[4].values[n]) - zh.steps[0].values[n];
      changes[k].push_back(change);
      if (nodes[n].x <= 900) flume += change;
      if (nodes[n].x > 980) outlet += change;
    }
    EXPECT_LT(flume, -0.1);
    EXPECT_LT(std::abs(outlet), 0.01 * std::abs(flume)) << "outlet " << outlet << " flume " << flume;
  }
  ASSERT_EQ(changes[0].size(), changes[1].size());
  for (std::size_t n = 0; n < changes[0].size(); ++n) ASSERT_NEAR(changes[1][n], changes[0][n], 1e-9) << n;
}

// A morphology set-up that stops (its control file names a file that is not there) leaves
// no map file that holds nothing: none of the .dat files of h, d, ZH and the times nor the
// module's bed change, no XMDF without a dataset and no super file naming them; the mesh
// written before the stop stays.
TEST(MorphologyFlume, ASetUpThatStopsLeavesNoEmptyMapFile) {
  const fs::path dir = scratch_dir() / "mor_flume_stops";
  fs::copy(data_dir() / "mor_flume", dir, fs::copy_options::recursive);
  write_text(dir / "flume.mcf", read_text(dir / "flume.mcf") + "Read File == missing.mcf\n");
  const ModelRun r = run_model_in(dir, "flume.kcf", "-b -nmb");
  EXPECT_EQ(r.status, 1) << r.console;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    EXPECT_FALSE(name.ends_with(".dat") || name.ends_with(".xmdf") || name.ends_with(".sup")) << name;
    if (name.rfind("flume", 0) == 0 && e.is_regular_file() && !name.ends_with(".mid"))
      EXPECT_GT(fs::file_size(e.path()), 0u) << name;
  }
  EXPECT_TRUE(r.has("flume.2dm"));
}

// The module's fatal message reaches the console once and standard error once, as an
// engine's ERROR does under the default level; under "-stderr0" standard error gets none.
TEST(MorphologyFlume, TheModulesErrorFollowsTheRunsStandardErrorLevel) {
  for (const std::string level : {"", " -stderr0"}) {
    SCOPED_TRACE(level);
    const fs::path dir = scratch_dir() / ("mor_flume_stderr" + std::to_string(level.size()));
    fs::copy(data_dir() / "mor_flume", dir, fs::copy_options::recursive);
    write_text(dir / "flume.mcf", read_text(dir / "flume.mcf") + "Read File == missing.mcf\n");
    const std::string out = program_output("cd '" + dir.string() + "' && XDG_DATA_HOME='" + dir.string() + "' '" +
                                           KIVRAN_PROGRAM + "' -b -nmb" + level + " flume.kcf 2>err.txt </dev/null");
    const std::string err = read_text(dir / "err.txt");
    const std::string error = "ERROR 0009 - No file name given for missing file";
    auto count = [](const std::string& text, const std::string& what) {
      int n = 0;
      for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
      return n;
    };
    EXPECT_EQ(count(out, error), 1) << out;
    EXPECT_EQ(count(err, error), level.empty() ? 1 : 0) << err;
  }
}

}  // namespace
}  // namespace kivran::testing
