#!/usr/bin/env bash
# scripts/check-summary.sh over the results of a real ctest run as make check runs it
# (--repeat until-pass:2, --output-junit): a test that passes, one that fails its first run
# and passes its second, one that fails both, and one that is skipped.
#   check_summary_cases.sh SCRIPT
# Prints a line per failed check; exits 1 when any did not hold.
set -uo pipefail
script=$1
failures=0
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/src"
cat >"$dir/src/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(summary NONE)
enable_testing()
# Fails while its mark is missing, and leaves the mark: a flaky test.
add_test(NAME Flaky.SecondTime COMMAND sh -c "[ -f mark ] || { touch mark; exit 1; }")
add_test(NAME Steady.Passes COMMAND true)
add_test(NAME Broken.Fails COMMAND sh -c "echo 'Test Failed.'; exit 1")
add_test(NAME Skipped.NoTool COMMAND sh -c "echo 'x.cc:1: Skipped'; echo 'no tool here'")
set_tests_properties(Skipped.NoTool PROPERTIES SKIP_REGULAR_EXPRESSION "Skipped")
CMAKE
build=$dir/build
cmake -S "$dir/src" -B "$build" >/dev/null || exit 1
(cd "$build" && ctest -j 2 --repeat until-pass:2 --output-junit "$build/test-results.xml" \
  >/dev/null 2>&1)
output=$("$script" "$build" 2>&1)
status=$?
check() {
  if ! eval "$1"; then
    echo "FAIL: $2"
    echo "$output" | sed 's/^/  output: /'
    failures=$((failures + 1))
  fi
}
last=$(tail -n 1 <<<"$output")
check '[ "$last" = "2 passed (1 on a retry), 1 failed, 1 skipped" ]' "last line \"$last\""
check '[ "$status" -eq 1 ]' "exit status $status with a failed test"
check 'grep -qx "passed on its second run: Flaky.SecondTime ($build)" <<<"$output"' \
  "the retried test is not listed"
check '[ "$(grep -c "second run" <<<"$output")" -eq 1 ]' "a test that did not pass is listed"

# Without a retry the line is as before: the flaky test's mark is there from the start.
touch "$build/mark"
(cd "$build" && ctest -E 'Broken|Skipped' --repeat until-pass:2 \
  --output-junit "$build/test-results.xml" >/dev/null 2>&1)
output=$("$script" "$build" 2>&1)
status=$?
check '[ "$output" = "2 passed, 0 failed" ] && [ "$status" -eq 0 ]' "a clean run says \"$output\""
[ "$failures" -eq 0 ]
