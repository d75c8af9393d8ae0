// Commands near the end of the chain whose settings another pass reads: the first pass
// reads the command-line processing level, the interpreter's start-up reads the FEWS input
// file, and the route cut-off is read with the 1D network.

#include "commands/command_chain.h"

namespace kivran::commands {

namespace {

constexpr CommandRule kElsewhereRules[] = {
    {"COMMAND LINE PROCESSING", MatchKind::contains, {}, {}, processed_elsewhere, "Command Line Processing"},
    {"FEWS INPUT FILE", MatchKind::contains, {}, {}, processed_elsewhere, "FEWS Input File"},
    {"SET ROUTE CUT OFF", MatchKind::contains, {}, {}, processed_elsewhere, "Set Route Cut Off"},
};

}  // namespace

std::span<const CommandRule> elsewhere_rules() { return kElsewhereRules; }

}  // namespace kivran::commands
