// The one handler of the .kbc layer commands under the grid's and the mesh's rules: the global
// rainfall line's name as each scheme keeps it, and a stream layer in the counting pass.

#include "boundaries_2d/bc_layer_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boundary_database/bc_layer_walk.h"

namespace kivran::testing {
namespace {

namespace b2 = kivran::boundaries_2d;
namespace bd = kivran::boundary_database;

// A store that records what the handler hands it and opens nothing.
class RecordingStore final : public b2::BcCommandStore {
 public:
  // Recorded calls go in as text in the order they arrive, so one comparison of the vector checks
  // their content, their order and that no other recorded call came.
  std::vector<std::string> seen;
  void command_started(const bd::BcLayerCommand& c) override { seen.push_back("started " + c.value); }
  b2::BcObjectStage& bc_objects(const bd::BcLayerCommand&) override {
    // Neither test has a command that needs an object stage, so a handler that asks for one ends
    // its test with an exception.
    throw std::logic_error("no 2d_bc layer");
  }
  bool connection_pass_inputs(b2::ConnectionPassCall&) override { return false; }
  bd::BcReaderContext& connection_links() override { return links_; }
  std::vector<double>& connection_values() override { return values_; }
  bool unused_connection_is_error() const override { return true; }
  void stream_layer_counted() override { seen.emplace_back("stream counted"); }
  void global_rainfall_object(const std::string& name) override { seen.push_back("rain " + name); }

 private:
  bd::BcReaderContext links_;
  std::vector<double> values_;
};

// Selects no cell for a shape or a point, which is enough here because neither test places an
// object.
struct FakePicker final : bd::BcCellPicker {
  int pick(const bd::BcShape&, const std::function<bool(const bd::BcCell&, int)>&) override { return 0; }
  bool point_cell(double, double, bd::BcCell&) override { return false; }
  bool vertex_cell(double, double, bd::BcCell&) override { return false; }
};

TEST(BcLayerCommands, EachSchemeKeepsItsOwnLengthOfTheGlobalRainfallName) {
  // Longer than both limits, so the cut to 100 and the cut to 32 each show.
  const std::string name(120, 'n');
  struct Case {
    const char* scheme;
    const b2::BcCommandRules* rules;
    std::size_t kept;
  };
  for (const Case& k :
       {Case{"grid", &b2::kGridCommandRules, 100}, Case{"mesh", &b2::kMeshCommandRules, 32}}) {
    RecordingStore store;
    FakePicker picker;
    bool file_error = false, command_error = false;
    b2::BcLayerCommands commands(*k.rules, {}, picker, store, file_error, command_error);
    // The blanks have to go before the name is cut: cutting first would leave the grid 97 letters
    // and the mesh 29, as the three leading blanks would use up part of the length.
    commands.global_rainfall("   " + name + "  ");
    ASSERT_EQ(store.seen.size(), 1u) << k.scheme;
    EXPECT_EQ(store.seen[0], "rain " + name.substr(0, k.kept)) << k.scheme;
  }
}

TEST(BcLayerCommands, TheMeshsCountingPassNotesAStreamLayerWithoutOpeningIt) {
  bd::BcLayerCommand c;
  c.kind = bd::BcLayerKind::kStream;
  c.value = "no_such_stream_layer.mif";
  RecordingStore store;
  FakePicker picker;
  bool file_error = false, command_error = false;
  b2::BcLayerCommands commands(b2::kMeshCommandRules, {.folder = {}, .log_unit = 0, .sizing = true}, picker,
                               store, file_error, command_error);
  // With sizing set the layer is only noted. The comparison covers the whole vector, so a
  // "started" entry from this call would fail the test too.
  commands.layers(c);
  EXPECT_EQ(store.seen, std::vector<std::string>{"stream counted"});
  EXPECT_FALSE(file_error || command_error);
}

}  // namespace
}  // namespace kivran::testing
