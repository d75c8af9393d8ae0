// The command chain: every rule's own example reaches that rule through the whole chain,
// and the order decides between keywords that contain one another.

#include <gtest/gtest.h>

#include "commands/command_chain.h"

namespace kivran::commands {
namespace {

// Checks the order of the command chain through find_rule, without running any handler. The first
// test sends each rule's own example through the whole chain and expects that same rule back, so a
// rule placed behind a broader one shows up. The parameterised test then pins down single commands
// whose text fits several keywords, or none.
TEST(CommandChain, EveryRuleTakesItsOwnExample) {
  const auto& chain = command_chain();
  ASSERT_FALSE(chain.empty());
  for (std::size_t i = 0; i < chain.size(); ++i) {
    const CommandRule& rule = chain[i];
    ASSERT_FALSE(rule.example.empty()) << "rule " << i << " (" << rule.keyword << ") has no example";
    ASSERT_NE(rule.handler, nullptr) << rule.keyword;
    const CommandRule* taken = find_rule(rule.example);
    ASSERT_NE(taken, nullptr) << rule.example;
    // The distance from the start of the chain is the index of the rule that was taken, so an
    // earlier rule that catches the example is reported by its keyword.
    EXPECT_EQ(taken - chain.data(), static_cast<std::ptrdiff_t>(i))
        << "\"" << rule.example << "\" meant for " << rule.keyword << " is taken by " << taken->keyword;
  }
}

struct Taken {
  const char* command;
  const char* keyword;  // the keyword of the rule that must take it; blank: none
};

class ChainOrder : public ::testing::TestWithParam<Taken> {};

TEST_P(ChainOrder, FirstMatchWins) {
  const CommandRule* rule = find_rule(GetParam().command);
  // A blank keyword marks a command that no rule may take.
  if (std::string_view(GetParam().keyword).empty()) {
    EXPECT_EQ(rule, nullptr);
    return;
  }
  ASSERT_NE(rule, nullptr);
  EXPECT_EQ(rule->keyword, GetParam().keyword);
}

// "End After Maximums Start Time" contains START TIME but belongs to the longer command. "1D"
// counts only at the start of a command, and "Sub Domain" needs its Read GIS or MI words.
// "Simulation Pause Start Time" is not exactly the timed-pause command, so it falls to PAUSE.
INSTANTIATE_TEST_SUITE_P(
    Keywords, ChainOrder,
    ::testing::Values(
        Taken{"start time series output", "START TIME SERIES OUTPUT"},
        Taken{"Start Time", "START TIME"},
        Taken{"End After Maximums Start Time", "END AFTER MAXIMUM"},
        Taken{"Timestep Maximum Increase", "TIMESTEP MAXIMUM INCREASE"},
        Taken{"Timestep Maximum", "TIMESTEP MAXIMUM"},
        Taken{"Timestep During Warmup", "TIMESTEP DURING WARMUP"},
        Taken{"Read GIS Sub Domain", "SUB DOMAIN"},
        Taken{"READ MI SUB DOMAIN", "SUB DOMAIN"},
        Taken{"Sub Domain", ""},
        Taken{"1D Output Interval", "1D"},
        Taken{"Output 1D Interval", ""},
        Taken{"Units", "UNITS"},
        Taken{"Output Units", "UNITS"},
        Taken{"Simulation Pause Start Time", "PAUSE"},
        Taken{"Simulation Pause Start", "SIMULATION PAUSE START"},
        Taken{"Else If Scenario", "ELSE"},
        Taken{"XF File Boundaries", "XF FILE BOUNDAR"},
        Taken{"XF Files Boundaries", "XF FILES BOUNDAR"},
        Taken{"XF Files Include In Filename", "XF FILE"},
        Taken{"Write MI Check Files", "WRITE MI CHECK FILE"},
        Taken{"Bogus Command", ""}));

}  // namespace
}  // namespace kivran::commands
