/*
 * Writes structure groups as quoted CSV, turning channel numbers into IDs. Each record joins the
 * primary channel with the lists below and above, and both lists go through the same lookup, which
 * ends the run on a channel that the ID table does not have.
 */
#include "cell_selection/structure_groups.h"

#include <algorithm>
#include <cstdlib>

#include "cell_selection/fixed_format.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/terminator.h"
#include "core/units.h"
#include "gis/gis_exits.h"

namespace kivran::cell_selection {

namespace {

// The sign is ignored, so 3 and -3 give the same ID; marking the direction is left to the caller.
std::string channel_id(const std::vector<std::string>& ids, int channel) {
  const int c = std::abs(channel);
  if (c < 1 || c > static_cast<int>(ids.size())) {
    // A group naming a channel the network does not have: stop rather than read past the table.
    core::post_message(1, "ERROR 2486 - Structure group refers to channel " + std::to_string(c) +
                              ", which does not exist.");
    gis::gisExits();
  }
  return std::string(core::trim(core::at1(ids, c)));
}

// With IDs A, B, C and the list {1, -3} this returns "A|C(reversed)". Clamping n keeps the loop
// within the fixed array.
std::string channel_list(const std::vector<std::string>& ids, const std::array<int, kMaxGroupChannels>& list,
                         int n) {
  std::string text;
  for (int k = 0; k < std::clamp(n, 0, kMaxGroupChannels); ++k) {
    if (k > 0) text += '|';
    text += channel_id(ids, list[static_cast<std::size_t>(k)]);
    if (list[static_cast<std::size_t>(k)] < 0) text += "(reversed)";
  }
  return text;
}

}  // namespace

void write_channel_links_csv(int unit, const std::vector<StructureGroup>& groups, bool all_groups,
                             const std::vector<std::string>& channel_ids) {
  core::UnitFile* f = core::unit_file(unit);
  if (f == nullptr) return;
  f->write_line(R"("Name","Primary Channel","Below","Channels Below","Above","Channels Above")");
  for (const StructureGroup& g : groups) {
    // The two counts are added, so a group with one channel on each side is kept and one with a
    // single channel in total is dropped.
    if (!all_groups && g.n_below + g.n_above <= 1) continue;
    // The 2D marker has to be tested first: it is -1, and the lookup would take it for channel 1.
    const std::string primary = g.primary == kGroupPrimaryIs2D ? "2D" : channel_id(channel_ids, g.primary);
    const std::string line = quoted(std::string(core::trim(g.name))) + "," + quoted(primary) + "," +
                             quoted(std::to_string(g.n_below)) + "," +
                             quoted(channel_list(channel_ids, g.below, g.n_below)) + "," +
                             quoted(std::to_string(g.n_above)) + "," +
                             quoted(channel_list(channel_ids, g.above, g.n_above));
    f->write_line(line);
  }
}

}  // namespace kivran::cell_selection
