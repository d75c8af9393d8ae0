// Two-dimensional domain blocks, the 1D/2D linkage, sub-domain layers and cell size factors.

#include "commands/command_chain.h"
#include "core/console.h"
#include "core/numbers.h"
#include "core/text.h"

namespace kivran::commands {

namespace {

void start_2d_domain(const CommandText& t) {
  InterpreterState& st = interpreter_state();
  DomainSettings& dom = control_settings().domains;
  if (++dom.two_d_domain_count > kMaxDomains)
    fatal_message("ERROR 2101 - Exceeded maximum allowable number of 2D domains of " +
                  std::string(core::trim(core::int_to_text(kMaxDomains))));
  const int d = dom.two_d_domain_count;
  const auto di = static_cast<std::size_t>(d);
  if (st.domain_block_depth > 0) {
    const int parent = core::at1(st.domain_block_stack, st.domain_block_depth);
    dom.embedded_domains = true;
    at1(dom.domain_parent, di) = parent;
    at1(dom.domain_has_embedded, static_cast<std::size_t>(parent)) = true;
  }
  if (++st.domain_block_depth > kMaxDomainLevels)
    fatal_message("ERROR 2102 - Exceeded limit on number of levels of embedded 2D Domains.");
  core::at1(st.domain_block_stack, st.domain_block_depth) = d;
  std::string name = core::str_adjustl_trim(t.value);
  if (core::str_is_blank(name))
    name = "Domain_" + std::string(core::trim(core::int_to_text_zero_padded(d, 3)));
  at1(dom.two_d_domain_name, di) = name.substr(0, 12);
  st.in_domain_block = true;
  echo("set to 2D domain " + std::string(core::trim(core::int_to_text(d))) + " with name \"" +
       at1(dom.two_d_domain_name, di) + "\"");
}

void end_2d_domain(const CommandText&) {
  InterpreterState& st = interpreter_state();
  if (st.domain_block_depth == 0)
    fatal_message("ERROR 2103 - No \"Start 2D Domain\" for \"End 2D Domain\" command.");
  --st.domain_block_depth;
  st.in_domain_block = st.domain_block_depth > 0;
}

void switch_linkage_on(std::string_view how) {
  DomainSettings& dom = control_settings().domains;
  if (dom.linkage_1d2d) return;
  dom.linkage_1d2d = true;
  core::console_line();
  console_and_log(how);
}

void one_d_prefix(const CommandText&) {
  if (first_pass_view().defaults_level() >= 2016)
    switch_linkage_on("1D/2D linkage activated via 1D prefix in command.");
}

// The 1D network reader reads the block; this reading passes over it unseen.
void start_1d_domain(const CommandText& t) {
  interpreter_state().walker.skip_one_d_domain(t.value);
  switch_linkage_on("1D/2D linkage activated via Start 1D Domain command.");
}

void sub_domain(const CommandText& t) {
  const auto d = static_cast<std::size_t>(domain_of_command());
  at1(control_settings().domains.subdomain_file, d) = joined_name(t.value);
  echo_file_set(t.value);
}

void cell_size_reduction_factor(const CommandText& t) {
  const auto d = static_cast<std::size_t>(domain_of_command());
  const real factor = read_real(t.value);
  at1(control_settings().domains.cell_size_reduction_factor, d) = factor;
  echo("set to" + core::edit_f_whole(factor, 4, 0));
}

constexpr CommandRule kRules[] = {
    {"START 2D DOMAIN", MatchKind::contains, {}, {}, start_2d_domain, "Start 2D Domain"},
    {"END 2D DOMAIN", MatchKind::contains, {}, {}, end_2d_domain, "End 2D Domain"},
    {"1D", MatchKind::prefix, {}, {}, one_d_prefix, "1D Output Interval"},
    {"START 1D DOMAIN", MatchKind::contains, {}, {}, start_1d_domain, "Start 1D Domain"},
    {"SUB DOMAIN", MatchKind::read_gis, {}, {}, sub_domain, "Read MI Sub Domain"},
    {"CELL SIZE REDUCTION FACTOR", MatchKind::contains, {}, {}, cell_size_reduction_factor,
     "Cell Size Reduction Factor"},
};

}  // namespace

std::span<const CommandRule> domain_rules() { return kRules; }

}  // namespace kivran::commands
