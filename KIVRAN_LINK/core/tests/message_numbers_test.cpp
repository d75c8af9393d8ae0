// One meaning per message number: every numbered message that the engine, the program and
// the module libraries can write is gathered from their sources, and a number that stands
// for two different messages fails. A user looks a number up (the message's wiki link, the
// _messages layer), so a number reused for an unrelated fault sends them to the wrong page.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace kivran::testing {
namespace {

namespace fs = std::filesystem;

// One numbered message as the code writes it.
struct Written {
  // Held as a plain integer, so leading zeros are gone: a message written as "CHECK 0008" is
  // stored, grouped and listed as 8.
  int number = 0;
  std::string severity;  // ERROR, WARNING, CHECK, UNSTABLE; empty when the code picks it at run time
  // Empty when the literal ends right after the number, as in "CHECK 0008 - " + name; the rules
  // below treat such a text separately, because it begins every other text.
  std::string text;      // the fixed text after the number, lower case, blanks collapsed
  // The line is that on which the literal starts; for joined literals, the line of the first
  // piece.
  std::string where;     // file:line
};

// A literal as the scanner returns it, after neighbouring pieces have been joined. Escapes in
// ordinary literals are resolved, while raw literals are taken as they stand.
struct Literal {
  std::string text;
  int line = 0;
};

// The cast matters: isalnum is undefined for negative values, and bytes of non-ASCII text in a
// source can be negative where char is signed. The other character tests here cast for the same
// reason.
bool is_ident(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// The string literals of a C++ source with comments skipped; literals with only blanks or
// comments between them are joined, as the compiler joins them.
std::vector<Literal> string_literals(std::string_view src) {
  // A single pass over the source. Each branch consumes one item and moves `i` past it; every
  // branch that can cross a line break also moves `line`, so the places reported in a failure stay
  // right.
  std::vector<Literal> out;
  bool joinable = false;  // nothing but blanks and comments since the last literal
  int line = 1;
  std::size_t i = 0;
  const std::size_t n = src.size();
  // The start line is a parameter because a raw literal may span lines, and `line` has already
  // moved past it when it is added. A joined piece drops its own line and keeps that of the first
  // piece.
  auto add = [&](std::string text, int at) {
    if (joinable && !out.empty())
      out.back().text += text;
    else
      out.push_back({std::move(text), at});
    joinable = true;
  };
  // The order of the branches carries meaning. Comments are tested before quotes, so a quote
  // inside a comment opens nothing, and raw literals before ordinary ones, because their text may
  // hold bare quotes and backslashes.
  while (i < n) {
    const char c = src[i];
    // Must come before the general blank test: isspace also accepts a newline, and the line would
    // then go uncounted.
    if (c == '\n') {
      ++line;
      ++i;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (src.compare(i, 2, "//") == 0) {
      while (i < n && src[i] != '\n') ++i;
    } else if (src.compare(i, 2, "/*") == 0) {
      const std::size_t close = src.find("*/", i + 2);
      // A comment that is never closed runs to the end of the source.
      const std::size_t end = close == std::string_view::npos ? n : close + 2;
      // The skipped comment may span lines; without this count each later message would be
      // reported too far up the file.
      line += static_cast<int>(std::count(src.begin() + i, src.begin() + end, '\n'));
      i = end;
    } else if (c == 'R' && i + 1 < n && src[i + 1] == '"' &&
               (i == 0 || !is_ident(src[i - 1]) || src[i - 1] == '8')) {
      // What stands between the quote and the bracket is the raw literal's delimiter, and it is
      // part of the closing mark. R"x(a)x" closes at )x", so a plain )" inside its text does not
      // end it; with no delimiter the mark is just )".
      const std::size_t open = src.find('(', i + 2);
      const std::string close = ")" + std::string(src.substr(i + 2, open - i - 2)) + "\"";
      const std::size_t end = src.find(close, open);
      // Kept before the line breaks inside the literal are counted, so the message is placed where
      // its literal begins.
      const int at = line;
      line += static_cast<int>(std::count(src.begin() + i, src.begin() + end, '\n'));
      add(std::string(src.substr(open + 1, end - open - 1)), at);
      // Goes past the whole closing mark, quote included; a quote left behind would be read as the
      // start of another literal.
      i = end + close.size();
    } else if (c == '"') {
      std::string text;
      std::size_t j = i + 1;
      // Stops on the closing quote. An escaped quote does not end the literal, because the escape
      // branch steps over it first.
      for (; j < n && src[j] != '"'; ++j) {
        // \n and \t become real blanks, which `normalised` later collapses; for other escapes the
        // character after the backslash is kept, so \"Data\" in a source reads as "Data" with its
        // quotes.
        if (src[j] == '\\' && j + 1 < n) {
          ++j;
          text += src[j] == 'n' ? '\n' : src[j] == 't' ? '\t' : src[j];
        } else {
          text += src[j];
        }
      }
      add(std::move(text), line);
      i = j + 1;
    } else if (c == '\'' && (i == 0 || !std::isxdigit(static_cast<unsigned char>(src[i - 1])))) {
      // A character literal (a quote after a digit is a digit separator).
      std::size_t j = i + 1;
      while (j < n && src[j] != '\'') j += src[j] == '\\' ? 2 : 1;
      // Character literals are skipped as a whole because one may hold a double quote: in char q =
      // '"'; that quote would otherwise open a string and swallow the code after it.
      i = j + 1;
      joinable = false;
    } else {
      // Any other character is code, such as an operator, a comma or a name, and ends a run of
      // joined literals.
      ++i;
      joinable = false;
    }
  }
  return out;
}

// Brings texts to one form, so that messages differing only in case or spacing compare equal:
// "Increase  the Limit. " becomes "increase the limit.". Both the gathered texts and the starts
// listed in kAllowed go through it, and a comparison of the two relies on that.
std::string normalised(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      // Blanks are added only after other text and one at a time, so leading ones vanish and runs
      // shrink to one. At most a single blank is then left at the end for the loop below to drop.
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Four digits at `s`, not followed by a fifth; -1 otherwise.
int four_digits(std::string_view s) {
  // Tested first, so the four characters read below exist; callers pass whatever remains of a
  // literal, which may be empty.
  if (s.size() < 4) return -1;
  for (int k = 0; k < 4; ++k)
    if (!std::isdigit(static_cast<unsigned char>(s[k]))) return -1;
  // A fifth digit means that this is some other figure: "12345" gives -1 and not 1234.
  if (s.size() > 4 && std::isdigit(static_cast<unsigned char>(s[4]))) return -1;
  // Exactly four digits reach the conversion, so it can neither throw nor overflow. It reads them
  // as decimal, leading zeros included: "0175" gives 175.
  return std::stoi(std::string(s.substr(0, 4)));
}

// What follows the number: the separator (" - ", "- ", ": ") dropped.
std::string text_after(std::string_view rest) {
  // Accepts any run of blanks, dashes and colons, or none at all, so "2705- Netcdf", "2642  - All"
  // and "0175 xf file" all give the bare text. A text that starts with a dash of its own loses it
  // too.
  std::size_t k = 0;
  while (k < rest.size() && (rest[k] == ' ' || rest[k] == '-' || rest[k] == ':')) ++k;
  return normalised(rest.substr(k));
}

// No word here begins another, so the first match in `numbered_messages` is the right one. A new
// class must keep to that, or the search would have to try the longer word first.
constexpr std::array<std::string_view, 4> kSeverities = {"ERROR", "WARNING", "CHECK", "UNSTABLE"};

// Every numbered message that a source writes. A message has its number in a literal that
// begins with the class word ("ERROR 2309 - ...", joined literals included, constants too),
// or, where the code picks the class at run time (`level + " 2043 - ..."`), in a literal that
// begins with a blank, the number, a blank and a dash.
std::vector<Written> numbered_messages(std::string_view src, const std::string& file) {
  // Messages come out in the order in which their literals stand in the source, which the
  // gathering cases below rely on.
  std::vector<Written> out;
  for (const Literal& lit : string_literals(src)) {
    // A view into the literal's own string; the temporary vector lives until the loop ends, and
    // whatever is kept in `out` is copied.
    const std::string_view s = lit.text;
    const std::string where = file + ":" + std::to_string(lit.line);
    bool done = false;
    for (std::string_view word : kSeverities) {
      if (!s.starts_with(word)) continue;
      std::string_view rest = s.substr(word.size());
      // The blank is optional, but only one is dropped; with two blanks after the class word the
      // number is not recognised.
      if (rest.starts_with(' ')) rest.remove_prefix(1);
      const int number = four_digits(rest);
      // A number of 0 or more proves that `rest` holds at least four characters, so cutting them
      // off is in range.
      if (number >= 0) out.push_back({number, std::string(word), text_after(rest.substr(4)), where});
      // Set even when no number followed: a literal such as "ERROR - Reading ..." has been dealt
      // with and is no numbered message.
      done = true;
      break;
    }
    if (done || !s.starts_with(' ')) continue;
    // The form without a class word. It is matched more strictly, because a literal that merely
    // begins with a blank and four digits may be a year or a quantity.
    const int number = four_digits(s.substr(1));
    if (number < 0) continue;
    // Index 5 is the first character after the blank and the four digits. In " 2118  - Lowered"
    // the loop stops at 7, on the dash, and the message is taken; in " 2020-10 release" it stays
    // at 5, so there is no blank before the dash and the literal is passed over.
    std::size_t k = 5;
    while (k < s.size() && s[k] == ' ') ++k;
    if (k > 5 && k < s.size() && s[k] == '-') out.push_back({number, "", text_after(s.substr(k)), where});
  }
  return out;
}

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, and so no
// messages, rather than an error.
std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The engine, the program and the module libraries; not their tests, which quote messages.
// The solver libraries report their own codes ("ERROR %i: "), not numbered messages.
std::vector<Written> messages_of_the_tree() {
  const fs::path root(KIVRAN_SOURCE_ROOT);
  std::vector<Written> out;
  for (const char* folder : {"KIVRAN_LINK", "app", "KIVRAN_AD", "KIVRAN_MORPHOLOGY", "KIVRAN_USER_DEFINED"}) {
    // A folder that is absent is skipped without a fault, since iterating over it would throw. The
    // count checked in EachNumberHasOneMeaning guards against a gathering that found next to
    // nothing.
    if (!fs::is_directory(root / folder)) continue;
    for (auto it = fs::recursive_directory_iterator(root / folder); it != fs::recursive_directory_iterator();
         ++it) {
      if (it->is_directory() && it->path().filename() == "tests") {
        // Acts on the next increment of the iterator only, so it must be called while the iterator
        // still stands on the folder; `continue` then steps over the folder's contents.
        it.disable_recursion_pending();
        continue;
      }
      // A reference into the iterator's current entry, good until the iterator moves on.
      const fs::path& p = it->path();
      if (!it->is_regular_file() || (p.extension() != ".cpp" && p.extension() != ".h")) continue;
      // Paths are given from the root and with forward slashes, so a listing reads the same on
      // every platform.
      const auto found = numbered_messages(read_all(p), fs::relative(p, root).generic_string());
      out.insert(out.end(), found.begin(), found.end());
    }
  }
  return out;
}

// ---- what one meaning is ------------------------------------------------------------------

// Words too common in messages to tie two texts together.
const std::set<std::string, std::less<>> kCommonWords = {
    "that",      "this",    "than",  "into",  "were",   "have", "been",  "from",  "with",
    "file",      "files",   "error", "value", "values", "cell", "cells", "found", "using",
    "specified", "command", "line",  "must",  "only",   "more", "number"};

// Expects text in lower case, as `normalised` leaves it, because kCommonWords is in lower case.
// "could not open file" gives {could, open}: "not" is too short and "file" is a common word.
std::set<std::string> key_words(std::string_view text) {
  std::set<std::string> words;
  std::string w;
  // Runs one step past the end, so that a word closing the text is stored like the others.
  for (std::size_t k = 0; k <= text.size(); ++k) {
    if (k < text.size() && is_ident(text[k])) {
      w += text[k];
      continue;
    }
    // Words of fewer than four characters are left out, as they would tie almost any two texts
    // together. Digits and underscores count as part of a word.
    if (w.size() >= 4 && !kCommonWords.contains(w)) words.insert(w);
    w.clear();
  }
  return words;
}

// One text begins the other (closing punctuation aside): the same message, one form with
// more of its tail written out.
bool same_start(std::string_view a, std::string_view b) {
  // Closing punctuation would break the comparison: "not specified." is no start of "not
  // specified, using 5" until its full stop is gone.
  auto bare = [](std::string_view s) {
    while (!s.empty() && std::string_view(" .,:;").find(s.back()) != std::string_view::npos)
      s.remove_suffix(1);
    return s;
  };
  a = bare(a);
  b = bare(b);
  // Works in both directions, so the order of the arguments does not matter. An empty text begins
  // every other one, and callers that must not accept that have to rule it out themselves.
  return a.starts_with(b) || b.starts_with(a);
}

// The same message in other words (for another file kind, option or direction) shares a
// word of its subject; an unrelated message under the number shares none.
bool related(const std::string& a, const std::string& b) {
  // Tried first because short texts may have no key words at all, and two such texts could
  // otherwise never be related, even when equal.
  if (same_start(a, b)) return true;
  // One shared word is enough: "rainfall grid dimensions are invalid." and "stress ouput grid
  // dimensions are invalid." meet on "grid". Adding a word to kCommonWords therefore makes this
  // test stricter for all numbers at once.
  const auto wa = key_words(a);
  for (const auto& w : key_words(b))
    if (wa.contains(w)) return true;
  return false;
}

// Why a number's messages are two meanings; empty when they are one. Its texts must hang
// together through `related`; a number written at two severities must show one of its texts
// at each (the same message, an error or a warning by a setting or by how far off it is).
std::string two_meanings(const std::vector<const Written*>& uses) {
  // A text that is all variable ("ERROR 2858 - " + what) says nothing either way and ties
  // nothing together.
  std::vector<std::string> texts;
  // Each text is kept once, since a message written in several places adds nothing to the
  // comparison; empty texts are left out here.
  for (const Written* u : uses)
    if (!u->text.empty() && std::find(texts.begin(), texts.end(), u->text) == texts.end())
      texts.push_back(u->text);
  // Walks from the first text to all that can be reached through `related`. Texts need not be
  // related directly: if A shares a word with B and B shares another with C, the three hang
  // together although A and C have nothing in common.
  std::vector<bool> reached(texts.size(), false);
  std::vector<std::size_t> todo;
  if (!texts.empty()) {
    todo.push_back(0);
    reached[0] = true;
  }
  while (!todo.empty()) {
    const std::size_t a = todo.back();
    todo.pop_back();
    for (std::size_t b = 0; b < texts.size(); ++b)
      if (!reached[b] && related(texts[a], texts[b])) {
        // Marked when queued and not when taken out, so no text is queued twice and the walk ends.
        reached[b] = true;
        todo.push_back(b);
      }
  }
  // A text not reached belongs to another group. With no texts at all the vector is empty, nothing
  // is found and the number passes this part.
  if (std::find(reached.begin(), reached.end(), false) != reached.end()) return "unrelated texts";

  // Uses whose class is picked at run time are left out: their severity is not known here, so they
  // neither add one nor vouch for one.
  std::set<std::string> severities;
  for (const Written* u : uses)
    if (!u->severity.empty()) severities.insert(u->severity);
  // With a single known severity there is nothing to compare across.
  if (severities.size() < 2) return {};
  // Stricter than the walk above, since a shared word is not enough between severities. "the cell
  // side wet/dry depth is greater than ..." and "the cell side wet/dry depth must be positive."
  // share "side" and "depth", yet neither begins the other, so a warning and an error with these
  // texts fail.
  for (const std::string& sev : severities) {
    // One pair is enough for a severity; its other messages may have wordings of their own. An
    // all-variable text counts as a match here, because an empty text begins any other.
    bool shared = false;
    for (const Written* a : uses)
      for (const Written* b : uses)
        if (a->severity == sev && !b->severity.empty() && b->severity != sev && same_start(a->text, b->text))
          shared = true;
    if (!shared) return sev + " messages that share no text with the number's other severities";
  }
  return {};
}

// Numbers that stand for several messages by design, each message by its severity and the
// start of its text. Every use of such a number must begin with one of them.
struct AllowedNumber {
  // Must appear once in the list: the check takes the first entry with the number, and messages in
  // a second entry would be reported as not listed.
  int number;
  // Written with the capitals and blanks of the source, since they are normalised when compared.
  // The part before the first blank is the severity, so it can't be left out.
  std::vector<std::string_view> messages;  // "SEVERITY text start"; "* text start" for a class picked at run time
  // For the reader of the list; no check looks at it.
  std::string_view why;
};

// A number listed here is not put through `two_meanings`; its uses are held to the listed starts
// instead, so a new wording under it has to be added here. Each start must also match a message in
// the sources, or AllowedNumbersAreInUse fails. The order of the entries has no effect.
const std::vector<AllowedNumber> kAllowed = {
    {42,
     {"ERROR Exceeded limit of", "ERROR Blank Model Output Zone found."},
     "too deep a nesting of If blocks, and an output zone block without a name"},
    {223,
     {"ERROR Converting Isodate,", "ERROR Adding time delta to date."},
     "the two date conversions, each failing on a date it cannot form"},
    {313,
     {"ERROR Could not find start of \"Data\" block", "WARNING Problems finding start of data"},
     "the layer reader stops where the template reader warns and goes on"},
    {314,
     {"ERROR Could not read number of attributes", "WARNING Problems reading number of attributes"},
     "opening a layer stops where seeking its attributes again only warns"},
    {318,
     {"ERROR Less than 5 points for Region object", "WARNING Insufficient points for Region object"},
     "the layer reader stops where the object reader drops the region"},
    {413,
     {"ERROR Rewriting .shp/.dbf file headers", "WARNING Rewriting .shp/.dbf file headers",
      "ERROR Writing .dbf file header."},
     "a .dbf header written when the layer opens and rewritten when it closes"},
    {1013,
     {"ERROR In Read File", "ERROR Reading RD filename"},
     "a file that a 1D boundary file includes fails to read, by the command that names it"},
    {1025,
     {"ERROR Number of", "ERROR Not all"},
     "more special-channel records of a kind than channels of that kind, and channels of a kind left without "
     "their data"},
    {1114,
     {"ERROR Weir discharge coefficient for WD channel", "ERROR P for Ogee Weir (WO) channel",
      "CHECK Used fixed discharge coefficient", "CHECK Using design head", "CHECK Neither design head",
      "CHECK P/H0 = "},
     "a weir's discharge coefficient: missing on a WD weir, and how an ogee weir's is found"},
    {1274,
     {"CHECK Virtual Pipe Outlet Pit", "ERROR Virtual Pipe Pit"},
     "a virtual pipe pit that shares its node with a channel: noted for an outlet pit, refused otherwise"},
    {1426,
     {"CHECK Cd not set for Pipe Failure Channel", "ERROR Invalid Cd for Pipe Failure Channel"},
     "a pipe failure's discharge coefficient: defaulted when not given, refused when negative"},
    {1428,
     {"ERROR Period Failure not defined for DF channel", "ERROR Period Collapse not defined for DF channel",
      "ERROR Bottom width calculated from breach depth", "WARNING Weir type other than \"WW\" is used"},
     "the checks of a breach definition bound to its DF channel"},
    {1617,
     {"ERROR Invalid \"Blockage Return Period == \" command", "ERROR Unrecognised GPU Viscosity Approach"},
     "an unrecognised option of either of two commands read in one pass"},
    {2104,
     {"ERROR CoordSys line could not be found", "ERROR \"MI Projection\" command does not support",
      "WARNING \"CoordSys\" text could not be found"},
     "a projection file without its CoordSys stops, a typed projection without it warns"},
    {2218,
     {"WARNING Manning's n value of", "WARNING K (Kappa) value of"},
     "a doubtful roughness in the materials file, by its kind"},
    {2222,
     {"ERROR Period attribute (eg. time taken for failure) must be greater than zero.",
      "WARNING Period attribute (eg. time taken for failure) is very short."},
     "a failure period of zero stops, a very short one warns"},
    {2311,
     {"WARNING Only Hazard Method \"Z0\" or \"ZUK0\" are compatible with GPU solver.",
      "ERROR Can not specify both \"Z0\" and \"ZUK0\" outputs for the GPU solver."},
     "the fast engine's hazard outputs: another method is passed over, both of its own stop the run"},
    {2303,
     {"ERROR Dimensions of domain and that in restart file are different.",
      "ERROR 1D Node bed level is higher than Variable Z Trigger level."},
     "a restart file of other dimensions, and a variable Z shape's 1D node already above its trigger"},
    {2304,
     {"ERROR Number of 2D HQ tables in restart file are different.",
      "ERROR Could not find 1D Node at Variable Z Trigger for Variable Z Shape."},
     "a restart file of another HQ count, and a variable Z shape's trigger point on no 1D node"},
    {2305,
     {"ERROR Dimensions of domain and that in restart file are different.",
      "WARNING Maximum 2D timestep has been changed from that provided by external 1D scheme."},
     "a restart file of other dimensions, and a time step changed from the external 1D scheme's"},
    {2319,
     {"ERROR Less than 8 attributes in GIS layer for \"Read GIS Code BC ==\"",
      "WARNING GIS layer for \"Read GIS Code ==\" command might be a 2d_bc layer."},
     "a code layer read with BC that is too short, and one read without BC that looks like a 2d_bc layer"},
    {2320,
     {"ERROR Read ", "ERROR Set FRIC commands", "ERROR FC commands", "ERROR GLO commands",
      "ERROR Chezy value commands", "ERROR Restart File command", "ERROR KIVRAN 2016-03 GPU Solver does not",
      "ERROR VELIX or GPU Solver does not yet support", "WARNING VELIX or GPU Solver ignoring",
      "ERROR VELIX Solver only compatible with", "ERROR Quadtree Solver only compatible with"},
     "the inputs that the grid and quadtree solvers refuse, and the one they skip with a warning"},
    {2322,
     {"ERROR No materials found.", "ERROR Limit of "},
     "a grid solver model without materials, and a material whose n-versus-depth curve is too long for it"},
    {2324,
     {"ERROR Failed to extract information from .2dm.info file.",
      "ERROR Soil infiltration method not supported."},
     "a conditional input's unreadable .2dm.info file, and a soil method the grid solver lacks"},
    {2325,
     {"ERROR Cannot use Conditional Input Data == ON", "ERROR No KIVRAN geo-referencing information"},
     "conditional input switched on before any was read, and its .2dm file without geo-referencing"},
    {2326,
     {"ERROR Invalid Conditional == option specified.", "ERROR Could not find \"MESH2D\""},
     "an unknown conditional input option, and its .2dm file without its first card"},
    {2327,
     {"ERROR Number of 2D cell nodes in .dat file", "ERROR Number of 2D cell elements in .dat file",
      "ERROR Reading MetDesk file - number of rows inconsistent"},
     "a data file with more values than its mesh or grid, for conditional input and MetDesk grids"},
    {2329,
     {"ERROR File extension of", "ERROR Only one set of rainfall grids can be specified."},
     "a conditional input file of an unknown kind, and a second set of rainfall grids"},
    {2401,
     {"ERROR Conflicting actions for", "WARNING Potentially conflicting actions for"},
     "Z and FC shape options that conflict stop, those that may conflict warn"},
    {2413,
     {"ERROR No nodes found in .2dm mesh file.", "ERROR No points found in PX3 TIN",
      "ERROR No elements found in .2dm mesh file."},
     "a TIN file or a .2dm mesh without points, by its format, and a .2dm mesh without elements"},
    {2435,
     {"ERROR Sending Type 0 pits and SH locations to VELIX Solver.", "* Blank Label attribute specified for",
      "ERROR Sending pits, SX and SH locations to VELIX Solver.",
      "ERROR Sending pits, SX and SH locations to Quadtree Solver.",
      "ERROR Sending pits and SH locations to GPU."},
     "the grid, quadtree or GPU solver's pits and drains or virtual pipe pits refused, and a plot-output "
     "object "
     "without a label"},
    {4010,
     {"WARNING SA Cell had", "WARNING Inflowing SA onto very shallow cell, using inflow concentration",
      "WARNING Inflowing SA volume is greater than ambient for cell"},
     "a source area's inflow onto a very shallow cell or larger than the cell's water, reported as it "
     "happens or "
     "counted per cell for the end of the run"},
    {4012,
     {"WARNING Expecting \"On\" or \"Off\" after",
      "WARNING Unexpected \"AD Calculation Frequency == \" option."},
     "an advection-dispersion switch without On or Off is turned on, an unknown calculation frequency is "
     "left"},
    {4027,
     {"WARNING Rainfall boundaries assume a zero concentration.",
      "ERROR Rainfall boundaries are not supported in KIVRAN-AD with"},
     "rain brings no constituent under the grid solver, and is refused under the classic scheme"},
    {2442,
     {"WARNING No active cells", "ERROR No active cells", "ERROR No pit cells",
      "ERROR Sending RF hyetograph"},
     "rainfall and source-area regions of the grid solver without cells, and their hyetograph refused"},
    {2443,
     {"ERROR Exceeded limit of more than", "ERROR Sending SA hydrograph to VELIX Solver.",
      "ERROR Sending HT tracers to VELIX Solver.", "ERROR Sending HQ tracer to VELIX Solver.",
      "ERROR Sending SA tracers to VELIX Solver.", "ERROR Sending RF tracers to VELIX Solver.",
      "ERROR Sending SA hydrograph to Quadtree Solver.", "ERROR Sending RF hydrograph",
      "ERROR Sending QT hydrograph to Quadtree Solver.", "ERROR Sending SA hydrograph to GPU."},
     "more sources on a cell than the grid solver takes, and its, the quadtree or the GPU solver's "
     "source-area, rainfall or inflow-line hydrograph or a boundary's tracer graph refused"},
    {2464,
     {"ERROR Exceeded limit of devices:", "ERROR No values found after VELIX Device Split command."},
     "the two faults of the device split list"},
    {2474,
     {"CHECK Soil Negative Rainfall Factor < than 0", "WARNING Soil Negative Rainfall Factor > 1.0"},
     "a factor below 0 is raised to 0, one above 1 is kept with a warning"},
    {2478,
     {"ERROR Expecting TIN name.", "WARNING Unable to read TIN name in px3a file."},
     "a px3a TIN without its name stops, an unreadable name line warns and the search goes on"},
    {2810,
     {"CHECK No \"Base Cell Size\" command specified in .qcf",
      "CHECK No \"Orientation Angle\" command specified in .qcf"},
     "the two settings of the quadtree control file that the geometry control file stands in for"},
    {2801,
     {"ERROR Unable to allocate memory for", "ERROR Allocating memory for Quadtree",
      "ERROR Number of AD constituents in domain", "ERROR Could not allocate memory for Quadtree boundaries.",
      "ERROR Allocating Quadtree"},
     "the quadtree mesh's and boundaries' allocations, and an advection-dispersion domain with more "
     "constituents "
     "than it takes"},
    {2834,
     {"ERROR \"Orientation Angle == Optimise\" needs a nesting polygon of level 1.",
      "WARNING 1D Node / Pit SX connection is not an active Quadtree cell."},
     "an optimised orientation without a level-1 polygon, and a 1D node's SX connection outside the quadtree "
     "mesh"},
    {2818,
     {"ERROR For nesting level", "ERROR With adding mesh part."},
     "a nesting level too large for the mesh library, and the library's own errors while a level is added"},
    {3503,
     {"ERROR SGS is currently supported in VELIX/ORTIS Solver only.", "ERROR Unrecognised SGS Approach"},
     "sub-grid sampling under a solver without it, and an unknown sampling approach"},
    {3504,
     {"CHECK SGS GRID Sample Distance not defined.", "ERROR SGS TIN Sample Distance not defined."},
     "a raster without a sample distance is sampled at its own cell size, a TIN without one cannot be "
     "sampled"},
    {3515,
     {"CHECK SGS Minimum Cell Area Ratio", "WARNING SGS Minimum Cell Area Ratio > 0.5."},
     "a ratio out of range is clamped, a large one warns"},
    {2235,
     {"WARNING Unknown error reading XF file [Loc",
      "ERROR End of file while reading XF file [read_xf_sgs_zpts]",
      "ERROR Unknown error reading XF file [read_xf_sgs_zpts]", "ERROR SGS xf file format, unexpected entry",
      "ERROR Expecting 1 or 2 in integer hread position 15"},
     "a sampling command's cache that cannot be read is sampled afresh, a Method C lattice file that cannot "
     "be read stops"},
    {3543,
     {"CHECK Water depth required cross cell exceeds specified threshold",
      "WARNING Face elevations are NOT used in HR Grid Output when"},
     "a cell whose samples need water well above their lowest to cross it, and face levels left out of the "
     "high-resolution grids when their thin lines are aligned"},
    {2999, {"UNSTABLE Above", "UNSTABLE Below"}, "a level above or below the instability threshold"},
    {712,
     {"ERROR unable to determine which files to copy", "CHECK No file extension for GIS layer assuming .mif"},
     "what makes up an input of a package: a kind it does not know stops, a layer without an extension is "
     "taken for a MapInfo layer"},
    {1430,
     {"ERROR Could not find 1D Node for NA Table.", "WARNING XF file is not a CSV XF file."},
     "both published under this number: a quadtree 2D-2D boundary line without its node table, and a 1d_ta "
     "table's cache of another kind (the csv is read instead)"},
    {1530,
     {"ERROR Could not find", "ERROR Channel"},
     "an operating-control condition on an element that is not there, and on a structure variable that its "
     "structure does not provide"},
    {4020,
     {"ERROR Processing AD boundary for", "WARNING Should not be here - KIVRAN VELIX unused AD BC"},
     "a grid solver boundary without its tracer boundary stops, a tracer boundary no boundary took warns"},
    {3539,
     {"ERROR Sub-grid material sampling is only supported",
      "CHECK \"SGS Breakline Detection Delta\" only supported", "WARNING Map Output Format \""},
     "the sub-grid options that need another approach or output format"},
};

bool allowed_message(const AllowedNumber& a, const Written& w) {
  for (std::string_view m : a.messages) {
    // Splits at the first blank: "ERROR Number of" becomes the severity "ERROR" and the start
    // "Number of".
    const std::size_t blank = m.find(' ');
    const std::string sev(m.substr(0, blank));
    // The gathered texts are already in this form; without the same step the capitals in the list
    // would match nothing.
    const std::string start = normalised(m.substr(blank + 1));
    // "*": a message whose class is picked at run time.
    const bool class_matches = sev == "*" ? w.severity.empty() : (w.severity.empty() || w.severity == sev);
    // A use with its class picked at run time fits a listed message of any severity, while a "*"
    // entry takes only such uses. Since `same_start` works both ways, a written text shorter than
    // the listed start is accepted as well, down to an empty one.
    if (class_matches && same_start(w.text, start)) return true;
  }
  return false;
}

// One indented line for each use, with its place, so that a failure shows where the clashing
// messages are written.
std::string listing(const std::vector<const Written*>& uses) {
  std::string s;
  for (const Written* u : uses)
    s += "    " + (u->severity.empty() ? std::string("(run-time class)") : u->severity) + " \"" + u->text +
         "\"  " + u->where + "\n";
  return s;
}

// ---- the gathering ------------------------------------------------------------------------

struct GatherCase {
  // Becomes the end of the test's name, for which GoogleTest accepts letters, digits and
  // underscores, and which must be unique within the suite.
  const char* name;
  const char* source;
  // In the order of the source; an empty list states that nothing in the source may be taken for a
  // message.
  std::vector<Written> expected;  // number, severity, text (where is not compared)
};

class GatherMessages : public ::testing::TestWithParam<GatherCase> {};

// Runs the scanner and the number rules together on small pieces of source, as the tree check does
// on whole files.
TEST_P(GatherMessages, FindsEveryWayTheCodeWritesANumber) {
  const GatherCase& c = GetParam();
  const auto found = numbered_messages(c.source, "x.cpp");
  // An ASSERT and not an EXPECT: the loop below indexes both lists by the same `k`, so it must not
  // run when their lengths differ.
  ASSERT_EQ(found.size(), c.expected.size()) << c.source;
  for (std::size_t k = 0; k < found.size(); ++k) {
    EXPECT_EQ(found[k].number, c.expected[k].number) << k;
    EXPECT_EQ(found[k].severity, c.expected[k].severity) << k;
    EXPECT_EQ(found[k].text, c.expected[k].text) << k;
  }
}

// The expected texts are in normalised form. In NotJoinedAcrossCode the name between the literals
// keeps them apart, so number 8 gets an empty text and " cannot be found." is dropped for want of
// digits. NotMessages gathers the near misses: comments, a quote as a character, a digit
// separator, a code filled in by a format, five digits and a class word that is not at the start.
INSTANTIATE_TEST_SUITE_P(
    Sources, GatherMessages,
    ::testing::Values(
        GatherCase{"Plain",
                   "post_message(1, \"ERROR 2421 - Could not create XMDF output file.\");",
                   {{2421, "ERROR", "could not create xmdf output file.", {}}}},
        GatherCase{"JoinedLiterals",
                   "post(\"WARNING 2391 - Exceeded limit of structure groups.  \"\n"
                   "     // the limit\n     \"Increase  the limit.\", x);",
                   {{2391, "WARNING", "exceeded limit of structure groups. increase the limit.", {}}}},
        GatherCase{"NotJoinedAcrossCode",
                   "f(\"CHECK 0008 - \" + name + \" cannot be found.\");",
                   {{8, "CHECK", "", {}}}},
        GatherCase{"ClassAtRunTime",
                   "const std::string text = std::string(error ? \"ERROR\" : \"WARNING\") + \" 2073 - Object "
                   "ignored.\";\npost(1, level + \" 2118  - Lowered SX Zpt by \" + v);",
                   {{2073, "", "object ignored.", {}}, {2118, "", "lowered sx zpt by", {}}}},
        GatherCase{"TwoNumbersInOneChoice",
                   "std::string(inside ? \"WARNING 2122\" : \"WARNING 2123\") + t",
                   {{2122, "WARNING", "", {}}, {2123, "WARNING", "", {}}}},
        GatherCase{
            "Constants",
            "inline constexpr const char* kBad = \"ERROR 2856 - Material n must be positive.\";\n"
            "const std::string_view e = R\"(UNSTABLE 2999 - \"raw\" text)\";",
            {{2856, "ERROR", "material n must be positive.", {}}, {2999, "UNSTABLE", "\"raw\" text", {}}}},
        GatherCase{"OddSeparators",
                   "fatal(\"ERROR 2705- Netcdf grid.\"); note(\"CHECK 0175 xf file incomplete\"); "
                   "g(\"ERROR 2642  - All null.\"); h(\"ERROR 0001: \\\"quoted\\\"\");",
                   {{2705, "ERROR", "netcdf grid.", {}},
                    {175, "CHECK", "xf file incomplete", {}},
                    {2642, "ERROR", "all null.", {}},
                    {1, "ERROR", "\"quoted\"", {}}}},
        GatherCase{"NotMessages",
                   "// ERROR 2001 in a comment, \"ERROR 2002 - in a comment\"\n/* \"ERROR 2003 - x\" */\n"
                   "char q = '\"'; int big = 1'000; log(\"ERROR %i: Internal error\", 3999);\n"
                   "stop(\"ERROR - Reading FEWS .xml file\"); s(\"ERROR 12345 - five digits\"); "
                   "t(\"VELIX NaN WARNING 2550: \"); u(\" 2020-10 release\");",
                   {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the rule -----------------------------------------------------------------------------

struct MeaningCase {
  const char* name;
  // `two_meanings` looks at severity and text only, so the number is 1 throughout and the place is
  // left empty.
  std::vector<Written> uses;
  // True when `two_meanings` is to return an empty string.
  bool one_meaning;
};

class Meanings : public ::testing::TestWithParam<MeaningCase> {};

TEST_P(Meanings, TellOneMessageFromTwo) {
  std::vector<const Written*> uses;
  // Taken by reference, because the addresses must point into the parameter, which outlives the
  // test body; the address of a copy would dangle after each turn.
  for (const Written& w : GetParam().uses) uses.push_back(&w);
  // The reason is printed on failure, so a case that fails for the wrong rule can be told apart.
  EXPECT_EQ(two_meanings(uses).empty(), GetParam().one_meaning) << two_meanings(uses);
}

// Covers both rules. The cases about unrelated, common-word and all-variable texts fail on the
// walk through `related`; AnotherSeverityWithItsOwnText passes that walk and fails on the
// comparison of severities.
INSTANTIATE_TEST_SUITE_P(
    Numbers, Meanings,
    ::testing::Values(
        MeaningCase{"SameTextInTwoPlaces",
                    {{1, "ERROR", "time data not in ascending order.", {}},
                     {1, "ERROR", "time data not in ascending order.", {}}},
                    true},
        MeaningCase{"VariantsOfOneMessage",
                    {{1, "ERROR", "invalid kivran path starting with - or / specified after", {}},
                     {1, "ERROR", "invalid event name starting with - or / specified after", {}}},
                    true},
        MeaningCase{"VariantsTiedByTheirSubject",
                    {{1, "ERROR", "rainfall grid dimensions are invalid.", {}},
                     {1, "ERROR", "stress ouput grid dimensions are invalid.", {}}},
                    true},
        MeaningCase{"UnrelatedTexts",
                    {{1, "ERROR", "trilist: inadequate array sizes (a, p).", {}},
                     {1, "ERROR", "rainfall hyetograph times must increase from row to row.", {}}},
                    false},
        MeaningCase{"CommonWordsTieNothing",
                    {{1, "ERROR", "could not open file", {}},
                     {1, "ERROR", "specified value in file is negative", {}}},
                    false},
        MeaningCase{"AnAllVariableTextTiesNothing",
                    {{1, "ERROR", "trilist: inadequate array sizes (a, p).", {}},
                     {1, "ERROR", "", {}},
                     {1, "ERROR", "rainfall hyetograph times must increase from row to row.", {}}},
                    false},
        MeaningCase{
            "OneMessageAtTwoSeverities",
            {{1, "ERROR", "map output interval is not specified.", {}},
             {1, "WARNING", "map output interval is not specified. defaulting to every timestep.", {}}},
            true},
        MeaningCase{"ClassPickedAtRunTime",
                    {{1, "", "object ignored. only regions used.", {}},
                     {1, "WARNING", "object ignored. only points, lines, polylines & regions used.", {}}},
                    true},
        MeaningCase{
            "AnotherSeverityWithItsOwnText",
            {{1, "WARNING", "the cell side wet/dry depth is greater than the cell wet/dry depth.", {}},
             {1, "ERROR", "the cell side wet/dry depth must be positive.", {}}},
            false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the tree -----------------------------------------------------------------------------

TEST(MessageNumbers, EachNumberHasOneMeaning) {
  // Must stay alive and unchanged to the end of the test, since the groups below hold pointers
  // into it.
  const auto all = messages_of_the_tree();
  // The gathering found the tree: well over a thousand numbered messages are written.
  ASSERT_GT(all.size(), 1000u);
  // An ordered map, so the faults are listed by ascending number.
  std::map<int, std::vector<const Written*>> by_number;
  for (const Written& w : all) by_number[w.number].push_back(&w);

  // Faults are collected and reported together, so one run shows every number that needs
  // attention.
  std::string faults;
  for (const auto& [number, uses] : by_number) {
    // Looked up before the general rule, because the messages of a listed number are expected to
    // fail that rule.
    const auto allowed = std::find_if(kAllowed.begin(), kAllowed.end(),
                                      [&](const AllowedNumber& a) { return a.number == number; });
    if (allowed != kAllowed.end()) {
      // Each use is checked on its own, and only those that fit no listed start are reported.
      for (const Written* u : uses)
        if (!allowed_message(*allowed, *u))
          faults += std::to_string(number) + ": not one of its listed messages: " + listing({u});
      continue;
    }
    // Kept in a variable because the text serves both as the verdict, empty for a pass, and as the
    // explanation in the report.
    const std::string why = two_meanings(uses);
    if (!why.empty()) faults += std::to_string(number) + ": " + why + "\n" + listing(uses);
  }
  EXPECT_TRUE(faults.empty()) << "Message numbers with two meanings:\n" << faults;
}

// Each listed number is still written with every message listed for it, so the list never
// holds a number back from the check once its second message has gone.
TEST(MessageNumbers, AllowedNumbersAreInUse) {
  const auto all = messages_of_the_tree();
  for (const AllowedNumber& a : kAllowed) {
    for (std::string_view m : a.messages) {
      // A copy of the entry with this one message, so that a match shows that `m` itself is in use
      // and not one of its neighbours.
      const AllowedNumber one{a.number, {m}, a.why};
      const bool used = std::any_of(all.begin(), all.end(), [&](const Written& w) {
        const bool run_time_class = m.starts_with("* ");
        // Narrower than `allowed_message` alone, which lets a run-time class stand for any
        // severity and an empty text for any start. Here a run-time use counts only for a "*"
        // message and an all-variable text for none; otherwise one such use would keep every
        // message of its number looking alive.
        return w.number == a.number && w.severity.empty() == run_time_class && !w.text.empty() &&
               allowed_message(one, w);
      });
      // An EXPECT, so all the listed messages that are no longer written show up in a single run.
      EXPECT_TRUE(used) << a.number << ": " << m;
    }
  }
}

}  // namespace
}  // namespace kivran::testing
