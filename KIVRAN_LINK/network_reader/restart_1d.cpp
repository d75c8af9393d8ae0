/*
 * Loads the starting heads of the nodes and flows of the channels from a 1D restart file into the
 * network tables. read_1d_restart picks one of three layouts, by the version setting and then by
 * the header line, and RestartFile serves the lines in order to the shared list and pair readers.
 * Nothing is searched for: elements are matched by position, so the network must be complete and
 * in the file's order. Every failure goes through fail, which posts a message and ends the run.
 */
#include "network_reader/restart_1d.h"

#include <string>
#include <vector>

#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "network_reader/network_tables.h"

namespace kivran::network_reader {

namespace {

constexpr std::string_view kReadError =
    "ERROR 1266 - Error or end of file whilst reading .jrf file.  1D network has most likely changed.";

// It does not return, so the readers below need no error result and can use their values straight
// after the check.
[[noreturn]] void fail(std::string_view line1, std::string_view line2 = {}, std::string_view line3 = {}) {
  core::post_message(1, line1, line2, line3);
  core::gis_exits();
}

// The file's lines, read as text records or as free-form lists: a list may run over many
// lines, and each read starts on a new line.
class RestartFile {
 public:
  // Takes the whole file into memory, which is what makes stepping back a line possible. If the
  // unit has no file, the list stays empty and the first read fails with the usual message.
  explicit RestartFile(int unit) {
    core::UnitFile* f = core::unit_file(unit);
    std::string line;
    while (f != nullptr && f->read_line(line)) lines_.push_back(line);
  }
  std::string text_line() {
    if (next_ >= lines_.size()) fail(kReadError);
    return lines_[next_++];
  }
  // Valid only after a line has been read, as the position is not tested against 0.
  void back_one_line() { --next_; }
  // `n` items from the next line on; the rest of the last line read is passed over.
  std::vector<std::string> list(std::size_t n) {
    std::vector<std::string> items;
    // At least one line is taken, even for n = 0. Asking for 6 items from lines of 4 reads two
    // lines, keeps 4 and 2, and drops the last two.
    do {
      if (next_ >= lines_.size()) fail(kReadError);
      for (std::string& item : core::quoted_list_items(lines_[next_++])) {
        if (items.size() == n) break;
        items.push_back(std::move(item));
      }
    } while (items.size() < n);
    return items;
  }

 private:
  std::vector<std::string> lines_;
  std::size_t next_ = 0;
};

double real_item(const std::string& text) {
  double v = 0;
  if (!core::parse_real(core::trim(text), v)) fail(kReadError);
  return v;
}

std::int64_t integer_item(const std::string& text) {
  std::int64_t v = 0;
  if (!core::parse_int(core::trim(text), v)) fail(kReadError);
  return v;
}

// Reads the count behind a label of the given length: "Nodes 12" with from = 5 leaves " 12" and
// gives 12. A line with nothing after the label fails.
std::int64_t count_after(const std::string& line, std::size_t from) {
  if (line.size() <= from) fail(kReadError);
  const std::vector<std::string> items = core::quoted_list_items(line.substr(from));
  if (items.empty()) fail(kReadError);
  return integer_item(items[0]);
}

void both(std::string_view text) { core::write_console_and_log(one_d_settings().log_unit, text); }

// Pairs of ID and value by position. A pair whose ID is not the element's at that place
// belongs to another network: loading it would put its values on the wrong elements.
template <class Table>
void read_pairs(RestartFile& file, Table& table, std::int32_t count, bool compare_ids, std::string_view kind,
                auto&& store) {
  // Element k has its ID at item 2(k - 1) and its value right after it, so the third element uses
  // items 4 and 5.
  const std::vector<std::string> items = file.list(2 * static_cast<std::size_t>(count));
  for (std::int32_t k = 1; k <= count; ++k) {
    const std::string& id = items[2 * core::index0(k)];
    const double value = real_item(items[2 * core::index0(k) + 1]);
    if (compare_ids && !core::str_equal_nocase(id, core::at1(table, k).id))
      fail(kReadError, std::string(kind) + " " + std::to_string(k) + " of the 1D network is \"" +
                           std::string(core::trim(core::at1(table, k).id)) + "\", of the restart file \"" +
                           std::string(core::trim(id)) + "\"");
    store(core::at1(table, k), value);
  }
}

void set_head(Node1d& n, double v) { n.head = v; }
void set_flow(Channel1d& c, double v) { c.flow = v; }

}  // namespace

// Overwrites head and flow in the network tables as the pairs are read, so it has to run after the
// network is built.
void read_1d_restart() {
  OneDSettings& s = one_d_settings();
  Network1d& net = network_1d();
  const std::string name(core::trim(s.restart_1d_file));
  int unit = 0;
  core::open_unit(unit, "I ", name, 0);
  RestartFile file(unit);
  const std::int32_t nodes = net.total_node_count, channels = net.channel_count;
  const auto report_time = [&](double t) { both("    Restart Time =" + core::format_shortest(t)); };

  if (s.restart_file_version == 2) {
    both("Reading 1D Restart File (Version 2) " + name);
    // Version 2 has a line ahead of the time that is read only to get past it.
    file.text_line();
    report_time(real_item(file.list(1)[0]));
    const std::string nodes_line = file.text_line();
    if (!core::iequals(std::string_view(nodes_line).substr(0, std::min<std::size_t>(5, nodes_line.size())), "Nodes"))
      fail("ERROR 1404 - Could not find Nodes line in restart file.");
    const std::int64_t file_nodes = count_after(nodes_line, 5);
    // The counts must agree before the pairs are read: read_pairs takes the network's count and
    // would otherwise stop short or run into the next section.
    if (file_nodes != nodes)
      fail("ERROR 1403 - Number of 1D nodes is different to number in restart file.",
           "1D Network Nodes: " + std::to_string(nodes), "Restart File Nodes: " + std::to_string(file_nodes));
    read_pairs(file, net.nodes, nodes, true, "Node", set_head);
    const std::string channels_line = file.text_line();
    if (!core::iequals(std::string_view(channels_line).substr(0, std::min<std::size_t>(8, channels_line.size())),
                       "Channels"))
      fail("ERROR 1406 - Could not find Channels line in restart file.");
    const std::int64_t file_channels = count_after(channels_line, 8);
    if (file_channels != channels)
      fail("ERROR 1405 - Number of 1D channels is different to number in restart file.",
           "1D Network Channels: " + std::to_string(channels),
           "Restart File Channels: " + std::to_string(file_channels));
    // Without channels there need be no line left, and list() would fail looking for one; hence
    // the test.
    if (channels >= 1) read_pairs(file, net.channels, channels, true, "Channel", set_flow);
  } else {
    both("Reading 1D Restart File " + name);
    report_time(real_item(file.list(1)[0]));
    // This line decides the layout: if it contains "Head" it is a header and used up, otherwise it
    // is already data and is handed back.
    const std::string header = file.text_line();
    if (core::str_contains_nocase(header, "Head")) {
      both("...Alphanumeric ID format detected");
      read_pairs(file, net.nodes, nodes, true, "Node", set_head);
      if (channels >= 1) {
        file.text_line();
        read_pairs(file, net.channels, channels, true, "Channel", set_flow);
      }
    } else {
      // Numbered in network order: the file's numbers are positions, not IDs.
      file.back_one_line();
      both("...Integer ID format detected - pre 2002-06-AD");
      const auto numbered = [&](auto& table, std::int32_t count, auto&& store) {
        const std::vector<std::string> items = file.list(2 * static_cast<std::size_t>(std::max(count, 0)));
        for (std::int32_t k = 1; k <= count; ++k) {
          // The number must parse as an integer, but its value is dropped: the position in the
          // list decides the element.
          integer_item(items[2 * core::index0(k)]);
          store(core::at1(table, k), real_item(items[2 * core::index0(k) + 1]));
        }
      };
      // Channels come before nodes in this layout, the reverse of the other two, so these calls
      // cannot be swapped.
      numbered(net.channels, channels, set_flow);
      numbered(net.nodes, nodes, set_head);
    }
  }
  core::close_unit(unit);
}

}  // namespace kivran::network_reader
