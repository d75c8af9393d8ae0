# The two commands of the README: `make test` and `make demo` (and `make build`, `make bench`).
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test test-sanitize fuzz fuzz-corpus demo bench clean

all: build

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 1200

# The tests once more, double precision only, with AddressSanitizer and
# UndefinedBehaviorSanitizer; a report ends the test program, so the target fails.
test-sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Release -DKIVRAN_SANITIZE=ON \
	  -DKIVRAN_BUILD_BENCH=OFF -DKIVRAN_PRECISIONS=DP
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS) --timeout 1800

# Every fuzz target for FUZZ_SECONDS, side by side (clang 14); stops at the first finding.
fuzz:
	bash scripts/install-deps.sh --fuzz
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_BUILD=$(FUZZ_BUILD) JOBS=$(JOBS) bash scripts/fuzz.sh

# The fuzz targets built with clang 14 and every seed input of fuzz/corpus run once under
# the sanitizers (CI runs it): a regression test of the readers' past findings.
fuzz-corpus:
	bash scripts/install-deps.sh --fuzz
	FUZZ_SECONDS=0 FUZZ_BUILD=$(FUZZ_BUILD) JOBS=$(JOBS) bash scripts/fuzz.sh

# The example model of examples/demo_2d in a fresh copy under $(DEMO_DIR), so that the
# checkout stays clean and no run starts from an earlier one's files: first checked (-t)
# without prompts (-b), a check-only run that ends with status 0, the check layers under
# check/, demo.ksf ending "Simulation Start Test == SUCCESSFUL" and "Tested OK:" in
# "_ KIVRAN Simulations.log"; then run (-b) to "Run Finished", writing its map output (water
# level, depth and speed every 5 minutes and their maxima and minima as grids/demo_*.asc, in
# demo.nc and on the mesh demo.2dm with demo.xmdf) and its volume account demo_MB.csv. Any
# other status fails.
# Then the floodplain of examples/ea_test4 on the grid solver, with each build in its own
# copy ($(FLOODPLAIN_DIR)_DP, _SP): five hours filled through a breach, its gauges in
# ea_test4_PO.csv, the solver's volume account in ea_test4_MB_VELIX.csv, whose last total
# must be the inflow's 285,000 m3 within 1 m3, and the run's timings in
# ea_test4_velix_run_stats.txt.
DEMO_PROGRAM ?= $(BUILD)/app/KIVRAN_iDP_w64
DEMO_DIR ?= $(BUILD)/demo
FLOODPLAIN_DIR ?= $(BUILD)/demo_floodplain
demo: build
	@rm -rf "$(DEMO_DIR)" && mkdir -p "$(DEMO_DIR)" && cp -R examples/demo_2d/. "$(DEMO_DIR)/"
	@status=0; $(DEMO_PROGRAM) -t -b "$(DEMO_DIR)/demo.kcf" > "$(DEMO_DIR)/check_console.txt" 2>&1 || status=$$?; \
	  echo "make demo: $(DEMO_PROGRAM) -t -b $(DEMO_DIR)/demo.kcf ended with status $$status"; \
	  grep -E "^(WARNING|CHECK) [0-9]+|Tested OK|Testing of input" "$(DEMO_DIR)/check_console.txt" | head -5; \
	  grep -E "(^|: )ERROR [0-9]+" "$(DEMO_DIR)/check_console.txt" | uniq | head -5; \
	  [ $$status -eq 0 ] || exit $$status; \
	$(DEMO_PROGRAM) -b "$(DEMO_DIR)/demo.kcf" > "$(DEMO_DIR)/console.txt" 2>&1 || status=$$?; \
	  echo "make demo: $(DEMO_PROGRAM) -b $(DEMO_DIR)/demo.kcf ended with status $$status"; \
	  grep -E "Run Finished" "$(DEMO_DIR)/console.txt" | head -1; \
	  grep -E "(^|: )ERROR [0-9]+" "$(DEMO_DIR)/console.txt" | uniq | head -5; \
	  echo "Results in $(DEMO_DIR)/: check_console.txt and console.txt (the console texts), demo.klf (the log), check/ (the check layers),"; \
	  echo "  grids/demo_d_Max.asc, demo_h_Max.asc, demo_V_Max.asc (maximum depth, level, speed; _Min and every 5 minutes too), demo.nc (the same as one netCDF raster), demo.2dm with demo.xmdf (the same on the output mesh), demo_MB.csv"; \
	  [ $$status -eq 0 ] || exit $$status; \
	for prec in DP SP; do \
	  dir="$(FLOODPLAIN_DIR)_$$prec"; rm -rf "$$dir" && mkdir -p "$$dir" && cp -R examples/ea_test4/. "$$dir/"; \
	  $(BUILD)/app/KIVRAN_i$${prec}_w64 -b "$$dir/ea_test4.kcf" > "$$dir/console.txt" 2>&1 || status=$$?; \
	  echo "make demo: $(BUILD)/app/KIVRAN_i$${prec}_w64 -b $$dir/ea_test4.kcf ended with status $$status"; \
	  grep -E "Run Finished" "$$dir/console.txt" | head -1; \
	  grep -E "(^|: )ERROR [0-9]+" "$$dir/console.txt" | uniq | head -5; \
	  [ $$status -eq 0 ] || exit $$status; \
	  awk -F, 'NF > 20 { v = $$22 } END { d = v - 285000; if (d < 0) d = -d; \
	    printf "make demo: total volume %.1f m3 after the inflow of 285000 m3 (%s)\n", v, d <= 1 ? "within 1 m3" : "OFF BY MORE THAN 1 m3"; \
	    exit (d <= 1 ? 0 : 1) }' "$$dir/ea_test4_MB_VELIX.csv" || exit 1; \
	done; \
	echo "Results in $(FLOODPLAIN_DIR)_DP/ and _SP/: console.txt, ea_test4.klf, ea_test4_PO.csv (six gauges), ea_test4_MB_VELIX.csv,"; \
	echo "  ea_test4_velix_run_stats.txt, grids/ea_test4_d_Max.asc, _h_Max, _V_Max (and every half hour)"

bench: build
	@set -e; for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b"; done

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD)
