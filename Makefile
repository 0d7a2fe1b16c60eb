# The only set-up a newcomer needs: `make run` and `make test`.
JOBS ?= $(shell nproc)
CTEST_ARGS ?=

.PHONY: deps run test asan tsan bench fuzz format format-check configure-dev screenshots

deps:
	@scripts/install-deps

build/%/build.ninja: | deps
	cmake --preset $* >/dev/null

configure-dev: deps
	cmake --preset dev

run: configure-dev
	cmake --build build/dev -j $(JOBS) --target palomir-pro
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "No display found. Run it under a virtual display instead:  xvfb-run make run"; exit 1; fi
	build/dev/app/shell/palomir-pro

test: configure-dev
	cmake --build build/dev -j $(JOBS)
	cd build/dev && ctest -j $(JOBS) --output-on-failure --timeout 600 $(CTEST_ARGS)

# One PNG per window in build/screenshots/, each opened with fixture data on a virtual display.
screenshots: configure-dev
	cmake --build build/dev -j $(JOBS) --target palomir-screenshots palomir-screenshot-check
	scripts/screenshots build/dev build/screenshots

asan: deps
	cmake --preset asan
	cmake --build build/asan -j $(JOBS)
	cd build/asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest -j $(JOBS) --output-on-failure --timeout 900 $(CTEST_ARGS)

# The whole suite, windows included (offscreen); races inside the uninstrumented libraries
# are suppressed, ours are not. The variable carries the suppressions to the programs the
# tests start; the test programs have them built in.
tsan: deps
	cmake --preset tsan
	cmake --build build/tsan -j $(JOBS)
	cd build/tsan && TSAN_OPTIONS="suppressions=$(CURDIR)/cmake/tsan_suppressions.txt" \
	  ctest -j $(JOBS) --output-on-failure --timeout 1200 $(CTEST_ARGS)

# Every benchmark, then one table of their bars; fails when one is missed. Not part of .ci/run:
# timings on a shared machine are not stable.
bench: deps
	cmake --preset release
	cmake --build build/release -j $(JOBS)
	@scripts/bench build/release

# Every target, each on a private copy of its seeds (FUZZ_SECONDS each, FUZZ_PARALLEL at
# once); the ones that need Qt are built in a preset of their own.
fuzz: deps
	cmake --preset fuzz
	cmake --build build/fuzz -j $(JOBS) --target palomir_fuzzers
	cmake --preset fuzz-ui
	cmake --build build/fuzz-ui -j $(JOBS) --target palomir_ui_fuzzers
	scripts/fuzz build/fuzz build/fuzz-ui

format:
	@git ls-files '*.cpp' '*.h' | xargs -P$(JOBS) -n20 clang-format -i

format-check: deps
	@scripts/check-format
