# The two commands of the README: `make demo` and `make check`. Both set up what they need.
BUILD      ?= build
ASAN_BUILD ?= build-asan
BENCH_BUILD ?= build-bench
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
DEMO_DIR   ?= $(BUILD)/demo
PREFIX     ?= /usr/local

# Debian packages the build and the tests need, with a file that shows each is present.
PACKAGES = cmake:/usr/bin/cmake ninja-build:/usr/bin/ninja g++:/usr/bin/g++ \
           libgtest-dev:/usr/include/gtest/gtest.h tmux:/usr/bin/tmux man-db:/usr/bin/man \
           clang:/usr/bin/clang++ \
           libclang-rt-14-dev:/usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.fuzzer-x86_64.a \
           pkgconf:/usr/bin/pkg-config libcurl4-openssl-dev:/usr/bin/curl-config \
           nlohmann-json3-dev:/usr/include/nlohmann/json.hpp libcpp-httplib-dev:/usr/include/httplib.h \
           influxdb:/usr/bin/influxd openssl:/usr/bin/openssl
# The browser tests' Chromium, without the recommended packages (some 120 more, systemd among
# them), and Node.js with npm for the npm packages below.
BROWSER_PACKAGES = chromium:/usr/bin/chromium nodejs:/usr/bin/node npm:/usr/bin/npm
# The web view's npm packages (the plotting library it serves, the browser tests' driver),
# pinned by their package-lock.json.
NPM_DIRS = statfeed/web
BENCH_PACKAGES = libbenchmark-dev:/usr/include/benchmark/benchmark.h xxd:/usr/bin/xxd \
                 influxdb-client:/usr/bin/influx

.PHONY: all demo replay check test asan bench fuzz deps bench-deps install uninstall clean

all: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

# Live reception against the TNC simulator, in a scratch directory of its own (the sample
# tables copied in), so that what the run writes (capture, recorded data, the downloaded
# tables) stays out of the source tree.
demo: all
	./tools/run-demo $(BUILD)/bin $(DEMO_DIR)

# A replay of the sample capture there instead.
replay: all
	mkdir -p $(DEMO_DIR)
	cp samples/EQUATION.DAT samples/LIMITS.DAT samples/CHANNELS.DAT $(DEMO_DIR)/
	$(BUILD)/bin/make_captures $(DEMO_DIR)
	cd $(DEMO_DIR) && $(abspath $(BUILD))/bin/statmon -WRECORDED.CSV DEMO.KSS

check: test asan
	$(MAKE) fuzz FUZZ_TIME=10

test: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSTATMON_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

# Every benchmark, one after another, and one table of their figures.
bench: deps bench-deps
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTATMON_BENCH=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	./tools/run-bench $(BENCH_BUILD)

# Builds the harnesses alone (clang) and runs each for FUZZ_TIME seconds, as many at once as
# there are cores; prints executions and findings per harness and fails if any found something.
FUZZ_BUILD ?= build-fuzz
FUZZ_TIME ?= 60
fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTATMON_FUZZ=ON \
	  -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	./fuzz/run_fuzzers $(FUZZ_BUILD) $(FUZZ_TIME) $(JOBS)

# The programs, their manual pages and the sample tables under $(DESTDIR)$(PREFIX).
install: all
	./tools/install-files install $(BUILD) "$(DESTDIR)$(PREFIX)"

uninstall:
	./tools/install-files uninstall "$(DESTDIR)$(PREFIX)"

deps:
	@./tools/install-deps $(PACKAGES)
	@./tools/install-deps --no-install-recommends $(BROWSER_PACKAGES)
	@for dir in $(NPM_DIRS); do ./tools/install-npm $$dir || exit 1; done

bench-deps:
	@./tools/install-deps $(BENCH_PACKAGES)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) build-fuzz
