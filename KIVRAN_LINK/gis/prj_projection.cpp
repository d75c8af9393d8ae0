/*
 * Parses the bracketed text of a .prj file into a PrjFile and compares two of them.
 * prjReadProjection walks the text once, tracking nesting, and hands the content of each stored
 * clause to prjStoreProperty, which passes clauses with numbers on to prjReadProperty. prjEqual
 * then works on two loaded results. The loaded flags guard the order of calls: a parameter cannot
 * be filled twice, and a PrjFile that was not parsed equals nothing.
 */
#include "gis/prj_projection.h"

#include <cmath>

#include "core/console.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gis/gis_layer_table.h"
#include "gis/mif_freeform.h"

namespace kivran::gis {

namespace {

bool is_keyword(std::string_view keyword, std::string_view word) {
  return core::str_equal_nocase(keyword, word);
}

// Text strictly between two 1-based positions, cut to one clause's width.
std::string between(std::string_view text, int after, int before) {
  if (before - after - 1 <= 0) return {};
  // A 1-based position is also the 0-based index of the character behind it. In "UNIT[x]" the
  // brackets are at 5 and 7, so substr(5, 1) gives "x".
  std::string s(text.substr(static_cast<std::size_t>(after), static_cast<std::size_t>(before - after - 1)));
  if (s.size() > static_cast<std::size_t>(kPrjClauseLength)) s.resize(kPrjClauseLength);
  return s;
}

}  // namespace

// Frees the numbers but leaves the name, count and loaded flag, so a released parameter cannot be
// read into again before prjInitialise has reset it.
void prjParamRelease(PrjParam& p) {
  p.values.clear();
  p.values.shrink_to_fit();
}

// Replacing the whole structure also clears the loaded flags, which prjReadProperty requires. A
// negative count becomes 0.
void prjInitialise(int n, PrjFile& prj) {
  prj = PrjFile{};
  prj.n_parameters = n > 0 ? n : 0;
  prj.parameters.assign(static_cast<std::size_t>(prj.n_parameters), PrjParam{});
  for (auto& p : prj.parameters) p.name.clear();
}

void prjRelease(PrjFile& prj) {
  prjParamRelease(prj.geogcs.datum.spheroid);
  prjParamRelease(prj.geogcs.primem);
  prjParamRelease(prj.geogcs.unit);
  prjParamRelease(prj.projection);
  prjParamRelease(prj.unit);
  for (auto& p : prj.parameters) prjParamRelease(p);
  prj.parameters.clear();
  prj.parameters.shrink_to_fit();
}

// The number of commas sets the number of values. The content "S",6378137,298.25 has two, so the
// name is S and the values are 6378137 and 298.25.
void prjReadProperty(std::string_view content, PrjParam& p) {
  if (p.loaded) {
    gis_fatal_located("ERROR 0625 - .PRJ parameter already loaded - " +
                      std::string(core::trim(p.name)));
  }
  std::string_view c = content.substr(0, std::min<std::size_t>(content.size(), kPrjClauseLength));
  int n = 0;
  for (char ch : c)
    if (ch == ',') ++n;
  FreeformItems f = freeform_items(c, static_cast<std::size_t>(n) + 1);
  std::vector<double> values(static_cast<std::size_t>(n), 0.0);
  bool bad = f.malformed;
  for (int k = 1; k <= n && !bad; ++k) {
    // Item 0 is the name, so item k goes to value k. An empty or missing item leaves its value at
    // 0.
    if (static_cast<std::size_t>(k) < f.items.size() && f.items[static_cast<std::size_t>(k)]) {
      if (!core::parse_real(*f.items[static_cast<std::size_t>(k)], core::at1(values, k))) bad = true;
    }
  }
  if (bad) {
    // A clause that is not a name followed by numbers cannot be compared: refuse the file.
    gis_fatal("ERROR 0420 - Could not read projection line in .prj file.",
              "Clause not understood: " + std::string(core::trim(c)));
  }
  p.name = (!f.items.empty() && f.items[0]) ? *f.items[0] : std::string();
  p.n_values = n;
  p.values = std::move(values);
  p.loaded = true;
}

// The names of PROJCS, GEOGCS and DATUM are kept as raw content, quotes included, while
// prjReadProperty strips the quotes from the names it reads.
void prjStoreProperty(std::string_view keyword, std::string_view content, bool in_geographic,
                      int parameter_index, PrjFile& prj) {
  if (is_keyword(keyword, "PROJCS")) {
    prj.name = std::string(content);
  } else if (is_keyword(keyword, "GEOGCS")) {
    prj.geogcs.name = std::string(content);
  } else if (is_keyword(keyword, "DATUM")) {
    prj.geogcs.datum.name = std::string(content);
  } else if (is_keyword(keyword, "SPHEROID")) {
    prjReadProperty(content, prj.geogcs.datum.spheroid);
  } else if (is_keyword(keyword, "PRIMEM")) {
    prjReadProperty(content, prj.geogcs.primem);
  } else if (is_keyword(keyword, "UNIT")) {
    // UNIT occurs at two levels: inside GEOGCS it is the angular unit, outside it the unit of the
    // projected system.
    prjReadProperty(content, in_geographic ? prj.geogcs.unit : prj.unit);
  } else if (is_keyword(keyword, "PROJECTION")) {
    prjReadProperty(content, prj.projection);
  } else if (is_keyword(keyword, "PARAMETER")) {
    if (parameter_index < 1) return;
    // The list is sized by the upper-case PARAMETER words; a keyword in another case
    // still gets its entry.
    if (static_cast<std::size_t>(parameter_index) > prj.parameters.size()) {
      PrjParam blank;
      blank.name.clear();
      prj.parameters.resize(static_cast<std::size_t>(parameter_index), blank);
    }
    prjReadProperty(content, core::at1(prj.parameters, parameter_index));
  }
  // AUTHORITY, TOWGS84, AXIS and the like are not compared.
}

// A clause is stored at whichever comes first, a nested opening bracket or its own closing one. In
// SPHEROID["S",1,2,AUTHORITY[...]] the content "S",1,2 is therefore stored when AUTHORITY opens.
// Returns the number of PARAMETER clauses met while storing.
int prjReadProjection(std::string_view text_in, PrjFile& prj) {
  const std::string_view text = text_in.substr(0, std::min<std::size_t>(text_in.size(), kPrjTextLength));
  core::console_line("Parsing SHP PROJECTION...");
  int n_brackets = 0;
  for (char c : text)
    if (c == '[') ++n_brackets;
  core::console_line(cat({"Number of properties: ", gis_int_text(n_brackets)}));
  // This count is just a starting size for the list; the walk below counts the clauses itself and
  // the list is resized to that at the end.
  int n_upper = 0;
  for (std::size_t i = 0; i + 9 <= text.size() && i < 992; ++i)
    if (text.substr(i, 9) == "PARAMETER") ++n_upper;
  prjInitialise(n_upper, prj);

  // A line whose top clause is GEOGCS is a geographic system: its clauses are stored too.
  bool projcs_seen = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '[') {
      projcs_seen = is_keyword(text.substr(0, i), "PROJCS");
      break;
    }
  }

  int last_open = 0;
  int last_comma = 0;
  std::string keyword;
  bool just_closed = false;
  bool in_projcs = false;
  int projcs_depth = 0;
  bool in_geogcs = false;
  int geogcs_depth = 0;
  bool top_geogcs = false;  // inside a GEOGCS that is the top clause
  int n_param = 0;
  std::string pending_echo;

  auto storing = [&]() { return in_projcs || (!projcs_seen && top_geogcs); };
  auto echo = [&](const std::string& s) { pending_echo += s; };

  for (int pos = 1; pos <= static_cast<int>(text.size()); ++pos) {
    const char c = core::at1(text, pos);
    if (c == ',') {
      last_comma = pos;
    } else if (c == '[') {
      if (in_projcs) ++projcs_depth;
      if (in_geogcs) ++geogcs_depth;
      // Taken before the new keyword changes the flags, since the content stored next belongs to
      // the enclosing clause.
      const bool was_storing = storing();
      // Without the just_closed test a finished clause would be stored again when its sibling
      // opens, and prjReadProperty would stop with ERROR 0625.
      if (last_open > 0 && !just_closed) {
        const std::string content = between(text, last_open, last_comma);
        if (was_storing) {
          prjStoreProperty(keyword, content, in_geogcs, n_param, prj);
          echo(" " + content);
        }
      }
      // The keyword is the text between the last comma and this bracket; for the first clause
      // last_comma is 0, so it starts at the beginning of the text.
      keyword = std::string(core::trim(text.substr(static_cast<std::size_t>(last_comma),
                                                   static_cast<std::size_t>(std::max(0, pos - last_comma - 1)))));
      if (static_cast<int>(keyword.size()) > kPrjClauseLength) keyword.resize(kPrjClauseLength);
      last_open = pos;
      if (is_keyword(keyword, "GEOGCS")) {
        in_geogcs = true;
        ++geogcs_depth;
        if (!projcs_seen) top_geogcs = true;
      } else if (is_keyword(keyword, "PROJCS")) {
        in_projcs = true;
        projcs_depth = geogcs_depth + 1;
      } else if (is_keyword(keyword, "PARAMETER")) {
        // Counting comes after the enclosing content was stored, so the new number applies from
        // this clause on.
        if (was_storing) ++n_param;
      }
      if (was_storing || is_keyword(keyword, "PROJCS")) {
        if (!pending_echo.empty()) core::console_line(pending_echo);
        pending_echo = keyword;
      }
      just_closed = false;
    } else if (c == ']') {
      // Depths drop before the content is stored. A UNIT directly inside GEOGCS goes from depth 2
      // to 1 and still counts as geographic; the bracket that closes GEOGCS itself brings 0 and
      // ends that state.
      if (in_geogcs) {
        if (--geogcs_depth <= 0) {
          in_geogcs = false;
          geogcs_depth = 0;
        }
      }
      if (in_projcs) {
        if (--projcs_depth <= 0) {
          in_projcs = false;
          projcs_depth = 0;
        }
      }
      const bool still_storing = in_projcs || (!projcs_seen && top_geogcs && in_geogcs);
      // A bracket directly behind another closes an outer clause whose own content was stored when
      // its inner clause opened, so there is nothing left to store.
      if (pos > 1 && text[static_cast<std::size_t>(pos - 2)] == ']') {
        if (!in_geogcs) top_geogcs = false;
        continue;
      }
      if (last_open > 0) {
        const std::string content = between(text, last_open, pos);
        if (still_storing) {
          prjStoreProperty(keyword, content, in_geogcs, n_param, prj);
          echo(" " + content);
        }
        just_closed = true;
      }
      // Once the top GEOGCS has closed, clauses behind it are no longer stored.
      if (!in_geogcs) top_geogcs = false;
    }
  }
  if (!pending_echo.empty()) core::console_line(pending_echo);
  prj.n_parameters = n_param;
  // One entry for every counted PARAMETER clause: a clause cut off before its content
  // (the line ends at its bracket) keeps a blank entry, so the list and its count agree.
  PrjParam blank;
  blank.name.clear();
  prj.parameters.resize(static_cast<std::size_t>(n_param), blank);
  prj.loaded = true;
  return n_param;
}

bool prjParamEqual(const PrjParam& a, const PrjParam& b) {
  if (!core::str_equal_nocase(a.name, b.name)) return false;
  if (a.n_values != b.n_values) return false;
  for (int k = 0; k < a.n_values; ++k) {
    // A value missing from the list counts as 0, so the count may exceed the numbers held.
    const double va = k < static_cast<int>(a.values.size()) ? a.values[static_cast<std::size_t>(k)] : 0.0;
    const double vb = k < static_cast<int>(b.values.size()) ? b.values[static_cast<std::size_t>(k)] : 0.0;
    // The negated form makes a NaN compare as unequal. The tolerance is absolute, the same for
    // large and small values.
    if (!(std::fabs(va - vb) <= kPrjValueTolerance)) return false;
  }
  return true;
}

bool prjEqual(const PrjFile& a, const PrjFile& b) {
  if (!a.loaded || !b.loaded) return false;
  if (!core::str_equal_nocase(a.name, b.name)) return false;
  if (!core::str_equal_nocase(a.geogcs.name, b.geogcs.name)) return false;
  if (!core::str_equal_nocase(a.geogcs.datum.name, b.geogcs.datum.name)) return false;
  if (!prjParamEqual(a.geogcs.datum.spheroid, b.geogcs.datum.spheroid)) return false;
  if (!prjParamEqual(a.geogcs.primem, b.geogcs.primem)) return false;
  if (!prjParamEqual(a.geogcs.unit, b.geogcs.unit)) return false;
  if (!prjParamEqual(a.projection, b.projection)) return false;
  if (!prjParamEqual(a.unit, b.unit)) return false;
  // Equal counts let the loop below check one direction: when names do not repeat, finding each
  // parameter of a in b also accounts for those of b.
  if (a.n_parameters != b.n_parameters) return false;
  for (int k = 0; k < a.n_parameters; ++k) {
    const PrjParam& pa = a.parameters[static_cast<std::size_t>(k)];
    const PrjParam* match = nullptr;
    // Parameters are matched by name, so two files that list the same ones in a different order
    // are equal. The first entry of that name decides.
    for (int j = 0; j < b.n_parameters; ++j) {
      if (core::str_equal_nocase(pa.name, b.parameters[static_cast<std::size_t>(j)].name)) {
        match = &b.parameters[static_cast<std::size_t>(j)];
        break;
      }
    }
    if (!match || !prjParamEqual(pa, *match)) return false;
  }
  return true;
}

}  // namespace kivran::gis
