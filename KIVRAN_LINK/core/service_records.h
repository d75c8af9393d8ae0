#pragma once
// The service records of a run: the tables of function pointers through which a folder
// reaches a subsystem above it (or a test stands in for its own routines), filled once at
// start-up by the wiring list in stages/. Each record names its fields once, right after its
// accessor:
//
//   struct CouplingStepServices { int (*jolda_step)(...) = nullptr; void (*push_links)() = nullptr; };
//   CouplingStepServices& coupling_step_services();
//   KIVRAN_SERVICES(coupling_step_services, jolda_step, push_links)
//
// The list is checked where the header compiles: every field named is a function pointer
// (or an array of them), and the fields named fill the record from its first byte to its
// last with no field named twice, so a field added without being listed does not build. A
// single pointer behind an accessor returning a reference to it is named with
// KIVRAN_SERVICE_HOOK(accessor). Both register what they name; the wiring test walks every
// registered record and field.

#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <type_traits>

namespace kivran::core {

// Called once per pointer of a record: its field name (an array's element as "name[k]"), its
// address and whether it holds a routine.
struct ServiceVisitor {
  virtual void field(std::string_view name, const void* address, bool set) = 0;

 protected:
  ~ServiceVisitor() = default;
};

struct ServiceRecord {
  std::string_view name;  // the record's accessor
  void (*walk)(ServiceVisitor& visitor);
};

// Every record whose header a linked source includes, in no particular order.
std::span<const ServiceRecord> service_records();
bool add_service_record(std::string_view name, void (*walk)(ServiceVisitor& visitor));

// The wiring list's installs: each fills one field and notes its address, so that the wiring
// test can tell a field filled twice and a field outside every registered record.
void note_installed(const void* field);
std::span<const void* const> installed_fields();
void forget_installed_fields();

template <class F>
void install(F& field, std::type_identity_t<F> routine) {
  note_installed(&field);
  field = routine;
}

namespace service_detail {

template <class T>
struct is_service : std::false_type {};
template <class R, class... A>
struct is_service<R (*)(A...)> : std::true_type {};
template <class R, class... A>
struct is_service<R (*)(A...) noexcept> : std::true_type {};
template <class T, std::size_t N>
struct is_service<std::array<T, N>> : is_service<T> {};

template <class F>
void visit(ServiceVisitor& v, std::string_view name, const F& f) {
  v.field(name, &f, f != nullptr);
}

void visit_element(ServiceVisitor& v, std::string_view name, std::size_t k, const void* address, bool set);

template <class F, std::size_t N>
void visit(ServiceVisitor& v, std::string_view name, const std::array<F, N>& fs) {
  for (std::size_t k = 0; k < N; ++k) visit_element(v, name, k, &fs[k], fs[k] != nullptr);
}

struct Extent {
  std::size_t offset = 0, size = 0;
};

// True when the fields lie end to end from the record's first byte to its last, in any order.
template <std::size_t N>
constexpr bool fill_record(std::size_t record_size, std::array<Extent, N> f) {
  for (std::size_t i = 1; i < N; ++i)
    for (std::size_t j = i; j > 0 && f[j].offset < f[j - 1].offset; --j) {
      const Extent t = f[j];
      f[j] = f[j - 1];
      f[j - 1] = t;
    }
  std::size_t end = 0;
  for (const Extent& e : f) {
    if (e.offset != end) return false;
    end += e.size;
  }
  return end == record_size;
}

}  // namespace service_detail
}  // namespace kivran::core

// A for-each over up to 256 macro arguments, each handed to m with the fixed argument r.
#define KIVRAN_PP_PARENS ()
#define KIVRAN_PP_EXPAND(...) KIVRAN_PP_EXPAND4(KIVRAN_PP_EXPAND4(KIVRAN_PP_EXPAND4(KIVRAN_PP_EXPAND4(__VA_ARGS__))))
#define KIVRAN_PP_EXPAND4(...) KIVRAN_PP_EXPAND3(KIVRAN_PP_EXPAND3(KIVRAN_PP_EXPAND3(KIVRAN_PP_EXPAND3(__VA_ARGS__))))
#define KIVRAN_PP_EXPAND3(...) KIVRAN_PP_EXPAND2(KIVRAN_PP_EXPAND2(KIVRAN_PP_EXPAND2(KIVRAN_PP_EXPAND2(__VA_ARGS__))))
#define KIVRAN_PP_EXPAND2(...) KIVRAN_PP_EXPAND1(KIVRAN_PP_EXPAND1(KIVRAN_PP_EXPAND1(KIVRAN_PP_EXPAND1(__VA_ARGS__))))
#define KIVRAN_PP_EXPAND1(...) __VA_ARGS__
#define KIVRAN_PP_FOR_EACH(m, r, ...) __VA_OPT__(KIVRAN_PP_EXPAND(KIVRAN_PP_FOR_EACH_STEP(m, r, __VA_ARGS__)))
#define KIVRAN_PP_FOR_EACH_STEP(m, r, a, ...) m(r, a) __VA_OPT__(KIVRAN_PP_FOR_EACH_AGAIN KIVRAN_PP_PARENS(m, r, __VA_ARGS__))
#define KIVRAN_PP_FOR_EACH_AGAIN() KIVRAN_PP_FOR_EACH_STEP

#define KIVRAN_SERVICE_RECORD_TYPE(accessor) std::remove_reference_t<decltype(accessor())>
#define KIVRAN_SERVICE_CHECK_(R, f)                                                                    \
  static_assert(::kivran::core::service_detail::is_service<decltype(R::f)>::value,                      \
                "a service record holds only function pointers: " #f);
#define KIVRAN_SERVICE_EXTENT_(R, f) ::kivran::core::service_detail::Extent{offsetof(R, f), sizeof(R::f)},
#define KIVRAN_SERVICE_VISIT_(r, f) ::kivran::core::service_detail::visit(v, #f, r.f);

// After `accessor`'s declaration, in its namespace: the record's fields, each once.
#define KIVRAN_SERVICES(accessor, ...)                                                                 \
  KIVRAN_PP_FOR_EACH(KIVRAN_SERVICE_CHECK_, KIVRAN_SERVICE_RECORD_TYPE(accessor), __VA_ARGS__)          \
  static_assert(std::is_standard_layout_v<KIVRAN_SERVICE_RECORD_TYPE(accessor)>);                      \
  static_assert(::kivran::core::service_detail::fill_record(                                           \
                    sizeof(KIVRAN_SERVICE_RECORD_TYPE(accessor)),                                       \
                    std::array{KIVRAN_PP_FOR_EACH(KIVRAN_SERVICE_EXTENT_, KIVRAN_SERVICE_RECORD_TYPE(accessor), \
                                                  __VA_ARGS__)}),                                       \
                "every field of the record " #accessor " is listed once in KIVRAN_SERVICES");          \
  inline const bool kServicesAdded_##accessor = ::kivran::core::add_service_record(                    \
      #accessor, [](::kivran::core::ServiceVisitor& v) {                                                \
        auto& record = accessor();                                                                     \
        KIVRAN_PP_FOR_EACH(KIVRAN_SERVICE_VISIT_, record, __VA_ARGS__)                                 \
      });

// After the declaration of `accessor`, a function returning a reference to a single pointer.
#define KIVRAN_SERVICE_HOOK(accessor)                                                                  \
  static_assert(::kivran::core::service_detail::is_service<std::remove_reference_t<decltype(accessor())>>::value, \
                "a service hook is a function pointer: " #accessor);                                   \
  inline const bool kServicesAdded_##accessor = ::kivran::core::add_service_record(                    \
      #accessor, [](::kivran::core::ServiceVisitor& v) { ::kivran::core::service_detail::visit(v, #accessor, accessor()); });
