// Another run of the same model started at the same moment, in one process: loaded into the
// console program (LD_PRELOAD), it makes every folder under KIVRAN_OTHER_RUN_UNDER that the
// program is about to make, or has just failed to open a file in, exactly then, as a run
// beside it would. The program then always meets the moments a burst of runs meets only now
// and again:
// - a folder it makes is there already ("not made by this call");
// - an output opening fails for a missing folder that is there by the time it looks;
// - with KIVRAN_OTHER_RUN_DELETES, the file it names is deleted (by the other run, or by a
//   user tidying up) just before the program first opens it again to write more, after the
//   program has looked that it is there.
// Nothing else changes: every call still does what it did, on the real file system.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

template <class F>
F real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

using MkdirFn = int (*)(const char*, mode_t);

int real_mkdir(const char* path, mode_t mode) {
  static const MkdirFn fn = real<MkdirFn>("mkdir");
  return fn(path, mode);
}

// `path` from the root (a relative one from the working folder).
std::string absolute(const char* path) {
  if (path[0] == '/') return path;
  char here[4096];
  if (::getcwd(here, sizeof here) == nullptr) return path;
  return std::string(here) + "/" + path;
}

// True when `path` lies under the folder the other run shares.
bool shared(const char* path) {
  const char* under = std::getenv("KIVRAN_OTHER_RUN_UNDER");
  if (under == nullptr || *under == '\0' || path == nullptr || *path == '\0') return false;
  return absolute(path).rfind(under, 0) == 0;
}

bool is_folder(const std::string& path) {
  struct stat s {};
  return ::stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

using FopenFn = FILE* (*)(const char*, const char*);

// What the other run did, a line each, in KIVRAN_OTHER_RUN_LOG when given (so that a test
// knows it was there at all).
void note(const char* what, const std::string& folder) {
  const char* log = std::getenv("KIVRAN_OTHER_RUN_LOG");
  if (log == nullptr || *log == '\0') return;
  static const FopenFn fn = real<FopenFn>("fopen");
  if (FILE* f = fn(log, "a")) {
    std::fprintf(f, "%s %s\n", what, folder.c_str());
    std::fclose(f);
  }
}

// The other run makes the folder of `path` with every folder above it.
void other_run_makes_folder_of(const char* path) {
  std::string folder = absolute(path);
  const std::size_t slash = folder.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return;
  folder.resize(slash);
  if (is_folder(folder)) return;
  for (std::size_t p = folder.find('/', 1); p != std::string::npos; p = folder.find('/', p + 1))
    real_mkdir(folder.substr(0, p).c_str(), 0777);
  real_mkdir(folder.c_str(), 0777);
  note("made after a failed opening:", folder);
}

bool writes(const char* mode) { return mode != nullptr && std::strpbrk(mode, "wa+") != nullptr; }
bool writes(int flags) { return (flags & (O_WRONLY | O_RDWR | O_CREAT)) != 0; }

// After a failed opening for writing: a missing folder is made by the other run, and the
// opening's own failure stands.
void after_failed_opening(const char* path, bool for_writing) {
  const int err = errno;
  if (err == ENOENT && for_writing && shared(path)) other_run_makes_folder_of(path);
  errno = err;
}

}  // namespace

// Seen by the program in place of the C library's own (the build hides symbols by default).
#define OTHER_RUN_CALL extern "C" __attribute__((visibility("default")))

OTHER_RUN_CALL int mkdir(const char* path, mode_t mode) {
  // The other run is first.
  if (shared(path) && real_mkdir(path, mode) == 0) note("made first:", absolute(path));
  return real_mkdir(path, mode);
}

OTHER_RUN_CALL FILE* fopen(const char* path, const char* mode) {
  static const FopenFn fn = real<FopenFn>("fopen");
  FILE* f = fn(path, mode);
  if (f == nullptr) after_failed_opening(path, writes(mode));
  return f;
}

OTHER_RUN_CALL FILE* fopen64(const char* path, const char* mode) {
  static const FopenFn fn = real<FopenFn>("fopen64");
  FILE* f = fn(path, mode);
  if (f == nullptr) after_failed_opening(path, writes(mode));
  return f;
}

// The file of KIVRAN_OTHER_RUN_DELETES goes just before its first opening to write more.
static void maybe_deleted_before(const char* path, int flags) {
  static bool deleted = false;
  const char* gone = std::getenv("KIVRAN_OTHER_RUN_DELETES");
  if (deleted || gone == nullptr || *gone == '\0' || path == nullptr || *path == '\0') return;
  if ((flags & O_ACCMODE) == O_RDONLY || (flags & O_CREAT) != 0 || absolute(path) != gone) return;
  if (::access(gone, F_OK) != 0) return;  // not made yet: an opening to make it may try this first
  deleted = true;
  ::unlink(gone);
  note("deleted before its opening:", gone);
}

// open() and open64() alike: the mode only when a file may be made.
using OpenFn = int (*)(const char*, int, ...);
static int opened(const char* name, const char* path, int flags, va_list ap) {
  const OpenFn fn = real<OpenFn>(name);
  const mode_t mode = (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(ap, int)) : 0;
  maybe_deleted_before(path, flags);
  const int fd = fn(path, flags, mode);
  if (fd < 0) after_failed_opening(path, writes(flags));
  return fd;
}

OTHER_RUN_CALL int open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const int fd = opened("open", path, flags, ap);
  va_end(ap);
  return fd;
}

OTHER_RUN_CALL int open64(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const int fd = opened("open64", path, flags, ap);
  va_end(ap);
  return fd;
}
