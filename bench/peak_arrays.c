// Preloaded into the program (bench/peak_arrays.sh): records every mapping and heap block of
// 1 MB or more with its call stack; a sampler thread keeps, at the process's largest resident
// set, how much of each was resident (the kernel's page map: a page counts when it is present
// and is not the shared zero page that a read of an unwritten page maps, which the resident
// set does not count either), and the report is written at exit to the file
// PEAK_ARRAYS_OUT names. The program's own heap hands blocks of 256 KB or more out as
// mappings of their own, so every large array is one entry.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <fcntl.h>
#include <stdint.h>
#include <sys/mman.h>
#include <unistd.h>
#define MAXE 8192
#define NF 24
typedef struct { char* a; size_t len; int nf; void* f[NF]; size_t res; } E;
static E tab[MAXE], snap[MAXE];
static int ntab, nsnap;
static long peak_pages, snap_rss;
static pthread_mutex_t mu = PTHREAD_MUTEX_INITIALIZER;
static __thread int inside;
static void* (*real_mmap)(void*, size_t, int, int, int, off_t);
static int (*real_munmap)(void*, size_t);
static void* (*real_mremap)(void*, size_t, size_t, int, ...);
static volatile int stop;
static unsigned char vec[1 << 20];
static void init_real(void) {
  if (!real_mmap) { real_mmap = dlsym(RTLD_NEXT, "mmap"); real_munmap = dlsym(RTLD_NEXT, "munmap"); real_mremap = dlsym(RTLD_NEXT, "mremap"); }
}
static void add(void* p, size_t len) {
  if (len < (1 << 20) || p == MAP_FAILED) return;
  E e; e.a = p; e.len = len; e.res = 0; e.nf = 0;
  if (!inside) { inside = 1; e.nf = backtrace(e.f, NF); inside = 0; }
  pthread_mutex_lock(&mu);
  if (ntab < MAXE) tab[ntab++] = e;
  pthread_mutex_unlock(&mu);
}
static void drop(void* p, size_t len) {
  char* a = p; pthread_mutex_lock(&mu);
  for (int i = 0; i < ntab; ++i)
    if (tab[i].a >= a && tab[i].a < a + len) { tab[i] = tab[--ntab]; --i; }
    else if (a > tab[i].a && a < tab[i].a + tab[i].len) tab[i].len = a - tab[i].a;
  pthread_mutex_unlock(&mu);
}
void* mmap(void* a, size_t l, int pr, int fl, int fd, off_t o) {
  init_real(); void* p = real_mmap(a, l, pr, fl, fd, o);
  if (fd < 0 || (fl & MAP_ANONYMOUS)) { if (a && (fl & MAP_FIXED)) drop(a, l); add(p, l); }
  return p;
}
void* mmap64(void* a, size_t l, int pr, int fl, int fd, off_t o) { return mmap(a, l, pr, fl, fd, o); }
int munmap(void* a, size_t l) { init_real(); drop(a, l); return real_munmap(a, l); }
void* mremap(void* a, size_t ol, size_t nl, int fl, ...) {
  init_real(); void* na = NULL;
  if (fl & MREMAP_FIXED) { va_list ap; va_start(ap, fl); na = va_arg(ap, void*); va_end(ap); }
  void* p = real_mremap(a, ol, nl, fl, na);
  if (p != MAP_FAILED) { pthread_mutex_lock(&mu);
    for (int i = 0; i < ntab; ++i) if (tab[i].a == a) { tab[i].a = p; tab[i].len = nl; }
    pthread_mutex_unlock(&mu); }
  return p;
}

extern void* __libc_malloc(size_t); extern void __libc_free(void*); extern void* __libc_calloc(size_t, size_t);
extern void* __libc_realloc(void*, size_t); extern void* __libc_memalign(size_t, size_t);
static void drop_exact(void* p) {
  if (!p || ntab == 0) return; pthread_mutex_lock(&mu);
  for (int i = 0; i < ntab; ++i) if (tab[i].a == p) { tab[i] = tab[--ntab]; break; }
  pthread_mutex_unlock(&mu);
}
void* malloc(size_t n) { void* p = __libc_malloc(n); if (p && n >= (1 << 20)) add(p, n); return p; }
void* calloc(size_t a, size_t b) { void* p = __libc_calloc(a, b); if (p && a * b >= (1 << 20)) add(p, a * b); return p; }
void free(void* p) { if (p) drop_exact(p); __libc_free(p); }
void* realloc(void* q, size_t n) { drop_exact(q); void* p = __libc_realloc(q, n); if (p && n >= (1 << 20)) add(p, n); return p; }
void* memalign(size_t al, size_t n) { void* p = __libc_memalign(al, n); if (p && n >= (1 << 20)) add(p, n); return p; }
void* aligned_alloc(size_t al, size_t n) { return memalign(al, n); }
int posix_memalign(void** r, size_t al, size_t n) { void* p = memalign(al, n); if (!p) return 12; *r = p; return 0; }
static int pagemap = -1;
static uint64_t zero_pfn = (uint64_t)-1, huge_zero_pfn = (uint64_t)-1;
static uint64_t entries[1 << 17];
static uint64_t pfn_of(uint64_t e) { return e & ((1ULL << 55) - 1); }
static size_t resident(char* a, size_t len) {
  size_t pg = 4096, n = 0; char* s = (char*)((unsigned long)a & ~(pg - 1));
  size_t total = (a + len - s + pg - 1) / pg;
  if (pagemap < 0) {  /* no page map: every present page, zero pages too */
    for (size_t k = 0; k < total; k += sizeof vec) {
      size_t m = total - k < sizeof vec ? total - k : sizeof vec;
      if (mincore(s + k * pg, m * pg, vec) != 0) return (size_t)-1;
      for (size_t j = 0; j < m; ++j) n += vec[j] & 1;
    }
    return n * pg;
  }
  const size_t batch = sizeof entries / sizeof entries[0];
  for (size_t k = 0; k < total; k += batch) {
    size_t m = total - k < batch ? total - k : batch;
    off_t at = (off_t)(((unsigned long)s / pg + k) * sizeof(uint64_t));
    ssize_t got = pread(pagemap, entries, m * sizeof(uint64_t), at);
    if (got < 0) return (size_t)-1;
    m = (size_t)got / sizeof(uint64_t);
    for (size_t j = 0; j < m; ++j) {
      const uint64_t f = pfn_of(entries[j]);
      n += (entries[j] >> 63) && f != zero_pfn && (f < huge_zero_pfn || f >= huge_zero_pfn + 512);
    }
  }
  return n * pg;
}
/* The page map, and the frames of the zero pages (a read of a fresh page maps one); without
   the frames (not root), present pages are counted as mincore counts them. */
static void open_pagemap(void) {
  pagemap = open("/proc/self/pagemap", O_RDONLY);
  if (pagemap < 0) return;
  volatile char* p = real_mmap(NULL, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) { close(pagemap); pagemap = -1; return; }
  (void)p[0];
  uint64_t e = 0;
  if (pread(pagemap, &e, sizeof e, (off_t)((unsigned long)p / 4096 * sizeof e)) != sizeof e || pfn_of(e) == 0) {
    close(pagemap); pagemap = -1;
  } else {
    zero_pfn = pfn_of(e);
  }
  real_munmap((void*)p, 4096);
  /* The huge zero page, which a read maps in a region that asked for large pages. */
  const size_t huge = 2u << 20;
  char* r = real_mmap(NULL, 2 * huge, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (r == MAP_FAILED || pagemap < 0) return;
  volatile char* h = (char*)(((unsigned long)r + huge - 1) & ~(huge - 1));
  madvise((void*)h, huge, MADV_HUGEPAGE);
  (void)h[0];
  if (pread(pagemap, &e, sizeof e, (off_t)((unsigned long)h / 4096 * sizeof e)) == sizeof e && (e >> 63) &&
      pfn_of(e) != zero_pfn)
    huge_zero_pfn = pfn_of(e);
  real_munmap(r, 2 * huge);
}
static void* sampler(void* x) {
  (void)x; char buf[128];
  while (!stop) {
    FILE* f = fopen("/proc/self/statm", "r"); long sz = 0, rss = 0;
    if (f) { if (fscanf(f, "%ld %ld", &sz, &rss) != 2) rss = 0; fclose(f); }
    if (rss > peak_pages) {
      peak_pages = rss; pthread_mutex_lock(&mu);
      for (int i = 0; i < ntab; ++i) { snap[i] = tab[i]; snap[i].res = resident(tab[i].a, tab[i].len); }
      nsnap = ntab; snap_rss = rss; pthread_mutex_unlock(&mu);
    }
    usleep(3000); (void)buf;
  }
  return NULL;
}
__attribute__((constructor)) static void start(void) {
  init_real(); open_pagemap(); void* f[4]; inside = 1; backtrace(f, 4); inside = 0;
  pthread_t t; pthread_create(&t, NULL, sampler, NULL); pthread_detach(t);
}
__attribute__((destructor)) static void finish(void) {
  stop = 1; const char* out = getenv("PEAK_ARRAYS_OUT"); if (!out) return;
  FILE* f = fopen(out, "w"); if (!f) return;
  fprintf(f, "PEAK_RSS %ld\n", snap_rss * 4096);
  for (int i = 0; i < nsnap; ++i) {
    fprintf(f, "MAP %zu %zu\n", snap[i].len, snap[i].res);
    char** s = backtrace_symbols(snap[i].f, snap[i].nf);
    for (int k = 1; s && k < snap[i].nf; ++k) fprintf(f, "  %s\n", s[k]);
  }
  fclose(f);
}
