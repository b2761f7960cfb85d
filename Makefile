# Thin front for CMake. `make check` tests everything, `make demo` runs Vorlent on demo data,
# `make install` installs the programs. Only `make demo`, `make check` (and its steps, and
# `make bench`) and `make deps` install missing packages; `make` and `make install` only say
# which are missing.
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# Where `make install` puts the programs, man pages and the systemd user unit. DESTDIR, when
# given, is put before every path (a staged install, as for a package).
PREFIX ?= /usr/local
DESTDIR ?=
# The build whose programs `make install-files` installs.
INSTALL_BUILD ?= build/normal
# The builds' own make runs stay quiet about the directories they enter.
MAKEFLAGS += --no-print-directory

# `make check` runs each step, even after one failed, and ends with one line that adds up the
# results of these build directories (scripts/check-summary.sh). A step that tests another
# build adds itself to both lists.
CHECK_STEPS = fuzz-run check-tsan test-normal test-sanitize
CHECK_RESULTS = build/fuzz build/tsan build/normal build/sanitize

PROGRAMS = vorlent vlt-butil vlt-recmgr

.PHONY: all deps deps-check deps-missing build check test-normal test-sanitize check-tsan fuzz \
	fuzz-run bench demo install install-strip install-files uninstall format clean

all: build

# The packages the programs need (deps), and those the tests, fuzzing and benchmarks need too.
deps:
	@scripts/install-deps.sh demo

deps-check:
	@scripts/install-deps.sh check

# Names the packages the programs need that are missing, and installs nothing: the build then
# fails at CMake's own message for the first of them.
deps-missing:
	@scripts/install-deps.sh --missing demo || echo "make deps installs them" >&2

# Configures build/normal once; with the tests, when the argument is ON, also if it was
# configured without them before (by `make demo` or `make build`).
configure-normal = test -f build/normal/CMakeCache.txt && \
	{ [ "$(1)" = OFF ] || grep -q '^VORLENT_TESTS:BOOL=ON' build/normal/CMakeCache.txt; } || \
	cmake -S . -B build/normal -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLENT_TESTS=$(1) \
	  $(CMAKE_FLAGS) >/dev/null

build/sanitize/CMakeCache.txt:
	@cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DVORLENT_SANITIZE=ON $(CMAKE_FLAGS) >/dev/null

build/tsan/CMakeCache.txt:
	@CC=clang CXX=clang++ cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLENT_TSAN=ON $(CMAKE_FLAGS) >/dev/null

build/fuzz/CMakeCache.txt:
	@CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLENT_FUZZ=ON $(CMAKE_FLAGS) >/dev/null

# The three programs only.
build: deps-missing
	@$(call configure-normal,OFF)
	@cmake --build build/normal -j $(JOBS) --target $(PROGRAMS)

# A test that fails runs once more before it counts as failed: the end-to-end tests drive the
# real programs in tmux on a machine that is building and testing two other builds at the same
# time, and a wait that a loaded machine overran is not a fault. A fault fails both runs; the
# output keeps the first run's failure either way.
CTEST_RETRY = --repeat until-pass:2

# Builds and tests one build directory; ctest's results go to test-results.xml in it.
# $(1) the directory, $(2) settings for the test run.
define run-tests
	@rm -f $(1)/test-results.xml
	@cmake --build $(1) -j $(JOBS)
	@cd $(1) && $(2) ctest --output-on-failure -j $(JOBS) $(CTEST_RETRY) \
	  --output-junit $(CURDIR)/$(1)/test-results.xml
endef

test-normal: deps-check
	@$(call configure-normal,ON)
	$(call run-tests,build/normal,)

test-sanitize: deps-check build/sanitize/CMakeCache.txt
	$(call run-tests,build/sanitize,ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1)

# ThreadSanitizer over the threaded parts: the host, the terminal PC, the record manager's files
# (mapped, read by several threads while one may shrink), the multi-user record manager and the
# real programs under tmux (built with it too). Built with clang, which also checks the lock
# annotations. The load round that counts a server's answers in a fixed time
# measures throughput, which the sanitizer slows tenfold; it runs in the other builds.
TSAN_TARGETS = test_host test_terminal test_btrieve test_multiuser test_e2e \
  vorlent vlt-butil vlt-recmgr
check-tsan: deps-check build/tsan/CMakeCache.txt
	@rm -f build/tsan/test-results.xml
	@cmake --build build/tsan -j $(JOBS) --target $(TSAN_TARGETS)
	@cd build/tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
	  ctest --output-on-failure -j $(JOBS) $(CTEST_RETRY) -E '_NOT_BUILT|ServerUnderLoad.SixtyFour' \
	  --output-junit $(CURDIR)/build/tsan/test-results.xml

# The fuzz build's output goes to a log that is shown only when the build fails.
fuzz: deps-check build/fuzz/CMakeCache.txt
	@cmake --build build/fuzz -j $(JOBS) >build/fuzz/build.log 2>&1 || (cat build/fuzz/build.log; false)

# Every fuzz target runs for a bounded time; a crash, a hang or a sanitizer report fails.
FUZZ_SECONDS ?= 20
fuzz-run: fuzz
	@scripts/run-fuzzers.sh build/fuzz $(FUZZ_SECONDS)

# Fuzzing first, so that the output ends with the test summaries of the builds and the line
# over all of them.
check:
	@rm -f $(foreach d,$(CHECK_RESULTS),$(d)/test-results.xml $(d)/fuzz-results.txt)
	@status=0; \
	for step in $(CHECK_STEPS); do $(MAKE) $$step || status=1; done; \
	scripts/check-summary.sh $(CHECK_RESULTS) || status=1; \
	exit $$status

bench: deps-check
	@$(call configure-normal,ON)
	@cmake --build build/normal -j $(JOBS)
	@scripts/run-benchmarks.sh build/normal

demo: deps
	@$(MAKE) build
	@scripts/demo.sh build/normal

install: build
	@$(MAKE) install-files

# The same with the programs stripped of their symbols and debugging information.
install-strip: build
	@$(MAKE) install-files STRIP_FLAG=--strip

# Installs what INSTALL_BUILD holds, without building (the tests install a build of theirs).
STRIP_FLAG ?=
install-files:
	@DESTDIR="$(DESTDIR)" cmake --install $(INSTALL_BUILD) --prefix "$(PREFIX)" $(STRIP_FLAG)

uninstall:
	@DESTDIR="$(DESTDIR)" cmake -DPREFIX="$(PREFIX)" -P cmake/uninstall.cmake

format:
	@find startup popup views browser recmgr screen windows platform tools tests bench fuzz \
	  -name '*.cc' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build
