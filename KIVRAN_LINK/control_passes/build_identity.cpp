#include "control_passes/build_identity.h"

#include <omp.h>

#include "control_passes/first_pass_settings.h"
#include "control_passes/output_selection.h"
#include "core/commands.h"
#include "core/console.h"
#include "core/numbers.h"
#include "core/text.h"
#include "kivran/module_reset.h"

namespace kivran::control_passes {
namespace {

constexpr std::string_view kMetres = "m";
constexpr std::string_view kFeet = "ft";

BuildIdentity g_identity;
RunDefaults g_defaults;
UnitConstants g_units;
BuildDefaultHooks g_hooks;

std::string compiler_name() {
#if defined(__clang__)
  return "Compiler: clang " __clang_version__;
#elif defined(__GNUC__)
  return "Compiler: g++ " __VERSION__;
#else
  return "Compiler: unknown";
#endif
}

}  // namespace

BuildIdentity& build_identity() { return g_identity; }
RunDefaults& run_defaults() { return g_defaults; }
UnitConstants& unit_constants() { return g_units; }
BuildDefaultHooks& build_default_hooks() { return g_hooks; }

[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  g_identity = BuildIdentity{};
  g_defaults = RunDefaults{};
  g_units = UnitConstants{};
  g_hooks = BuildDefaultHooks{};
});

std::int32_t usable_thread_count(int reported) { return reported < 1 ? 1 : reported; }

void set_build_defaults(bool first_caller, bool second_caller) {
  BuildIdentity& b = build_identity();
  b.build_identifier = std::string("2020-10-AC-") + kPrecisionTag + "-w64";
  b.build_text = "Build: " + b.build_identifier;
  b.release_text = "2020-10";
  b.compiler_text = std::string(core::trim_right(compiler_name())) +
                    (kRealBytes == 8 ? "; Double Precision; 64-bit" : "; Single Precision; 64-bit");
  b.real_width = kRealBytes;
  b.cache_extension = ".xf" + std::to_string(kRealBytes);
  b.nested_file_message = "ERROR 0001 - Exceeded limit of nested files (ie. of \"Read File\" files).";
  b.platform_text = "w64";
  core::parse_build_number(b.build_text, b.build_number);

  b.thread_count = usable_thread_count(omp_get_max_threads());
  core::console_line();
  core::console_line("Max CPU threads available = " + std::to_string(b.thread_count));

  // The US flag is cleared below, after the offsets have seen it.
  const bool us = unit_constants().us_customary;
  run_defaults() = RunDefaults{};
  run_defaults().solver_cpu_threads = (first_caller || second_caller) ? 8 : 4;
  if (us) {
    run_defaults().pit_channel_offset = real(32.80833333);
    run_defaults().wll_vertical_offset = real(32.80833333);
  }
  first_pass_settings().reset();
  reset_output_selections();
  unit_constants().us_customary = false;
  if (g_hooks.xmdf_retry_init != nullptr) g_hooks.xmdf_retry_init();
  if (g_hooks.ts_nc_variable_names != nullptr) g_hooks.ts_nc_variable_names();
}

void set_us_units() {
  UnitConstants& u = unit_constants();
  // The offsets' defaults follow the unit system chosen by the control file; the commands
  // that set them are read after it.
  const real offset = u.us_customary ? real(32.80833333) : real(10.0);
  run_defaults().pit_channel_offset = offset;
  run_defaults().wll_vertical_offset = offset;
  u.length_unit = kMetres;
  if (u.us_customary) {
    u.manning_factor = real(1.48591758623519);
    u.manning_factor_squared = real(2.207951073083014);
    u.sweep_coefficient = real(4.319067617841443);
    u.gravity = real(32.18497499673);
    u.gravity_copy = real(32.18497499673);
    u.length_unit = kFeet;
  } else {
    u.manning_factor = real(1.0);
    u.manning_factor_squared = real(1.0);
    u.sweep_coefficient = real(2.906667);
    u.gravity = real(9.81);
    u.gravity_copy = real(9.81);
  }
}

}  // namespace kivran::control_passes
