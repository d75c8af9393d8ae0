// The inputs a model is described by, through the exports the engine calls: cell layers
// and type tables, their 16-bit encodings, face factors and moving objects.

#include <cmath>

#include "gpu_fixture.h"
#include "gpu_inputs.h"

using namespace gpu_test;

namespace {

// A model with the feature switches given (integer option index to 1).
class GpuInputs : public GpuTest {
 protected:
  // Builds the model through cpu_model and returns its error code, which the tests assert to be 0
  // before they go on. Option 1 holds the units and is written last, so it cannot double as a
  // feature index.
  I model(std::initializer_list<int> features, I units = 0) {
    Options o;
    for (int k : features) o.i[static_cast<std::size_t>(k)] = 1;
    o.i[1] = units;
    return cpu_model(o);
  }
  // Reads a field of device 0 in place. T has to match the stored element type: real for ground
  // level, Manning's n and soil capacity, std::uint16_t for the encoded factors. A wrong T would
  // compile and read garbage.
  template <class T>
  const T* slab(kg::Field f) {
    return state().field<T>(0, f);
  }
  // The slab element of model cell (row, position) on the one CPU slab.
  static std::size_t at(int row, int position) { return static_cast<std::size_t>(row * 16 + position); }
  // Shared by the calls of a test and overwritten by them. It starts at -1, which is neither
  // success (0) nor refusal (1), so a call that never writes it is noticed.
  I err = -1;
};

// Positions in the integer options that model() sets to 1. kFactors alone opens the area, width
// and form loss layers together.
constexpr int kInfiltration = 12, kRainfall = 13, kIndex = 14, kWeight = 15, kManning = 16, kFactors = 17;

}  // namespace

// No model is built here, so the arguments are mere placeholders: the missing model has to be
// noticed before anything else about them is reported.
TEST_F(GpuInputs, EveryInputRefusedBeforeAModel) {
  auto r = layer<real>(1);
  auto i = layer<I>(0);
  I n = 1;
  struct Case {
    const char* name;
    std::function<void()> call;
  } cases[] = {
      {"gpuSetzhuv", [&] { gpuSetzhuv(r.data(), r.data(), r.data(), r.data(), &err); }},
      {"gpuSetActiveLayer", [&] { gpuSetActiveLayer(i.data(), &err); }},
      {"gpuSetMaterialIdLayer", [&] { gpuSetMaterialIdLayer(i.data(), &err); }},
      {"gpuSetSoilIdLayer", [&] { gpuSetSoilIdLayer(i.data(), &err); }},
      {"gpuAddSoilType", [&] { gpuAddSoilType(&n, r.data(), &err); }},
      {"gpuSetManningsNLayer", [&] { gpuSetManningsNLayer(r.data(), &err); }},
      {"gpuSetStorageReductionFactor", [&] { gpuSetStorageReductionFactor(r.data(), &err); }},
      {"gpuSetSoilCapacity", [&] { gpuSetSoilCapacity(r.data(), &err); }},
      {"gpuSetGriddedRainfall", [&] { gpuSetGriddedRainfall(r.data(), &err); }},
      {"gpuAddHydrographMap", [&] { gpuAddHydrographMap(i.data(), &err); }},
      {"gpuAddHydrographWeights", [&] { gpuAddHydrographWeights(r.data(), &err); }},
      {"gpuSetStreamOrder", [&] { gpuSetStreamOrder(i.data(), &err); }},
      {"gpuSetFlowConstrictionFactors", [&] { gpuSetFlowConstrictionFactors(r.data(), r.data(), &err); }},
      {"gpuSetFormLossCoeff", [&] { gpuSetFormLossCoeff(r.data(), &err); }},
      {"gpuSetUVFormLossCoeff", [&] { gpuSetUVFormLossCoeff(r.data(), r.data(), &err); }},
      {"gpuAddVarZ", [&] { gpuAddVarZ(&n, i.data(), i.data(), i.data(), r.data(), r.data(), &err); }},
      {"gpuAddPlotOutput", [&] { gpuAddPlotOutput(&n, i.data(), i.data(), i.data(), &err); }},
      {"gpuAddEvaluationGroup", [&] { gpuAddEvaluationGroup(&n, &n, i.data(), i.data(), i.data(), &err); }},
      {"gpuPreRun", [&] { gpuPreRun(r.data(), &err); }},
  };
  for (const Case& c : cases) {
    mark();
    // Put back to -1 for each row, otherwise the 1 left by the row before would hide a call that
    // does not set it.
    err = -1;
    c.call();
    EXPECT_EQ(err, 1) << c.name;
    // Comparing the whole list, not just its last line, shows that a refused call logs this one
    // line and nothing before it.
    EXPECT_EQ(lines(), std::vector<std::string>{std::string("ERROR: model must be initialised before calling ") + c.name});
  }
}

TEST_F(GpuInputs, FeatureInputsRefusedWithoutTheirSwitch) {
  ASSERT_EQ(model({}), 0);
  // 0.5 lies inside the accepted ranges of the area, width and form loss layers, so a refusal of
  // those inputs comes from the switch and not from the value.
  auto r = layer<real>(real(0.5));
  auto i = layer<I>(0);
  I kind = 1, n = 1;
  struct Case {
    std::function<void()> call;
    const char* line;
  } cases[] = {
      {[&] { gpuSetSoilIdLayer(i.data(), &err); }, "gpuSetSoilIdLayer called without infiltration fields requested"},
      {[&] { gpuAddSoilType(&kind, r.data(), &err); }, "gpuAddSoilType called without an infiltration fields requested"},
      {[&] { gpuSetSoilCapacity(r.data(), &err); }, "gpuSetSoilCapacity called without infiltration fields requested"},
      {[&] { gpuSetManningsNLayer(r.data(), &err); }, "gpuSetManningsNLayer called without gridded mannings n requested"},
      {[&] { gpuSetStorageReductionFactor(r.data(), &err); },
       "gpuSetStorageReductionFactor called without area width and form loss factor layers requested"},
      {[&] { gpuSetGriddedRainfall(r.data(), &err); }, "gpuSetGriddedRainfall called without gridded rainfall requested"},
      {[&] { gpuAddHydrographMap(i.data(), &err); }, "gpuAddHydrographMap called without hyetograph indexing requested"},
      {[&] { gpuAddHydrographWeights(r.data(), &err); },
       "gpuAddHydrographWeights called without hyetograph weighting requested"},
      {[&] { gpuSetFlowConstrictionFactors(r.data(), r.data(), &err); },
       "gpuSetFlowConstrictionFactors called without area width and form loss factor layers requested"},
      {[&] { gpuSetFormLossCoeff(r.data(), &err); },
       "gpuSetFormLossCoeff called without area width and form loss factor layers requested"},
      {[&] { gpuSetUVFormLossCoeff(r.data(), r.data(), &err); },
       "gpuSetUVFormLossCoeff called without area width and form loss factor layers requested"},
      {[&] { gpuAddVarFormLossCoeff(&n, i.data(), i.data(), i.data(), r.data(), r.data(), r.data(), &err); },
       "gpuAddVarFormLossCoeff called without area width and form loss factor layers requested"},
  };
  for (const Case& c : cases) {
    err = -1;
    c.call();
    EXPECT_EQ(err, 1) << c.line;
    // There is no mark() in this loop and the log keeps growing, so the last line is the one to
    // compare.
    EXPECT_EQ(lines().back(), std::string("ERROR: ") + c.line);
  }
  // The refused gpuAddSoilType must not have taken a slot in the soil table.
  EXPECT_EQ(state().nSoilTypes, 0);
}

TEST_F(GpuInputs, InitialDepthsCheckedInTheInteriorOnly) {
  ASSERT_EQ(model({}), 0);
  // The grid is 9 rows by 12 columns. A ring two cells wide surrounds the interior, rows 2 to 6
  // and columns 2 to 9, which makes 40 interior cells out of 108.
  auto z = layer<real>(10), h = layer<real>(real(0.2)), u = layer<real>(0);
  z[cell(4, 6)] = -2;
  z[cell(0, 0)] = -50;  // padding: uploaded, not counted in the range
  h[cell(0, 5)] = 0;    // a dry padding cell is accepted
  h[cell(2, 9)] = real(0.7);
  gpuSetzhuv(z.data(), h.data(), u.data(), u.data(), &err);
  ASSERT_EQ(err, 0);
  // The lows are -2 and 0.2, not the -50 and 0 placed in the padding, so both ranges are taken
  // over the interior.
  EXPECT_EQ(lines(), (std::vector<std::string>{"z range = -2.000000 ... 10.000000",
                                               "Input depth data positive (range = 0.200000 ... 0.700000)",
                                               "Copying z h u v data to device 0 ..."}));
  // 39 interior cells at 0.2 and one at 0.7 add up to 8.5. Counting the padding as well would give
  // a far larger sum.
  EXPECT_NEAR(state().volume, 39 * 0.2 + 0.7, 1e-5);
  // 40 cells over 256 slots: one slot holds 0.7 m, and the scale keeps it at 2^31 units
  // (the total over 2^38 would put it past 2^32 and wrap the count).
  EXPECT_GT(state().volumeScale, state().volume * std::ldexp(1.0, -38));
  EXPECT_NEAR(state().volumeScale, 0.7 * std::ldexp(1.0, -31), kDouble ? 1e-18 : 1e-15);
  EXPECT_EQ(slab<real>(kg::fz)[at(0, 0)], real(-50));

  // One interior depth of 0.4 times the wet/dry depth: refused, nothing uploaded.
  auto z2 = layer<real>(99);
  // 0.0004 is 0.4 of the wet/dry depth, which makes that depth 0.001 and the smallest accepted
  // interior depth 0.0005.
  h[cell(5, 3)] = real(0.0004);
  mark();
  gpuSetzhuv(z2.data(), h.data(), u.data(), u.data(), &err);
  EXPECT_EQ(err, 1);
  EXPECT_EQ(lines(), std::vector<std::string>{"ERROR: initial h must be >= wetDepthThreshold/2"});
  // Still the -2 of the first call and not the 99 of z2: the depth check has to come before the
  // upload of any field, or a refused call would leave half of its data behind.
  EXPECT_EQ(slab<real>(kg::fz)[at(4, 6)], real(-2));
}

TEST_F(GpuInputs, ActiveLayerSealsThePaddingRing) {
  ASSERT_EQ(model({}), 0);
  real t[] = {0, 10}, v[] = {1, 2}, f = 0;
  I ht = 1, lin = 2, two = 2, none = 0;
  // Two level graphs make 1 and 2 valid cell codes. Without them the 1 given to cell (3, 4) below
  // would be out of range.
  gpuAddBoundaryLevelgraph(&ht, &lin, &two, t, v, &none, &none, &f, &err);
  gpuAddBoundaryLevelgraph(&ht, &lin, &two, t, v, &none, &none, &f, &err);
  ASSERT_EQ(err, 0);
  auto codes = layer<I>(0);
  codes[cell(3, 4)] = 1;
  codes[cell(6, 9)] = 255;
  codes[cell(0, 3)] = 1;  // ring: forced to 255 whatever it is given
  mark();
  gpuSetActiveLayer(codes.data(), &err);
  ASSERT_EQ(err, 0);
  // 40 interior cells, 68 in the ring.
  EXPECT_EQ(lines(), (std::vector<std::string>{"Setting active layer ...", "Number active cells = 38",
                                               "Boundary level graph   1 referenced by          1 cells",
                                               "Boundary level graph   2 referenced by          0 cells",
                                               "Number sealed wall cells = 69"}));
  // Of the 40 interior cells one is sealed and one belongs to a boundary, leaving 38 active. The
  // sealed count is the ring's 68 plus cell (6, 9), and the ring cell given code 1 does not count
  // for level graph 1.
  const auto& cc = state().cellCodes;
  EXPECT_EQ(cc[cell(0, 3)] & 0xFF, 255u);
  EXPECT_EQ(cc[cell(3, 4)] & 0xFF, 1u);
  EXPECT_EQ(cc[cell(4, 4)] & 0xFF, 0u);
  EXPECT_EQ(state().nActiveCells, 38);

  // Every cell is checked first: 300 in the ring refuses the layer.
  auto bad = layer<I>(0);
  // This is the last cell of the grid. Code that checked and stored in a single pass would have
  // overwritten the whole layer before reaching it, and cell (3, 4) would then read 0 instead of
  // 1.
  bad[cell(8, 11)] = 300;
  mark();
  gpuSetActiveLayer(bad.data(), &err);
  EXPECT_EQ(err, 1);
  EXPECT_EQ(lines().back(), "ERROR: active value of 300 not in range [0..2]");
  EXPECT_EQ(cc[cell(3, 4)] & 0xFF, 1u);
}

TEST_F(GpuInputs, MaterialAndSoilBytesReplacedAndCounted) {
  ASSERT_EQ(model({kInfiltration}), 0);
  real f = 0, n = real(0.03), zero = 0, table[8] = {}, param[8] = {1, 2, 3, 4, 5, 6, 7, real(0.5)};
  // Three types make 3 the highest material number a cell may carry. As n is not negative, the
  // zero tables go unused.
  for (int k = 0; k < 3; ++k) gpuAddMaterialType(&f, &n, &zero, &zero, table, table, &err);
  I kind = 2;
  gpuAddSoilType(&kind, param, &err);
  ASSERT_EQ(err, 0);
  auto codes = layer<I>(0);
  codes[cell(0, 0)] = 255;
  gpuSetActiveLayer(codes.data(), &err);
  auto ids = layer<I>(0);
  ids[cell(2, 2)] = 3;
  ids[cell(6, 9)] = 3;
  ids[cell(4, 4)] = 1;
  gpuSetMaterialIdLayer(ids.data(), &err);
  // Cell (4, 4) goes from 1 to 2. The old byte has to be cleared first, since merging the bits
  // would give 1 | 2 = 3.
  ids = layer<I>(2);  // the second layer replaces the first
  ids[cell(3, 3)] = 3;
  mark();
  gpuSetMaterialIdLayer(ids.data(), &err);
  ASSERT_EQ(err, 0);
  // The counts take in the ring, 107 + 1 = 108, and start afresh for this layer. Material 1 has
  // lost its one cell and gets no line, whereas an unreferenced level graph is listed with 0
  // cells.
  EXPECT_EQ(lines(), (std::vector<std::string>{"Setting material layer ...",
                                               "Material type   2 referenced by        107 cells",
                                               "Material type   3 referenced by          1 cells"}));
  auto soils = layer<I>(1);
  gpuSetSoilIdLayer(soils.data(), &err);
  ASSERT_EQ(err, 0);
  const auto& cc = state().cellCodes;
  // A cell code holds the active code in its low byte, the material in the next and the soil in
  // the third. 0x010300 is soil 1, material 3, active code 0.
  EXPECT_EQ(cc[cell(3, 3)], 0x010300u);
  EXPECT_EQ(cc[cell(4, 4)], 0x010200u);
  EXPECT_EQ(cc[cell(0, 0)], 0x0102FFu);
  EXPECT_EQ(state().soilTypes[0].param[7], real(0.5));

  mark();
  ids[cell(5, 5)] = 4;
  gpuSetMaterialIdLayer(ids.data(), &err);
  EXPECT_EQ(err, 1);
  EXPECT_EQ(lines().back(), "ERROR: material number 4 not in range [0..3]");
  soils[cell(5, 5)] = -1;
  gpuSetSoilIdLayer(soils.data(), &err);
  EXPECT_EQ(lines().back(), "ERROR: soil number -1 not in range [0..1]");
  // Both refused layers name this cell, and it keeps soil 1 and material 2 from the layers
  // accepted before.
  EXPECT_EQ(cc[cell(5, 5)], 0x010200u);
}

TEST_F(GpuInputs, MaterialTypeChecks) {
  ASSERT_EQ(model({}), 0);
  // A fraction slightly above 1 passes, 1.0000005 but not 1.00001. A negative n selects the depth
  // table, which cannot be combined with a roughness height.
  struct Case {
    double fraction, n, roughness, kappa;
    const char* line;  // nullptr: accepted
  } cases[] = {
      {1.0000005, 0.03, 0, 0, nullptr},
      {1.00001, 0.03, 0, 0, "ERROR: fraction impervious must be in range [0..1]."},
      {-0.1, 0.03, 0, 0, "ERROR: fraction impervious must be in range [0..1]."},
      {0.5, 0.03, -0.1, 0, "ERROR: Roughness height must be >= 0"},
      {0.5, 0.03, 0, -0.1, "ERROR: kappa must be >= 0"},
      {0.5, -1, 0.1, 0, "ERROR: Roughness height specified but nLim less than 0"},
      {0.5, -1, 0, 0, nullptr},
  };
  real h[8] = {0, real(0.1), real(0.2), real(0.5), 1, 2, 5, 10}, nt[8];
  // Falls from 0.08 at the first depth to 0.08 - 0.005 * 7 = 0.045 at the eighth.
  for (int k = 0; k < 8; ++k) nt[k] = real(0.08) - real(0.005) * real(k);
  int stored = 0;
  for (const Case& c : cases) {
    real f = real(c.fraction), n = real(c.n), r = real(c.roughness), k = real(c.kappa);
    mark();
    gpuAddMaterialType(&f, &n, &r, &k, h, nt, &err);
    EXPECT_EQ(err, c.line ? 1 : 0) << c.fraction;
    if (c.line) EXPECT_EQ(lines(), std::vector<std::string>{c.line});
    stored += c.line ? 0 : 1;
    // The count moves on accepted rows and stays put on refused ones, so a bad type does not use
    // up a number.
    EXPECT_EQ(state().nMaterialTypes, stored);
  }
  // mark() ran for each row, so these lines belong to the last one. It is the second accepted
  // type, hence material number 2.
  EXPECT_EQ(lines().front(), "Adding material number   2, fraction impervious = 0.5000, depth dependent mannings n:");
  EXPECT_EQ(lines()[1], "  h =   0.000 m , n =  0.080 s/m^(1/3)");
  EXPECT_EQ(state().materialTypes[1].nTable[7], nt[7]);
  EXPECT_EQ(state().materialTypes[0].hTable[7], real(0));  // a plain n writes no table

  // A full table refuses the next type.
  state().nMaterialTypes = 255;
  real f = 0, n = real(0.03), z = 0;
  // The values are valid and the count was planted at 255, so the full table is what refuses this
  // type. 255 is also the largest number the material byte of a cell code can hold.
  gpuAddMaterialType(&f, &n, &z, &z, h, nt, &err);
  EXPECT_EQ(err, 1);
  EXPECT_EQ(lines().back(), "ERROR: Number of material types exceeded. Maximum is 255.");
}

TEST_F(GpuInputs, USCustomaryManningsN) {
  ASSERT_EQ(model({kManning}, 1), 0);
  real f = real(0.25), n = real(0.03), z = 0, table[8] = {};
  gpuAddMaterialType(&f, &n, &z, &z, table, table, &err);
  ASSERT_EQ(err, 0);
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "Converting mannings n from assumed s/m^(1/3) to s/ft^(1/3)",
                         "Adding material number   1, fraction impervious = 0.2500, mannings n =  0.020 s/ft^(1/3)"}));
  // The stored value is the converted one, 0.03 / 1.4859 = 0.0202, which the log rounds to 0.020.
  EXPECT_NEAR(static_cast<double>(state().materialTypes[0].manningsN), 0.03 / 1.4859, 1e-7);

  auto layerN = layer<real>(real(0.02));
  layerN[cell(4, 7)] = real(0.03);
  mark();
  gpuSetManningsNLayer(layerN.data(), &err);
  ASSERT_EQ(err, 0);
  // The maximum is logged as given, in metric units, while the field holds the converted value.
  EXPECT_EQ(lines()[2], "Mannings n layer set - maximum value was 0.03 s/m^(1/3)");
  EXPECT_NEAR(static_cast<double>(slab<real>(kg::fmn)[at(4, 7)]), 0.03 / 1.4859, 1e-7);
  // Cell (1, 1) lies in the ring: unlike the initial depths, this layer is checked over the
  // padding too.
  layerN[cell(1, 1)] = real(-0.01);
  gpuSetManningsNLayer(layerN.data(), &err);
  EXPECT_EQ(err, 1);
  EXPECT_EQ(lines().back(), "ERROR: Negative Mannings n value in layer");
}

TEST_F(GpuInputs, SoilTypeLogsItsNumberBeforeItsChecks) {
  ASSERT_EQ(model({kInfiltration}), 0);
  I kind = 4;
  real param[8] = {};
  gpuAddSoilType(&kind, param, &err);
  EXPECT_EQ(err, 1);
  // The number is announced before the kind is checked, so seeing "soil number 1" in a log does
  // not mean that the type was stored.
  EXPECT_EQ(lines(), (std::vector<std::string>{"Adding soil number   1, infiltrationType = 4",
                                               "ERROR: Soil infiltrationType 4 unkown"}));
  auto cap = layer<real>(5);
  // Row 7 is in the ring, so this checks that the padding is both validated and, with 99999 below,
  // uploaded.
  cap[cell(7, 1)] = -1;
  gpuSetSoilCapacity(cap.data(), &err);
  EXPECT_EQ(lines().back(), "ERROR: Negative soil capacity");
  cap[cell(7, 1)] = 99999;
  gpuSetSoilCapacity(cap.data(), &err);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(slab<real>(kg::fsc)[at(7, 1)], real(99999));
}

// The 16-bit fractions of the area, width and form-loss layers.
TEST_F(GpuInputs, FactorEncodings) {
  // Area and width are stored as value * 65535 and form loss as value * 10000, cut off and not
  // rounded: 0.75 gives 49151.25 and 49151, 0.1 gives 6553.5 and 6553, and a loss of 0.00005 gives
  // 0.5 and 0.
  ASSERT_EQ(model({kFactors}), 0);
  struct Case {
    double value;
    int stored;  // -1: refused
  } area[] = {{1.0, 65535}, {0.1, 6553}, {0.75, 49151}, {0.5, 32767}, {1.0000001, -1}, {0.0999995, 6553},
              {0.09, -1},   {NAN, -1}},
    width[] = {{1.0000005, 65535}, {0.1, 6553}, {0.09, -1}},
    loss[] = {{6.5535, 65535}, {6.5536, -1}, {1.0, 10000}, {0.25, 2500}, {0.00005, 0}, {-0.001, -1}, {NAN, -1}};
  // Puts the value under test in the last interior cell and 0.5 elsewhere. 0.5 is valid in all
  // three tables, so this cell alone decides whether the layer is accepted.
  auto put = [](double v) {
    auto l = layer<real>(real(0.5));
    l[cell(6, 9)] = static_cast<real>(v);
    return l;
  };
  // 0.0999995 passes just under the lower limit, while 1.0000001 is refused at the upper one. NaN
  // compares false with both limits, so a test for "too small or too large" would let it through.
  for (const Case& c : area) {
    auto l = put(c.value);
    mark();
    gpuSetStorageReductionFactor(l.data(), &err);
    EXPECT_EQ(err, c.stored < 0 ? 1 : 0) << c.value;
    if (c.stored >= 0)
      EXPECT_EQ(slab<std::uint16_t>(kg::fareaFactor)[at(6, 9)], c.stored) << c.value;
    else
      EXPECT_EQ(lines().back(), "ERROR: Cell area factors must be in range [0.1 .. 1.0]");
  }
  for (const Case& c : width) {
    // The value on the v-face of the last interior cell only.
    auto u = layer<real>(1), v = put(c.value);
    gpuSetFlowConstrictionFactors(u.data(), v.data(), &err);
    EXPECT_EQ(err, c.stored < 0 ? 1 : 0) << c.value;
    if (c.stored >= 0) EXPECT_EQ(slab<std::uint16_t>(kg::fvFlowWidth)[at(6, 9)], c.stored) << c.value;
  }
  // The last width row, 0.09, is a refused one, so its message ends the log.
  EXPECT_EQ(lines().back(), "ERROR: Flow width factors not in range [0.1 .. 1]");
  EXPECT_EQ(slab<std::uint16_t>(kg::fvFlowWidth)[at(6, 9)], 6553);  // the refused layer changed nothing
  EXPECT_EQ(slab<std::uint16_t>(kg::fuFlowWidth)[at(6, 9)], 65535);
  for (const Case& c : loss) {
    auto l = put(c.value);
    mark();
    gpuSetFormLossCoeff(l.data(), &err);
    EXPECT_EQ(err, c.stored < 0 ? 1 : 0) << c.value;
    if (c.stored >= 0) {
      // The single layer is written to both face fields, so u and v must hold the same code.
      EXPECT_EQ(slab<std::uint16_t>(kg::fuFormLoss)[at(6, 9)], c.stored) << c.value;
      EXPECT_EQ(slab<std::uint16_t>(kg::fvFormLoss)[at(6, 9)], c.stored) << c.value;
    } else {
      EXPECT_EQ(lines().back(), "ERROR: Form loss factor not in range [0..6.5535]");
    }
  }
}

TEST_F(GpuInputs, FormLossLayersPerFaceAndTheirExtremes) {
  ASSERT_EQ(model({kFactors}), 0);
  auto zero = layer<real>(0);
  gpuSetFormLossCoeff(zero.data(), &err);
  // A layer of zeros is accepted and reports 0 as its maximum.
  EXPECT_EQ(lines().back(), "Form loss factors set - maximum value was 0");
  auto u = layer<real>(real(0.25)), v = layer<real>(1);
  v[cell(2, 2)] = 3;
  mark();
  gpuSetUVFormLossCoeff(u.data(), v.data(), &err);
  ASSERT_EQ(err, 0);
  EXPECT_EQ(lines(), (std::vector<std::string>{"Setting u and v form loss factors ...",
                                               "Copying form loss factors to device 0 ...",
                                               "u and v form loss factors set - maximum value was 3"}));
  // The faces are encoded separately: 0.25 * 10000 = 2500 on u, 3 * 10000 = 30000 on v. The next
  // cell has the plain v value 1, stored as 10000.
  EXPECT_EQ(slab<std::uint16_t>(kg::fuFormLoss)[at(2, 2)], 2500);
  EXPECT_EQ(slab<std::uint16_t>(kg::fvFormLoss)[at(2, 2)], 30000);
  EXPECT_EQ(slab<std::uint16_t>(kg::fvFormLoss)[at(3, 2)], 10000);
  // Row 8 is in the ring, and a value above 6.5535 is refused there as well.
  u[cell(8, 0)] = real(6.6);
  gpuSetUVFormLossCoeff(u.data(), v.data(), &err);
  EXPECT_EQ(lines().back(), "ERROR: Form loss factor not in range [0 .. 6.5535]");
  gpuSetFormLossCoeff(v.data(), &err);  // one layer for both faces again
  EXPECT_EQ(slab<std::uint16_t>(kg::fuFormLoss)[at(2, 2)], 30000);

  auto w = layer<real>(real(0.8));
  // Column 10 is in the ring, yet its 0.3 is reported as the minimum, so the padding counts here.
  w[cell(5, 10)] = real(0.3);
  mark();
  gpuSetFlowConstrictionFactors(w.data(), layer<real>(1).data(), &err);
  EXPECT_EQ(lines().back(), "Flow width factors set - minimum value was 0.3");
}

TEST_F(GpuInputs, VariableFormLossObjects) {
  ASSERT_EQ(model({kFactors}), 0);
  I n = 3, rows[] = {4, 5, 6}, cols[] = {7, 8, 9}, types[] = {3, 13, 4};
  real depths[9] = {0, 1, 2, 0, 1, 2, 0, 1, 2}, widths[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1},
       losses[9] = {3, 2, 2, 3, 2, 2, 1, 1, 1};
  gpuAddVarFormLossCoeff(&n, rows, cols, types, depths, widths, losses, &err);
  ASSERT_EQ(err, 0);
  // Each object has three losses. The first adds up to 3 + 2 + 2 = 7, above the 6.5535 limit. The
  // second has the same losses with type 13 and draws no warning. The position is logged as given,
  // counted from 1.
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "Adding variable form loss factors ...",
                         "WARNING: at 4 7, accumulated form loss = 7, this will be limited to 6.5535."}));
  const auto& dc = state().dc[0];
  // Rows and columns are stored counted from 0: row 5 becomes 4 and column 9 becomes 8. The losses
  // are kept as given, neither summed nor limited.
  EXPECT_EQ(dc.varFC_m[1], 4);
  EXPECT_EQ(dc.varFC_n[2], 8);
  EXPECT_EQ(dc.varFC_fl[2], real(2));
  // No option asks for this switch: the call itself turns it on.
  EXPECT_TRUE(state().switches & kg::kVarFormLoss);
  gpuAddVarFormLossCoeff(&n, rows, cols, types, depths, widths, losses, &err);
  EXPECT_EQ(err, 1);
  EXPECT_EQ(lines().back(), "ERROR: VarFC already specified");
}

TEST_F(GpuInputs, VariableZShapes) {
  ASSERT_EQ(model({}), 0);
  I n = 2, zero = 0;
  // For two shapes the arrays hold three rows and columns, two kinds, four triggers and two z
  // values per shape.
  I rows[] = {1, 2, 3, 10, 4, 5}, cols[] = {3, -2, 0, 4, 10, 2}, kinds[] = {13, 1, 14, 2};
  real triggers[8] = {1, 2, 3, 4, 5, 6, 7, 8}, z[4] = {10, -1, 12, real(0.5)};
  gpuAddVarZ(&zero, rows, cols, kinds, triggers, z, &err);
  EXPECT_EQ(lines().back(), "ERROR: nVarZ must be > 0");
  // The refused call with a count of 0 does not use up the one set of shapes a model accepts, so
  // this one succeeds and the repeat further down is refused.
  gpuAddVarZ(&n, rows, cols, kinds, triggers, z, &err);
  ASSERT_EQ(err, 0);
  const auto& dc = state().dc[0];
  // Not every entry drops by one: rows 3 and 10 become 2 and 9 while rows 1 and 2 stay, and column
  // -2 is untouched. A blanket shift of the arrays would fail here.
  EXPECT_EQ(std::vector<I>(dc.varZ_m, dc.varZ_m + 6), (std::vector<I>{1, 2, 2, 9, 3, 4}));
  EXPECT_EQ(std::vector<I>(dc.varZ_n, dc.varZ_n + 6), (std::vector<I>{2, -2, 0, 3, 9, 2}));
  EXPECT_EQ(std::vector<real>(dc.varZ_t, dc.varZ_t + 4), std::vector<real>(4, real(-1)));
  EXPECT_EQ(dc.varZ_tv[7], real(8));
  EXPECT_EQ(dc.varZ_z[3], real(0.5));
  EXPECT_TRUE(logged("Copying VarZ data to device 0 ..."));
  gpuAddVarZ(&n, rows, cols, kinds, triggers, z, &err);
  EXPECT_EQ(lines().back(), "ERROR: VarZ already specified");
  // A failed allocation releases the model.
  gpuFinalise();
  // A new model is needed because the old one already had its shapes and would refuse the call
  // before allocating.
  ASSERT_EQ(model({}), 0);
  // Armed after the model is built, so that the failure falls on the allocations of gpuAddVarZ and
  // not on those of the model.
  kg::fail_allocation_for_test(3);
  gpuAddVarZ(&n, rows, cols, kinds, triggers, z, &err);
  EXPECT_EQ(err, 1);
  EXPECT_EQ(lines().back(), "ERROR: Memory allocation failure - VarZ");
  // Zero means that the whole model was released, not just what this call had obtained. After such
  // a failure the caller has to build a new model.
  EXPECT_EQ(state().liveAllocations, 0);
  EXPECT_FALSE(state().initialised);
  EXPECT_EQ(state().nDevices, 0);
}
