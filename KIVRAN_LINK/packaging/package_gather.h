#pragma once
// The walks of a model package run that gather before anything is copied for a command:
// the values every variable can take, the event names every event wildcard can take and the
// text the model adds to its cache names; and the expansion of a written file name into
// every existing file it can stand for.

#include <string>
#include <string_view>
#include <vector>

#include "packaging/package_state.h"

namespace kivran::packaging {

// The text with each occurrence of a token (ignoring case) replaced by the token's value, in
// one pass from left to right: where several tokens start at one place the first listed wins,
// and a value is never searched again, so a value holding a token cannot loop.
std::string replace_tokens(std::string_view text, const std::vector<std::string>& tokens,
                           const std::vector<std::string>& values);

// Product of counts, each count below 1 left out; held at the largest 8-byte value.
std::int64_t combination_count(const std::vector<std::int64_t>& counts);

// Every existing file the path stands for over the package variables it names; the path
// itself when it names none.
std::vector<std::string> pm_expand_filename(const std::string& path);

// Fills the package variables (core::named_definitions) from the settings' slots and every
// "Set Variable" line of the model, packaging the control files it reads.
void pm_get_variables(ControlWalk& walk, std::string_view xf_tag);
// Fills package_state().event_sources and event_combinations, packaging the control files it reads.
void pm_get_event_sources(ControlWalk& walk, std::string_view xf_tag);
// The value of the model's last "XF Files Include in Filename" line (blank when none).
std::string pm_get_xf_tag(ControlWalk& walk);

}  // namespace kivran::packaging
