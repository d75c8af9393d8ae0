#include "network_outputs/jof_tables.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "geometry_control/support_misc.h"
#include "network_outputs/fixed_fields.h"

namespace kivran::network_outputs {

namespace {

constexpr int kBlockColumns = 10;
constexpr int kPageBlocks = 20;
constexpr int kLeadingBlanks = 377;

enum class Format { kIntegral, kVolume, kOther };

}  // namespace

std::int32_t decimals_for_value(real x) {
  if (x >= real(10000)) return 0;
  if (x >= real(1000)) return 1;
  if (x >= real(100)) return 2;
  if (x >= real(10)) return 3;
  if (x >= real(1)) return 4;
  return 5;
}

void write_1d_report_table(int unit, const ReportTable& t, int column_width) {
  if (t.n_items < 1) return;
  const int W = column_width;
  const std::string title = [&] {
    std::string s(t.title.substr(0, std::min<std::size_t>(t.title.size(), 32)));
    s.resize(32, ' ');
    return s;
  }();
  const std::string head8 = title.substr(0, 8);
  const Format format = head8 == "INTEGRAL" ? Format::kIntegral : head8 == "VOLUME F" ? Format::kVolume : Format::kOther;
  int decimals = 3;
  if (format == Format::kVolume) {
    real m = real(0);
    for (std::int32_t i = 1; i <= t.n_records; ++i)
      for (std::int32_t r = 1; r <= t.n_items; ++r)
        m = std::max(
            m, std::fabs(t.values[core::index0(i) * static_cast<std::size_t>(t.leading) + core::index0(r)]));
    decimals = decimals_for_value(m);
  }
  auto value_cell = [&](std::int32_t i, std::int32_t item) {
    const std::size_t k =
        core::index0(i) * static_cast<std::size_t>(t.leading) + core::index0(core::at1(t.result_row, item));
    if (format == Format::kIntegral) return core::edit_f(t.values[k], W, 0);
    std::string cell = core::edit_f(t.values[k], W - 2, decimals);
    const std::size_t s = 2 * k;
    cell += s + 2 <= t.status.size() ? std::string(t.status.substr(s, 2)) : std::string(2, ' ');
    return cell;
  };
  const bool channels = t.channels != nullptr;
  const std::int32_t n_blocks = (t.n_items + kBlockColumns - 1) / kBlockColumns;
  for (std::int32_t page_first = 1; page_first <= n_blocks; page_first += kPageBlocks) {
    const std::int32_t page_last = std::min(page_first + kPageBlocks - 1, n_blocks);
    struct Block {
      std::int32_t first, last, c;
    };
    std::vector<Block> blocks;
    for (std::int32_t b = page_first; b <= page_last; ++b) {
      const std::int32_t first = (b - 1) * kBlockColumns + 1;
      const std::int32_t last = std::min(first + kBlockColumns - 1, t.n_items);
      blocks.push_back({first, last, last - first + 1});
    }
    auto line = [&](auto&& segment) {
      std::string text;
      for (const Block& b : blocks) text += segment(b);
      core::write_unit_line(unit, text);
    };
    auto item_of = [&](std::int32_t col) { return core::at1(t.item_order, col); };
    auto id_of = [&](std::int32_t item) { return std::string_view(core::at1(t.ids, item)); };
    auto separator = [&](const Block& b) {
      return std::string(12, '-') + std::string(static_cast<std::size_t>(b.c * W), '-') + "----+";
    };
    auto heading = [&](std::string_view lead, auto&& field) {
      line([&](const Block& b) {
        std::string s(lead);
        for (std::int32_t col = b.first; col <= b.last; ++col) s += right(field(item_of(col)), W);
        return s + " " + "   |";
      });
    };

    const std::size_t blanks = static_cast<std::size_t>(kLeadingBlanks * (blocks.front().c == kBlockColumns ? 2 : 1));
    core::write_unit_line(unit, std::string(blanks, ' '));
    core::write_unit_line(unit, std::string(blanks, ' '));
    line([&](const Block& b) {
      const int fill = std::max(1, (b.c - 2) * W - 32);
      return " " + title + std::string(6, ' ') + right(id_of(item_of(b.first)), W) + " to " +
             right(id_of(item_of(b.last)), W) + "  " + std::string(static_cast<std::size_t>(fill), ' ') + "   |";
    });
    line(separator);
    heading("      Hour  ", [&](std::int32_t item) { return std::string(id_of(item)); });
    if (channels) {
      const ReportChannels& ch = *t.channels;
      heading(std::string(12, ' '), [&](std::int32_t item) { return core::at1(ch.type_text, item); });
      auto node_id = [&](std::int32_t n) { return n >= 1 ? core::at1(ch.node_ids, n) : std::string(); };
      heading(" U/S Node:  ", [&](std::int32_t item) { return node_id(core::at1(ch.us_node, item)); });
      heading(" D/S Node:  ", [&](std::int32_t item) { return node_id(core::at1(ch.ds_node, item)); });
    }
    line(separator);
    for (std::int32_t i = 1; i <= t.n_records; ++i) {
      line([&](const Block& b) {
        std::string s = " " + geometry_control::seconds_to_hhmmss(core::at1(t.times, i)) + "  ";
        for (std::int32_t col = b.first; col <= b.last; ++col) s += value_cell(i, item_of(col));
        return s + "   |";
      });
    }
    line(separator);
  }
}

}  // namespace kivran::network_outputs
