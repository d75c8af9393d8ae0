# The report of bench/peak_arrays.c by allocating place: resident and mapped bytes at the
# peak, and bytes a cell, of the arrays of 1 MB or more.
#   python3 bench/peak_arrays.py REPORT CELLS [MIN_BYTES]
import sys, re, subprocess, collections
path, cells = sys.argv[1], float(sys.argv[2]); minb = float(sys.argv[3]) if len(sys.argv) > 3 else 2e6
maps = []; peak = 0
for l in open(path):
    if l.startswith('PEAK_RSS'): peak = int(l.split()[1])
    elif l.startswith('MAP'): _, a, b = l.split(); maps.append([int(a), int(b), []])
    else:
        m = re.match(r'\s*(\S+?)\((.*?)\) \[', l)
        if m: maps[-1][2].append((m.group(1), m.group(2)))
need = collections.defaultdict(set)
for _, _, fr in maps:
    for lib, off in fr:
        if off.startswith('+'): need[lib].add(off[1:])
names = {}
for lib, offs in need.items():
    offs = sorted(offs)
    out = subprocess.run(['addr2line', '-f', '-C', '-e', lib] + offs, capture_output=True, text=True).stdout.split('\n')
    for k, o in enumerate(offs): names[(lib, '+' + o)] = out[2 * k] if 2 * k < len(out) else '??'
noise = re.compile(r'^mmap|^_Zn|^_Zd|allocate_large_pages|LargePageAllocator|ZeroedArray|std::|__gnu_cxx|operator new|malloc|sysmalloc|_int_|posix_memalign|aligned_alloc|^\?\?|tcache|alloc_new_heap|arena|pthread|clone|start_thread|__libc|gomp|GOMP|omp_')
agg = collections.defaultdict(lambda: [0, 0, 0])
for size, res, fr in maps:
    fn = [names.get(f, f[1]) for f in fr]
    fn = [re.sub(r'\(.*', '', re.sub(r'kivran::|\(anonymous namespace\)::', '', f)) for f in fn]
    key = [f for f in fn if not noise.search(f)][:3]
    k = ' < '.join(key) if key else 'other: ' + ' < '.join(fn[:3])
    agg[k][0] += size; agg[k][1] += res; agg[k][2] += 1
tot_res = sum(x[1] for x in agg.values())
print('peak resident %.1f MB; in mappings of 1 MB or more %.1f MB' % (peak / 1e6, tot_res / 1e6))
for k, (s, r, n) in sorted(agg.items(), key=lambda x: -x[1][1]):
    if r >= minb or s >= 4 * minb: print('%7.1f MB res %7.1f MB mapped %6.1f B/cell x%-3d %s' % (r / 1e6, s / 1e6, r / cells, n, k[:150]))
