// A deck whose form loss follows the water's depth, on the grid solver through the program:
// the flat channel of velix_form_loss carries 6 m3/s under a deck whose railing (0.9 m to
// 1.1 m above the 10.0 m bed, open, its form loss 100 when drowned) the water reaches. Once
// steady, the level falls across the deck by the head loss of its faces, F V^2 / 2g, with F
// charged for the railing's wetted share at the depth over the face on the side the flow
// goes to: F = 100 (Hdown - 10.9) / 0.2. Upstream the railing is drowned, so a loss taken
// at the depth the flow comes from would have charged the whole 100.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

class VariableFormLoss : public ::testing::TestWithParam<const char*> {};

TEST_P(VariableFormLoss, TheLevelFallsAcrossTheDeckByItsLossAtTheDepthDownstream) {
  const std::string name = GetParam();
  const ModelRun r = run_model("velix_form_loss", name + ".kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  const std::vector<std::vector<double>> po = po_rows(r.lines(name + "_PO.csv"));
  ASSERT_EQ(po.size(), 31u);
  const std::vector<double>& last = po.back();
  ASSERT_EQ(last.size(), 4u);
  // Steady: the last two records agree.
  for (std::size_t c = 1; c < 4; ++c) EXPECT_NEAR(po[po.size() - 2][c], last[c], 2e-4) << "column " << c;
  const double up = last[1], down = last[2], speed = last[3];
  ASSERT_GT(down, 10.9);  // the railing is wet downstream
  ASSERT_LT(down, 11.1);  // but not drowned there
  ASSERT_GT(up, 11.1);    // and drowned upstream
  // The speed under the deck is the inflow over the channel's section upstream.
  EXPECT_NEAR(speed, 6.0 / (20.0 * (up - 10.0)), 0.002);
  const double head = speed * speed / (2 * 9.81);
  const double loss = 100.0 * (down - 10.9) / 0.2;
  EXPECT_NEAR(up - down, loss * head, 0.02 * loss * head);
  EXPECT_LT(up - down, 0.7 * 100.0 * head);
}

// Along x the deck lies over u faces; along y (model_y.kcf) over v faces.
INSTANTIATE_TEST_SUITE_P(BothFaces, VariableFormLoss, ::testing::Values("model", "model_y"));

}  // namespace
}  // namespace kivran::testing
