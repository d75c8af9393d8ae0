// Where a run on Linux keeps the user's log of every simulation: under XDG_DATA_HOME, or
// ~/.local/share without it, in a folder named after the user. Only when the environment
// names neither a data folder nor a user does the run warn that it cannot keep that log.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "model_run.h"

namespace kivran::testing {
namespace {

struct Environment {
  const char* name;
  const char* variables;  // what the run is given; "{dir}" stands for the scratch folder
  const char* log;        // the user's log under the scratch folder, "" for none
  bool warns;
};

void PrintTo(const Environment& e, std::ostream* os) { *os << e.name; }

class SimulationsLog : public ::testing::TestWithParam<Environment> {};

TEST_P(SimulationsLog, GoesToTheUsersDataFolder) {
  const Environment& e = GetParam();
  const fs::path dir = scratch_dir();
  std::string variables = e.variables;
  for (std::size_t at; (at = variables.find("{dir}")) != std::string::npos;) variables.replace(at, 5, dir.string());
  const fs::path model = dir / "floodplain";
  fs::copy(data_dir() / "floodplain", model, fs::copy_options::recursive);
  const ModelRun r = run_model_in(model, "floodplain.kcf", "-b -t", variables);
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(r.console.find("WARNING 0621 - Unable to get program data location") != std::string::npos, e.warns)
      << r.console;
  EXPECT_EQ(r.console.find("WARNING 0621 - Unable to get username") != std::string::npos, e.warns) << r.console;
  if (*e.log == '\0') return;
  const fs::path log = dir / e.log / "_ All KIVRAN Simulations.log";
  ASSERT_TRUE(fs::exists(log)) << log << "\n" << r.console;
  EXPECT_NE(read_text(log).find("Started: floodplain"), std::string::npos) << read_text(log);
}

INSTANTIATE_TEST_SUITE_P(
    Linux, SimulationsLog,
    ::testing::Values(
        Environment{"DataHome", "env -u PROGRAMDATA -u USERNAME XDG_DATA_HOME='{dir}/data' USER=modeller",
                    "data/KIVRAN/log/modeller", false},
        Environment{"Home", "env -u PROGRAMDATA -u USERNAME -u XDG_DATA_HOME HOME='{dir}/home' USER=modeller",
                    "home/.local/share/KIVRAN/log/modeller", false},
        Environment{"Neither", "env -u PROGRAMDATA -u USERNAME -u XDG_DATA_HOME -u HOME -u USER", "", true}),
    [](const ::testing::TestParamInfo<Environment>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace kivran::testing
