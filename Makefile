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

# The whole suite; races inside the uninstrumented libraries are suppressed, ours are not.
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

fuzz: deps
	cmake --preset fuzz
	cmake --build build/fuzz -j $(JOBS)
	@for f in $$(find build/fuzz -type f -executable -name 'fuzz_*'); do \
	  corpus=$$(cat $$f.corpus 2>/dev/null); echo "== $$f $$corpus"; \
	  $$f -max_total_time=$${FUZZ_SECONDS:-30} $$corpus || exit 1; done

format:
	@git ls-files '*.cpp' '*.h' | xargs -P$(JOBS) -n20 clang-format -i

format-check: deps
	@scripts/check-format
