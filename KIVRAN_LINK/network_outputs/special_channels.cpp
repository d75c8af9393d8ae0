/*
 * Checks or reads the special channels (bridges, weirs, culverts, variable geometry) and completes
 * their tables. A call either writes a listing and returns or runs one Pass, which counts the
 * channels of each kind, reads the records of a temporary file for older option levels, fills in
 * missing bridge tables and compares the entries with the channels. Entries and channels are
 * numbered from 1, so 0 can mean that none was found. The pass sees copies of the channels:
 * special_channel_views makes them and take_adjust_flags brings one flag back. Mismatched counts
 * raise the call's error flag, while an unreadable record ends the run.
 */
#include "network_outputs/special_channels.h"

#include <algorithm>
#include <cmath>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "network_outputs/channel_rows.h"
#include "network_reader/jolda_options.h"
#include "structure_hydraulics/level_tables.h"

namespace kivran::network_outputs {

namespace {

constexpr std::string_view kContext = "Special Channels";
// The comparisons are strict, so a form loss of exactly 0.0001 still counts as none given.
constexpr double kFormLossThreshold = 0.0001;

// Code 1 is a B bridge and 22 a BB bridge; the two get their default tables in different ways, so
// finish_bridges tells them apart again.
bool is_bridge(std::int32_t code) { return code == 1 || code == 22; }
bool is_culvert(std::int32_t code) { return code == 2 || code == 3 || code == 7 || code == 30; }
bool is_weir(std::int32_t code) { return (code >= 8 && code <= 20) || code == 31; }
// Code 11 is left out even when the flag is set. Another weir code with the flag counts both as a
// weir and as variable geometry, and then needs an entry of each kind.
bool is_vg(const SpecialChannel& c) { return c.variable_geometry && c.type_code != 11; }
bool has(std::string_view text, std::string_view word) { return core::str_contains_nocase(text, word); }

// Entry numbers start at 1, and asking for one past the end grows the vector. Growth can move the
// entries, so a reference obtained earlier must not be used after a call with a higher number.
template <class T>
T& entry(std::vector<T>& v, std::int32_t e) {
  if (v.size() < static_cast<std::size_t>(e)) v.resize(static_cast<std::size_t>(e));
  return core::at1(v, e);
}

// Raises the flag and returns, so the caller decides whether to go on; fatal below does not come
// back.
void unlocated(std::string_view text, bool& error) {
  core::post_message(1, text);
  error = true;
}

[[noreturn]] void fatal(std::string_view line1, std::string_view line2 = {}) {
  core::post_message(1, line1, line2);
  core::gis_exits();
}

// A fixed field of `width` columns from column `first` (1-based), blanks ignored; an all-blank
// field is 0. False when what is left is no number.
bool fixed_real(const std::string& line, std::size_t first, std::size_t width, double& value) {
  // Blanks inside the field are dropped too, so "1 2" reads as 12. Columns past the end of the
  // line count as blank, which makes a missing trailing field 0.
  std::string text;
  for (std::size_t k = first - 1; k < first - 1 + width && k < line.size(); ++k)
    if (line[k] != ' ') text += line[k];
  value = 0.0;
  return text.empty() || core::text_to_real8(text, value);
}
bool fixed_int(const std::string& line, std::size_t first, std::size_t width, std::int32_t& value) {
  double v = 0.0;
  // The field is read as a real first, so 3.0 is accepted as 3 while 3.5 is refused.
  if (!fixed_real(line, first, width, v) || v != std::floor(v)) return false;
  value = static_cast<std::int32_t>(v);
  return true;
}

// Derives the interpolation coefficients from levels and losses in the precision of real. They are
// not updated by themselves, so this has to run again after a change to the rows.
void prepare(BridgeEntry& b) {
  const auto n = static_cast<std::size_t>(std::max(b.n_points, 0));
  std::vector<real> x(n), y(n), work(n);
  for (std::size_t k = 0; k < n; ++k) {
    x[k] = static_cast<real>(b.levels[k]);
    y[k] = static_cast<real>(b.losses[k]);
  }
  b.slope.assign(b.levels.size(), real(0));
  b.c1.assign(b.levels.size(), real(0));
  b.c2.assign(b.levels.size(), real(0));
  structure_hydraulics::interp_table(x, y, b.slope, b.c1, b.c2, work, b.n_points, b.spline);
}

// One object serves one pass. It keeps references to the call and its tables, so both must outlive
// it, and call.tables must not be null when it is built.
class Pass {
 public:
  explicit Pass(SpecialChannelCall& call) : c_(call), t_(*call.tables), o_(network_reader::jolda_options()) {}

  void run() {
    const bool original = c_.original;
    core::write_console_and_log(c_.log_unit, c_.counting ? "Counting Special Channels (BG, WR, CV, etc)..."
                                             : original  ? "Reading Special Channels (BG, WR, CV, etc)..."
                                                         : "Checking Special Channels (BG, WR, CV, etc)...");
    // The channels are counted before the records are read, because claim uses these counts as the
    // limit for new entries. Counting mode has no use for them and skips the step.
    if (!c_.counting) original ? classify_original() : classify();
    if (c_.temporary_file && o_.level.pre_2008_08()) read_records();
    if (c_.counting) {
      // A default table has three points, so the limit is never reported as less than that.
      t_.max_bridge_table_points = std::max(t_.max_bridge_table_points, 3);
      return;
    }
    if (original) {
      finish_original();
      return;
    }
    finish_bridges();
    finish_counts();
  }

 private:
  SpecialChannel& channel(std::int32_t i) { return core::at1(c_.channels, i); }
  std::int32_t channel_count() const { return static_cast<std::int32_t>(c_.channels.size()); }
  // Posts a message at the channel's coordinates but leaves the error flag alone, since CHECK
  // messages use it too; callers reporting an ERROR raise the flag themselves.
  void located(std::int32_t ch, int blank, std::string_view l1, std::string_view l2 = {}, std::string_view l3 = {}) {
    core::post_message(blank, l1, l2, l3, channel(ch).x, channel(ch).y);
  }

  void classify() {
    t_.n_bridge_channels = t_.n_weir_channels = t_.n_vg_channels = t_.n_culvert_channels = 0;
    c_.error = false;
    for (SpecialChannel& s : c_.channels) {
      if (is_bridge(s.type_code)) ++t_.n_bridge_channels;
      if (is_culvert(s.type_code)) ++t_.n_culvert_channels;
      if (is_weir(s.type_code)) {
        ++t_.n_weir_channels;
        // H is tested first and wins when the text holds both letters; with neither, the run's
        // option decides.
        s.adjust_flag = has(s.type_text, "H") ? false : has(s.type_text, "E") ? true : o_.structure_energy_level;
      }
      if (is_vg(s)) ++t_.n_vg_channels;
    }
    // For these levels the weir and culvert entries come from the records of the temporary file,
    // so numbering restarts and the first record claims entry 1.
    if (o_.level.pre_2008_08()) t_.n_weir_entries = t_.n_culvert_entries = 0;
  }

  // The older routine counts B bridges (not BB), W weirs and C, R and I culverts only.
  void classify_original() {
    t_.n_bridge_channels = t_.n_weir_channels = t_.n_vg_channels = t_.n_culvert_channels = 0;
    c_.error = false;
    for (const SpecialChannel& s : c_.channels) {
      if (s.type_code == 1) ++t_.n_bridge_channels;
      if (s.type_code == 11) ++t_.n_weir_channels;
      if (s.type_code == 2 || s.type_code == 3 || s.type_code == 7) ++t_.n_culvert_channels;
      if (is_vg(s)) ++t_.n_vg_channels;
    }
    if (o_.level.pre_2008_08()) t_.n_weir_entries = t_.n_culvert_entries = 0;
  }

  // Default tables for the B bridges without one, the count checks (the first mismatch ends
  // the pass) and each table's last row copied past the table limit.
  void finish_original() {
    // Default tables are only tried when entries are short or in excess; with equal counts the
    // bridges are taken as they stand.
    if (t_.n_bridge_entries != t_.n_bridge_channels) {
      for (std::int32_t ch = 1; ch <= channel_count(); ++ch) {
        SpecialChannel& s = channel(ch);
        if (s.type_code != 1 || s.form_loss <= kFormLossThreshold || s.hw_level.empty()) continue;
        // A bridge that already has an entry is skipped, so that it does not get a second one and
        // throw the counts out.
        if (find(t_.bridges, t_.n_bridge_entries, [&](const BridgeEntry& b) { return b.channel == ch; }) > 0) continue;
        BridgeEntry& b = t_.bridge(++t_.n_bridge_entries);
        fill_default(b, s, 0.1);
        b.losses[2] = 1.5625;
        b.inverse_factor = 1.0;
        s.adjust_flag = has(s.type_text, "F") ? false : has(s.type_text, "A") ? true : o_.losses_adjust;
        default_table(b, ch);
      }
    }
    const std::pair<std::int32_t, std::int32_t> counts[] = {{t_.n_bridge_entries, t_.n_bridge_channels},
                                                            {t_.n_weir_entries, t_.n_weir_channels},
                                                            {t_.n_culvert_entries, t_.n_culvert_channels},
                                                            {vg_count_, t_.n_vg_channels}};
    const char* pairs[] = {"bridge channels and BG tables", "weir channels and WR details",
                           "culvert channels and CV details", "variable geometry channels and VG tables"};
    // The order of the pairs decides which mismatch is reported, as the return leaves the later
    // ones unchecked.
    for (std::size_t k = 0; k < 4; ++k)
      if (counts[k].first != counts[k].second) {
        unlocated("ERROR 1025 - Number of " + std::string(pairs[k]) + " not the same.", c_.error);
        return;
      }
    // This index is one row beyond the limit: with a limit of 5 it is index 5, the sixth row, so
    // the vectors may have to grow. The 2013 routine writes to the row at the limit instead.
    const auto past = static_cast<std::size_t>(t_.max_bridge_table_points);
    for (std::int32_t e = 1; e <= t_.n_bridge_entries; ++e) {
      BridgeEntry& b = t_.bridge(e);
      if (b.n_points < 1) continue;
      if (b.levels.size() <= past) {
        b.levels.resize(past + 1, 0.0);
        b.losses.resize(past + 1, 0.0);
      }
      b.levels[past] = core::at1(b.levels, b.n_points);
      b.losses[past] = core::at1(b.losses, b.n_points);
    }
  }

  // A three-point default table: invert, the level `share` of the height below the top, top.
  static void fill_default(BridgeEntry& b, const SpecialChannel& s, double share) {
    const double z1 = s.hw_level.front(), zt = s.hw_level.back();
    b.levels[0] = z1;
    // With an invert of 10, a top of 12 and a share of 0.1 the middle level is 1 + 10.8 = 11.8.
    // The loss is constant up to there; the caller sets the top row's loss, which is left open
    // here.
    b.levels[1] = share * z1 + (1.0 - share) * zt;
    b.levels[2] = zt;
    b.losses[0] = b.losses[1] = s.form_loss;
  }

  // Rows of a table after its record: eight values of ten columns to a line.
  void read_values(core::UnitFile* f, std::int32_t count, std::vector<double>& into) {
    std::string line;
    for (std::int32_t k = 0; k < count; ++k) {
      const std::size_t column = static_cast<std::size_t>(k % 8);
      if (column == 0 && (f == nullptr || !f->read_line(line)))
        fatal("ERROR 1028 - End of file when reading control channel data for " + std::string(kContext));
      double v = 0.0;
      if (!fixed_real(line, column * 10 + 1, 10, v))
        fatal("ERROR 1027 - In control channel data for " + std::string(kContext));
      into[static_cast<std::size_t>(k)] = v;
    }
  }

  void read_records() {
    core::write_console_and_log(c_.log_unit, "...Reading temporary control channel data file");
    core::UnitFile* f = core::unit_file(c_.temporary_unit);
    if (f != nullptr) f->rewind();
    std::string line;
    while (f != nullptr && f->read_line(line)) {
      if (!core::clean_control_record(line)) continue;
      const std::string kind = line.substr(0, std::min<std::size_t>(2, line.size()));
      const std::string upper = core::str_upper(kind);
      if (upper != "BG" && upper != "WR" && upper != "CV" && upper != "VG") continue;
      // A false result only ends the loop; the file is still closed and the final checks still
      // run.
      if (!record(f, line, kind)) break;
    }
    core::write_console_and_log(c_.log_unit, "...Closing temporary control channel data file");
    core::close_unit(c_.temporary_unit);
  }

  // One record; false when the pass ends at once.
  bool record(core::UnitFile* f, const std::string& line, const std::string& kind) {
    std::int32_t number = 0, count = 0;
    std::array<double, 6> r{};
    // The channel number stands in columns 6 to 15, the count in 16 to 23, and six reals of ten
    // columns each start at column 29. After the first bad field the others are not read.
    bool ok = fixed_int(line, 6, 10, number) && fixed_int(line, 16, 8, count);
    for (std::size_t k = 0; k < r.size() && ok; ++k) ok = fixed_real(line, 29 + 10 * k, 10, r[k]);
    // The record names its channel by its place in the channel table: one outside the table
    // is as unreadable as a field that holds no number.
    if (!c_.counting && (number < 1 || number > channel_count())) ok = false;
    spline_ = false;
    // An S in any of columns 3 to 5 asks for a spline. The result is kept in a member because
    // bridge_record applies it later to the entry.
    for (std::size_t k = 2; k < 5 && k < line.size(); ++k)
      if (line[k] == 'S') spline_ = true;
    if (!ok)
      fatal("ERROR 1026 - Reading fixed field data line below for a " + kind + " channel.", core::trim(line));
    // Counting only needs the largest BG count and stops before channel(number), as the number has
    // not been checked against the channel table in this mode.
    if (c_.counting) {
      if (kind == "BG") t_.max_bridge_table_points = std::max(t_.max_bridge_table_points, count);
      return true;
    }
    const std::string id(core::trim(channel(number).id));
    // A factor that is zero, negative or blank becomes 1, so the divisions are defined; 0.8 is
    // stored as 1.25.
    const double factor = r[0] > 0.0 ? r[0] : 1.0;
    if (kind == "BG") return bridge_record(f, line, number, count, factor, id);
    if (kind == "WR") {
      const std::int32_t e = claim(t_.weirs, t_.n_weir_entries, t_.n_weir_channels, number, id, "weir",
                                   "weir channels and WR details",
                                   [&](const WeirEntry& w) { return w.channel == number; });
      if (e < 0) return false;
      WeirEntry& w = t_.weir(e);
      w.channel = number;
      w.c[0] = 1.0 / factor;
      return true;
    }
    if (kind == "CV") {
      const std::int32_t e = claim(t_.culverts, t_.n_culvert_entries, t_.n_culvert_channels, number, id, "culvert",
                                   "culvert channels and CV details",
                                   [&](const CulvertEntry& v) { return v.channel == number; });
      if (e < 0) return false;
      CulvertEntry& v = t_.culvert(e);
      v.channel = number;
      // Contractions end up above 0 and at most 1: 0.6 stays, 1.2 is cut to 1, and 0 or less also
      // becomes 1.
      auto contraction = [](double x) {
        const double m = std::min(x, 1.0);
        return m > 0.0 ? m : 1.0;
      };
      v.c[0] = contraction(r[0]);
      v.c[1] = contraction(r[1]);
      v.c[2] = std::clamp(r[2], 0.0, 1.0);
      v.c[3] = std::clamp(r[3], 0.0, 1.0);
      v.n_barrels = std::max(count, 1);
      return true;
    }
    if (kind == "VG") {
      // Variable geometry entries are matched by channel ID, ignoring case, whereas weirs and
      // culverts are matched by channel number.
      const std::int32_t e = claim(t_.vgs, vg_count_, t_.n_vg_channels, number, id, "VG",
                                   "variable geometry channels and VG tables",
                                   [&](const VgEntry& v) { return same_id(v.channel, id); });
      if (e < 0) return false;
      VgEntry& v = t_.vg(e);
      v.channel = index_of(id);
      std::vector<double> values(8);
      read_values(f, 8, values);
      std::copy(values.begin(), values.end(), v.v.begin());
      return true;
    }
    unlocated("ERROR 1022 - Unrecognised special channel type: " + kind, c_.error);
    return true;
  }

  bool bridge_record(core::UnitFile* f, const std::string&, std::int32_t number, std::int32_t count, double factor,
                     const std::string& id) {
    // Entries have room for no more rows than the limit, so this test has to come before the
    // values are read.
    if (count > t_.max_bridge_table_points) {
      unlocated("ERROR 1023 - Number of points," + core::edit_i(count, 4) + ", too large for bridge table (Limit:" +
                    core::edit_i(t_.max_bridge_table_points, 4) + "). Channel: " + id,
                c_.error);
      return true;
    }
    const std::int32_t e = claim(t_.bridges, t_.n_bridge_entries, t_.n_bridge_channels, number, id, "bridge",
                                 "bridge channels and BG tables",
                                 [&](const BridgeEntry& b) { return same_id(b.channel, id); });
    if (e < 0) return false;
    if (t_.bridge(e).channel == 0 || !same_id(t_.bridge(e).channel, id)) t_.bridge(e).channel = index_of(id);
    BridgeEntry& b = t_.bridge(e);
    b.spline = spline_;
    b.n_points = count;
    b.inverse_factor = 1.0 / factor;
    read_values(f, count, b.levels);
    read_values(f, count, b.losses);
    // Levels must rise strictly, so an equal pair is refused as well. The table is then left
    // without its form loss and coefficients, but the error flag is up and reading goes on.
    for (std::int32_t i = 2; i <= count; ++i) {
      const double before = b.levels[static_cast<std::size_t>(i - 2)], at = core::at1(b.levels, i);
      if (at > before) continue;
      located(number, 1,
              "ERROR 1024 - In bridge channel " + id + ".  Elevation: " + core::edit_f(before, 10, 3) +
                  " is >= previous elevation " + core::edit_f(at, 10, 3));
      c_.error = true;
      return true;
    }
    // The form loss goes on top of each table loss before prepare, so that the coefficients
    // include it.
    for (std::int32_t i = 0; i < count; ++i) b.losses[static_cast<std::size_t>(i)] += channel(number).form_loss;
    prepare(b);
    return true;
  }

  // The entry a record fills: the one its channel already has (CHECK 1029, its values are
  // replaced) or the next one; -1 when there are more records than channels of the kind.
  template <class T, class Match>
  std::int32_t claim(std::vector<T>& v, std::int32_t& n, std::int32_t limit, std::int32_t number,
                     const std::string& id, std::string_view kind, std::string_view pair, Match match) {
    std::int32_t e = find(v, n, match);
    if (e > 0) {
      located(number, 0, "CHECK 1029 - Overwriting " + std::string(kind) + " details for Channel " + id);
      return e;
    }
    // The count is raised before the test, so a refused record leaves it one above the limit and
    // the final comparison fails as well.
    e = ++n;
    if (e <= limit) return e;
    unlocated("ERROR 1025 - Number of " + std::string(pair) + " not the same.", c_.error);
    return -1;
  }

  template <class T, class Match>
  std::int32_t find(std::vector<T>& v, std::int32_t n, Match match) {
    // The search stops at the count in use as well as at the storage, since a vector can still
    // hold entries from before its count was set back to 0.
    for (std::int32_t e = 1; e <= n && e <= static_cast<std::int32_t>(v.size()); ++e)
      if (match(core::at1(v, e))) return e;
    return 0;
  }
  bool same_id(std::int32_t ch, const std::string& id) {
    return ch >= 1 && ch <= channel_count() && core::str_equal_nocase(channel(ch).id, id);
  }
  // When several channels share an ID, the first one is returned.
  std::int32_t index_of(const std::string& id) {
    for (std::int32_t i = 1; i <= channel_count(); ++i)
      if (core::str_equal_nocase(channel(i).id, id)) return i;
    return 0;
  }

  void finish_bridges() {
    for (std::int32_t ch = 1; ch <= channel_count(); ++ch) {
      SpecialChannel& s = channel(ch);
      if (!is_bridge(s.type_code)) continue;
      const bool bb = s.type_code == 22;
      const std::string id(core::trim(s.id));
      // Only an entry with rows counts as a table here; a BB entry that gather made without one is
      // looked up separately below.
      std::int32_t e = find(t_.bridges, t_.n_bridge_entries,
                            [&](const BridgeEntry& b) { return b.channel == ch && b.n_points > 0; });
      std::int32_t any = 0;
      if (bb && e == 0 && s.form_loss > kFormLossThreshold)
        any = find(t_.bridges, t_.n_bridge_entries, [&](const BridgeEntry& b) { return b.channel == ch; });
      if (bb && e > 0) {
        BridgeEntry& b = t_.bridge(e);
        // For BB bridges the form loss is added to the table, here in place, which is why the
        // tables must be gathered anew for each pass.
        for (std::int32_t i = 0; i < b.n_points; ++i) b.losses[static_cast<std::size_t>(i)] += s.form_loss;
        prepare(b);
        b.inverse_factor = 1.0;
      }
      if (e == 0 && s.form_loss > kFormLossThreshold && !s.hw_level.empty()) {
        // A B bridge without a table gets a new entry, which brings the entry count up to the
        // channel count. A BB bridge already has its entry, so the next branch completes that one
        // and leaves the count alone.
        if (!bb) {
          e = ++t_.n_bridge_entries;
          BridgeEntry& b = t_.bridge(e);
          fill_default(b, s, 0.1);
          b.losses[2] = 1.5625;
          b.inverse_factor = 1.0;
          s.adjust_flag = has(s.type_text, "F") ? false : has(s.type_text, "A") ? true : o_.losses_adjust;
          default_table(b, ch);
        } else if (any > 0 && t_.bridge(any).n_points < 0) {
          e = any;
          BridgeEntry& b = t_.bridge(e);
          s.adjust_flag = true;
          fill_default(b, s, 0.05);
          // The factor still holds the deck's term from gather, so it must be read into the top
          // loss before it is set to 1. With a coefficient of 0.5 the top loss becomes 4.
          b.losses[2] = b.inverse_factor;
          b.inverse_factor = 1.0;
          default_table(b, ch);
        } else if (any > 0) {
          e = any;  // an entry with a table of its own stays as it is
        }
      }
      if (e > 0 && !bb && !s.hw_level.empty()) {
        // The comparison is made for B bridges only. Tops of 12.0 and 12.08 pass, 12.0 and 12.25
        // are reported, and the CHECK does not raise the error flag.
        const BridgeEntry& b = t_.bridge(e);
        const double last = core::at1(b.levels, std::max(b.n_points, 1));
        const double zt = s.hw_level.back();
        if (std::abs(last - zt) > 0.1)
          located(ch, 0,
                  "CHECK 1421 - Top level of bridge cross-section data differs to that in loss vs height table for "
                  "channel " + id + ".",
                  "Top level in HW table = " + std::string(core::trim(core::real_to_text(static_cast<real>(zt)))),
                  "Top level in LC table = " + std::string(core::trim(core::real_to_text(static_cast<real>(last)))));
      }
      // Reached when the bridge has neither a table nor a form loss above the threshold with
      // section levels to build one from.
      if (e == 0) {
        const std::string what = bb && s.adjust_flag ? "No pier losses via LC table"
                                                     : "No loss vs height (LC or BG) table";
        located(ch, 1,
                "ERROR 1422 - " + what + " or 1d_nwk Form_Loss attribute specified for " + (bb ? "BB" : "B") +
                    " bridge channel " + id + ".");
        c_.error = true;
      }
    }
  }

  // Callers set the levels, losses and factor first, because prepare reads the rows as soon as the
  // count is 3.
  void default_table(BridgeEntry& b, std::int32_t ch) {
    b.n_points = 3;
    b.spline = false;
    b.channel = ch;
    prepare(b);
  }

  // Unlike the older routine, this one tests all four counts before it stops, so that a single run
  // reports each mismatch.
  void finish_counts() {
    if (t_.n_bridge_entries != t_.n_bridge_channels)
      unlocated("ERROR 1025 - Not all bridge channels were assigned energy loss values - see previous ERRORs.",
                c_.error);
    if (t_.n_weir_entries != t_.n_weir_channels)
      unlocated("ERROR 1025 - Not all weir channels were assigned a width or a cross-section.", c_.error);
    if (t_.n_culvert_entries != t_.n_culvert_channels)
      unlocated("ERROR 1025 - Not all culvert channels were assigned energy loss values.", c_.error);
    if (vg_count_ != t_.n_vg_channels)
      unlocated("ERROR 1025 - Not all variable geometry channels were assigned VG tables or unassigned VG tables.",
                c_.error);
    if (c_.error) return;
    // The last valid row is repeated at the row of the table limit: with 3 points and a limit of
    // 5, row 5 receives row 3. A full table copies the row onto itself.
    const auto last_row = core::index0(t_.max_bridge_table_points);
    for (std::int32_t e = 1; e <= t_.n_bridge_channels; ++e) {
      BridgeEntry& b = t_.bridge(e);
      // With the counts equal and no error raised, each entry should have rows; one without would
      // make the copy below read outside its table, so the run ends here.
      if (b.n_points < 1) {
        core::write_console_and_log(c_.log_unit, "");
        core::write_console_and_log(c_.log_unit, "Should not be here [jt,icc=" + std::string(core::trim(core::int_to_text(b.n_points))) +
                                                     "," + std::string(core::trim(core::int_to_text(e))) + "]");
        core::gis_exits();
      }
      b.levels[last_row] = core::at1(b.levels, b.n_points);
      b.losses[last_row] = core::at1(b.losses, b.n_points);
    }
  }

  SpecialChannelCall& c_;
  SpecialChannelTables& t_;
  const network_reader::JoldaOptions& o_;
  // Counts the VG entries claimed in this pass. The other three counts live in the tables and can
  // start from what gather stored.
  std::int32_t vg_count_ = 0;
  bool spline_ = false;
};

}  // namespace

BridgeEntry& SpecialChannelTables::bridge(std::int32_t e) {
  BridgeEntry& b = entry(bridges, e);
  // At least three rows are kept so that a default table fits. The size is tested on each call, so
  // an entry made under a smaller limit grows when it is next fetched.
  const auto rows = static_cast<std::size_t>(std::max(max_bridge_table_points, 3));
  if (b.levels.size() < rows) {
    b.levels.resize(rows, 0.0);
    b.losses.resize(rows, 0.0);
  }
  return b;
}
WeirEntry& SpecialChannelTables::weir(std::int32_t e) { return entry(weirs, e); }
CulvertEntry& SpecialChannelTables::culvert(std::int32_t e) { return entry(culverts, e); }
VgEntry& SpecialChannelTables::vg(std::int32_t e) { return entry(vgs, e); }

void list_channel_properties(SpecialChannelCall& call) {
  if (call.listing != nullptr) {
    write_special_channel_listing(*call.listing);
    return;
  }
  SpecialChannelTables local;
  // Pass needs a table object, so a call without one borrows a local. The pointer is cleared again
  // afterwards, as the local ends with this function.
  if (call.tables == nullptr) call.tables = &local;
  Pass(call).run();
  if (call.tables == &local) call.tables = nullptr;
}

void read_special_channels(SpecialChannelCall& call) {
  if (call.listing != nullptr) {
    // The flag is set on a copy, which leaves the caller's listing unchanged.
    ListingCall listing = *call.listing;
    listing.original = true;
    write_special_channel_listing(listing);
    return;
  }
  // The flag stays set in the call afterwards, so a call object used again for the 2013 routine
  // would still take the older path.
  call.original = true;
  list_channel_properties(call);
}

std::vector<SpecialChannel> special_channel_views(std::span<const network_reader::Channel1d> channels) {
  std::vector<SpecialChannel> v;
  v.reserve(channels.size());
  for (const network_reader::Channel1d& c : channels) {
    SpecialChannel s;
    s.id = c.id;
    s.type_code = c.kind;
    s.type_text = c.type;
    s.variable_geometry = c.variable_geometry;
    s.adjust_flag = c.adjust_flag;
    s.form_loss = c.form_loss;
    const auto rows = static_cast<std::size_t>(hw_row_count(c));
    // The smaller of the row count and the vector's size is used, so a count beyond the stored
    // levels does not run past them.
    s.hw_level.assign(c.hw_level.begin(), c.hw_level.begin() + static_cast<std::ptrdiff_t>(std::min(rows, c.hw_level.size())));
    // A section interpolated from its table links keeps its levels in the channel's section
    // table, not in the height-width rows of a section of its own.
    if (s.hw_level.empty()) s.hw_level.assign(c.section.level.begin(), c.section.level.end());
    s.x = c.x;
    s.y = c.y;
    v.push_back(std::move(s));
  }
  return v;
}

// Views and channels are matched by position, so neither list may be reordered between the two
// calls. The flag is the only value of the pass that returns to the channels this way.
void take_adjust_flags(std::span<const SpecialChannel> views, std::span<network_reader::Channel1d> channels) {
  for (std::size_t k = 0; k < views.size() && k < channels.size(); ++k) channels[k].adjust_flag = views[k].adjust_flag;
}

// Works on tables of its own, so the run's tables stay untouched. The limit goes in as a starting
// value and can only grow: 0 comes back as at least 3, and 12 as at least 12.
void count_special_channels(int log_unit, bool original, bool& error, std::int32_t& max_bridge_table_points) {
  SpecialChannelTables t;
  t.max_bridge_table_points = max_bridge_table_points;
  SpecialChannelCall call;
  call.log_unit = log_unit;
  call.tables = &t;
  call.counting = true;
  if (original)
    read_special_channels(call);
  else
    list_channel_properties(call);
  error = error || call.error;
  max_bridge_table_points = t.max_bridge_table_points;
}

}  // namespace kivran::network_outputs
