# Thin front for CMake. `make check` tests everything, `make demo` runs Vorlent on demo data.
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# The builds' own make runs stay quiet about the directories they enter.
MAKEFLAGS += --no-print-directory

.PHONY: all deps build check test-normal test-sanitize check-tsan fuzz fuzz-run bench demo format clean

all: build

deps:
	@scripts/install-deps.sh

build/normal/CMakeCache.txt:
	@cmake -S . -B build/normal -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

build/sanitize/CMakeCache.txt:
	@cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DVORLENT_SANITIZE=ON $(CMAKE_FLAGS) >/dev/null

build/tsan/CMakeCache.txt:
	@CC=clang CXX=clang++ cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLENT_TSAN=ON $(CMAKE_FLAGS) >/dev/null

build/fuzz/CMakeCache.txt:
	@CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLENT_FUZZ=ON $(CMAKE_FLAGS) >/dev/null

build: deps build/normal/CMakeCache.txt
	@cmake --build build/normal -j $(JOBS)

test-normal: deps build/normal/CMakeCache.txt
	@cmake --build build/normal -j $(JOBS)
	@cd build/normal && ctest --output-on-failure -j $(JOBS)

test-sanitize: deps build/sanitize/CMakeCache.txt
	@cmake --build build/sanitize -j $(JOBS)
	@cd build/sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# ThreadSanitizer over the threaded parts: the host, the terminal PC, the multi-user record
# manager and the real programs under tmux (built with it too). Built with clang, which also
# checks the lock annotations. The load round that counts a server's answers in a fixed time
# measures throughput, which the sanitizer slows tenfold; it runs in the other builds.
TSAN_TARGETS = test_host test_terminal test_multiuser test_e2e vorlent vlt-butil vlt-recmgr
check-tsan: deps build/tsan/CMakeCache.txt
	@cmake --build build/tsan -j $(JOBS) --target $(TSAN_TARGETS)
	@cd build/tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
	  ctest --output-on-failure -j $(JOBS) -E '_NOT_BUILT|ServerUnderLoad.SixtyFour'

# The fuzz build's output goes to a log that is shown only when the build fails.
fuzz: deps build/fuzz/CMakeCache.txt
	@cmake --build build/fuzz -j $(JOBS) >build/fuzz/build.log 2>&1 || (cat build/fuzz/build.log; false)

# Every fuzz target runs for a bounded time; a crash, a hang or a sanitizer report fails.
FUZZ_SECONDS ?= 20
fuzz-run: fuzz
	@scripts/run-fuzzers.sh build/fuzz $(FUZZ_SECONDS)

# Fuzzing first, so that the output ends with the test summaries of both builds.
check:
	@$(MAKE) fuzz-run
	@$(MAKE) check-tsan
	@$(MAKE) test-normal
	@$(MAKE) test-sanitize

bench: deps build/normal/CMakeCache.txt
	@cmake --build build/normal -j $(JOBS)
	@scripts/run-benchmarks.sh build/normal

demo: build
	@scripts/demo.sh build/normal

format:
	@find startup popup views browser recmgr screen windows platform tools tests bench fuzz \
	  -name '*.cc' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build
