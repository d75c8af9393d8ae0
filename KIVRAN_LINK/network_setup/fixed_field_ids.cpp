/*
 * Turns the integer IDs of fixed-field input into 1-based positions in the node and channel
 * tables, ties special entries to their channels, and packs IDs into fixed-width text. The lookup
 * ends the run on an ID it can't resolve, while the kind check raises an error and goes on, so one
 * pass reports every mismatch.
 */
#include "network_setup/fixed_field_ids.h"

#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "structure_hydraulics/jolda_abort.h"

namespace kivran::network_setup {

namespace nr = network_reader;

namespace {

constexpr const char* kNotFound = "You can't get here, in NUMDEC";

// The position of the first ID in `ids` that reads as `value`; a non-integer ID on the way
// ends the run.
template <class Item>
std::int32_t position_of(std::int32_t value, std::span<Item> items) {
  // With IDs "10", "20", "30" the value 20 gives 2. The first match wins, and IDs behind it are
  // not looked at. An empty list or no match falls through to the abort.
  for (std::size_t k = 0; k < items.size(); ++k) {
    std::int32_t id = 0;
    if (!core::text_to_int(core::trim(items[k].id), id)) {
      core::post_message(1,
                         "ERROR 1340 - Non-Integer ID specified for channel or node using fixed-field input formats - "
                         "NUMDEC.");
      core::gis_exits();
    }
    if (id == value) return static_cast<std::int32_t>(k) + 1;
  }
  structure_hydraulics::jolda_abort(kNotFound);
}

void kind_error(const nr::Channel1d& ch, const std::string& what, bool& error) {
  core::post_message(1, "ERROR 1021 - Channel " + std::string(core::trim(ch.id)) + " is not " + what, {}, {}, ch.x,
                     ch.y);
  error = true;
}

}  // namespace

// Must run once only: the numbers are replaced in place, so a second call would look up positions
// as if they were IDs. The counts must not exceed the table sizes. Channel ends have no exemption
// for 0, unlike the nodes' channel lists, where entries of 0 or less stay as they are.
void NUMDEC(nr::Network1d& net, std::int32_t n_channels, std::int32_t n_nodes) {
  const std::span<nr::Node1d> nodes(net.nodes.data(), static_cast<std::size_t>(n_nodes));
  const std::span<nr::Channel1d> channels(net.channels.data(), static_cast<std::size_t>(n_channels));
  for (nr::Channel1d& ch : channels) {
    ch.us_node = position_of(ch.us_node, nodes);
    ch.ds_node = position_of(ch.ds_node, nodes);
  }
  for (nr::Node1d& n : nodes)
    for (std::int32_t& c : n.channels)
      if (c > 0) c = position_of(c, channels);  // with no channels at all this aborts at once
}

// A list holds channel numbers by entry, 0 meaning none. For weirs {0, 7}, channel 7 gets entry 2
// if its label fits. A channel listed twice keeps the later entry, across lists too. Padding to
// two characters lets "W" match while "WX" fails.
void check_channel_kind(const nr::Network1d& net, const SpecialEntryChannels& e, std::span<std::int32_t> entry_of,
                        bool& error) {
  auto each = [&](std::span<const std::int32_t> list, auto&& matches, const auto& what) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::int32_t c = list[i];
      if (c == 0) continue;
      const nr::Channel1d& ch = core::at1(net.channels, c);
      const std::string label = core::pad(ch.type_label, 2);
      if (matches(ch, label))
        core::at1(entry_of, c) = static_cast<std::int32_t>(i) + 1;
      else
        kind_error(ch, what(label), error);
    }
  };
  auto letter = [](std::string_view kind) {
    return [kind](const std::string& label) { return std::string(kind) + " (" + label.substr(0, 1) + ")"; };
  };
  each(e.bridges, [](const nr::Channel1d&, const std::string& l) { return l == "B "; }, letter("a bridge"));
  each(e.weirs, [](const nr::Channel1d&, const std::string& l) { return l == "W "; }, letter("a weir"));
  each(e.variable_geometry, [](const nr::Channel1d& ch, const std::string&) { return ch.variable_geometry; },
       [](const std::string&) { return std::string("variable geometry."); });
  each(e.culverts, [](const nr::Channel1d&, const std::string& l) { return l == "R " || l == "C " || l == "I "; },
       letter("a culvert"));
}

// Each ID is trimmed, then cut or padded to the width: with width 4, IDs "A1", "B22222" and list
// {2, 1} give "B222A1  ". The shorter of n_items and the list ends the loop.
std::string pack_ids(std::int32_t n_items, std::span<const std::string> ids, std::span<const std::int32_t> list,
                     int width) {
  if (width <= 0) return {};
  std::string out;
  for (std::int32_t k = 0; k < n_items && static_cast<std::size_t>(k) < list.size(); ++k) {
    const std::string id(core::trim(core::at1(ids, list[static_cast<std::size_t>(k)])));
    out += core::pad(id.substr(0, static_cast<std::size_t>(width)), static_cast<std::size_t>(width));
  }
  return out;
}

}  // namespace kivran::network_setup
