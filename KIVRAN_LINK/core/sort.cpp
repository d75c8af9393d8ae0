#include "core/sort.h"

#include <algorithm>
#include <numeric>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"

namespace kivran::core {

namespace {

void log_text(int log_unit, std::string_view text, bool end_line = true) {
  if (log_unit > 0) end_line ? write_unit_line(log_unit, text) : write_unit_text(log_unit, text);
}

void both_lines(int log_unit, std::string_view text) {
  console_line(text);
  log_text(log_unit, text);
}

std::string count_text(long long n) { return std::string(trim(int8_to_text(n))); }

// Plain character order, the shorter text filled up with blanks.
bool key_greater(std::string_view a, std::string_view b) {
  const std::size_t n = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(i < a.size() ? a[i] : ' ');
    const auto cb = static_cast<unsigned char>(i < b.size() ? b[i] : ' ');
    if (ca != cb) return ca > cb;
  }
  return false;
}

bool key_equal(std::string_view a, std::string_view b) { return trim_right(a) == trim_right(b); }

// The order of the exchange sort (passes over neighbours until one swaps nothing), got in
// O(n log n): a stable sort gives the same order, since the exchange sort never swaps equal
// entries. Its console line shows the swaps of each pass; every pass moves each entry past
// exactly one of the greater entries still before it, so pass k swaps as many entries as
// have at least k greater entries before them in the input.
template <class T, class Greater>
void exchange_order(std::vector<T>& keys, std::span<std::int32_t> order, Greater greater) {
  const std::size_t n = keys.size();
  std::vector<std::int32_t> by_rank(n);
  std::iota(by_rank.begin(), by_rank.end(), 0);
  std::stable_sort(by_rank.begin(), by_rank.end(),
                   [&](std::int32_t a, std::int32_t b) { return greater(keys[b], keys[a]); });
  std::vector<std::int32_t> rank(n);
  for (std::size_t r = 0; r < n; ++r) rank[static_cast<std::size_t>(by_rank[r])] = static_cast<std::int32_t>(r);

  // Greater entries before each one: entries of higher rank already seen (a Fenwick tree).
  std::vector<std::int32_t> tree(n + 1, 0);
  std::vector<long long> at_least(n + 1, 0);
  std::size_t passes = 0;
  for (std::size_t i = 0; i < n; ++i) {
    long long seen_not_above = 0;
    for (std::size_t k = static_cast<std::size_t>(rank[i]) + 1; k > 0; k &= k - 1) seen_not_above += tree[k];
    const auto before = static_cast<std::size_t>(static_cast<long long>(i) - seen_not_above);
    for (std::size_t k = static_cast<std::size_t>(rank[i]) + 1; k <= n; k += k & (~k + 1)) ++tree[k];
    ++at_least[before];
    passes = std::max(passes, before);
  }
  long long count = 0;
  std::vector<long long> swaps(passes + 1, 0);
  for (std::size_t k = n; k >= 1; --k) {
    count += at_least[k];
    if (k <= passes) swaps[k] = count;
  }
  std::string text;
  for (std::size_t k = 1; k <= passes; ++k) text.append(" ").append(count_text(swaps[k]));
  if (!text.empty()) console_text(text);

  std::vector<T> sorted_keys(n);
  std::vector<std::int32_t> sorted_order(n);
  for (std::size_t r = 0; r < n; ++r) {
    sorted_keys[r] = std::move(keys[static_cast<std::size_t>(by_rank[r])]);
    sorted_order[r] = order[static_cast<std::size_t>(by_rank[r])];
  }
  keys = std::move(sorted_keys);
  std::copy(sorted_order.begin(), sorted_order.end(), order.begin());
}

void start_ordering(int log_unit, std::string_view label) {
  const std::string line = " Alphanumerically ordering " + std::string(trim(label)) + " IDs...";
  console_text(line);
  log_text(log_unit, line, false);
}

void end_ordering(int log_unit) {
  console_line();
  console_line("...done");
  log_text(log_unit, "...done");
}

std::string duplicate_text(std::string_view label, std::string_view id, long long count) {
  return "ERROR 1370 - " + std::string(trim(label)) + " ID \"" + std::string(trim(id)) +
         "\" occurs " + count_text(count) + " times (IDs must be unique).";
}

void reset_order(std::span<std::int32_t> order) { std::iota(order.begin(), order.end(), 1); }

}  // namespace

void aorder(int log_unit, const std::vector<std::string>& ids, std::vector<std::string>& keys,
            std::span<std::int32_t> order, bool return_order, std::string_view label, int digits,
            bool located, std::span<const double> x, std::span<const double> y) {
  const std::size_t n = ids.size();
  start_ordering(log_unit, label);
  keys.assign(n, std::string());
  for (std::size_t i = 0; i < n; ++i) {
    std::int64_t value = 0;
    if (str_is_digits(ids[i]) && parse_int(trim(ids[i]), value)) {
      keys[i] = std::string(trim(int8_to_text_zero_padded(value, std::min(digits, 20))));
    } else {
      keys[i] = str_upper(str_adjustl_trim(str_remove_tabs(ids[i])));
    }
  }
  reset_order(order.first(n));
  exchange_order(keys, order, [](const std::string& a, const std::string& b) { return key_greater(a, b); });
  end_ordering(log_unit);

  both_lines(log_unit, " Checking for duplicate " + std::string(trim(label)) + " IDs...");
  bool duplicates = false;
  for (std::size_t i = 0; i < n;) {
    std::size_t j = i + 1;
    while (j < n && key_equal(keys[j], keys[i])) ++j;
    if (j - i >= 2) {
      duplicates = true;
      const std::string& first_id = core::at1(ids, order[i]);
      for (std::size_t k = i; k < j; ++k) {
        const auto pos = core::index0(order[k]);
        post_message(1, duplicate_text(label, first_id, static_cast<long long>(j - i)), {}, {},
                     located ? x[pos] : kNoLocation, located ? y[pos] : kNoLocation);
      }
    }
    i = j;
  }
  both_lines(log_unit, "...done");
  if (duplicates) gis_exits();
  if (!return_order) reset_order(order.first(n));
}

void iorder(int log_unit, std::span<const std::int32_t> ids, std::span<std::int32_t> order,
            bool return_order, std::string_view label) {
  const std::size_t n = ids.size();
  both_lines(log_unit, "Checking for duplicate " + std::string(trim(label)) + " IDs...");
  std::vector<bool> marked(n, false);
  bool duplicates = false;
  for (std::size_t i = 0; i < n; ++i) {
    if (marked[i]) continue;
    long long count = 0;
    for (std::size_t j = i + 1; j < n; ++j) {
      if (!marked[j] && ids[j] == ids[i]) {
        marked[j] = true;
        ++count;
      }
    }
    if (count > 0) {
      duplicates = true;
      post_message(1, duplicate_text(label, count_text(ids[i]), count + 1));
    }
  }
  both_lines(log_unit, "...done");
  if (duplicates) gis_exits();
  reset_order(order.first(n));
  if (!return_order) return;
  // IDs are unique here, so ascending value order is the order of the values themselves.
  std::stable_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(n),
                   [&](std::int32_t a, std::int32_t b) { return ids[a - 1] < ids[b - 1]; });
}

void rorder(int log_unit, std::span<const real> values, std::span<real> sorted,
            std::span<std::int32_t> order, bool return_order, std::string_view label) {
  const std::size_t n = values.size();
  start_ordering(log_unit, label);
  std::vector<real> work(values.begin(), values.end());
  reset_order(order.first(n));
  exchange_order(work, order, [](real a, real b) { return a > b; });
  std::copy(work.begin(), work.end(), sorted.begin());
  end_ordering(log_unit);
  both_lines(log_unit, " Checking for duplicate " + std::string(trim(label)) + " IDs...");
  both_lines(log_unit, "...done");
  if (!return_order) reset_order(order.first(n));
}

}  // namespace kivran::core
