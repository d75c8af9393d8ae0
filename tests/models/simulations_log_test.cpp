// Where a run on Linux keeps the user's log of every simulation: under XDG_DATA_HOME, or
// ~/.local/share without it, in a folder named after the user (USER, else the account the
// run is under). Only when the environment names no data folder does the run warn, and the
// warning is in the run's log and messages layer like every other.

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include "model_run.h"

namespace kivran::testing {
namespace {

struct Environment {
  const char* name;
  const char* variables;  // what the run is given; "{dir}" stands for the scratch folder
  const char* log;        // the user's log under the scratch folder ("{user}": the account), "" for none
  bool warns;             // that no data folder is known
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
  EXPECT_EQ(r.console.find("WARNING 0621 - Unable to get username"), std::string::npos) << r.console;
  const std::string warning = "WARNING 0621 - Unable to get program data location, from environment variable.";
  EXPECT_EQ(r.text("floodplain.klf").find(warning) != std::string::npos, e.warns) << r.text("floodplain.klf");
  EXPECT_EQ(r.text("floodplain_messages.mif").find(warning) != std::string::npos ||
                r.text("floodplain_messages.mid").find(warning) != std::string::npos,
            e.warns);
  if (*e.log == '\0') return;
  std::string where = e.log;
  if (const std::size_t at = where.find("{user}"); at != std::string::npos)
    where.replace(at, 6, ::getpwuid(::geteuid())->pw_name);
  const fs::path log = dir / where / "_ All KIVRAN Simulations.log";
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
        Environment{"AccountUser", "env -u PROGRAMDATA -u USERNAME -u USER XDG_DATA_HOME='{dir}/data'",
                    "data/KIVRAN/log/{user}", false},
        Environment{"Neither", "env -u PROGRAMDATA -u USERNAME -u XDG_DATA_HOME -u HOME -u USER", "", true}),
    [](const ::testing::TestParamInfo<Environment>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace kivran::testing
