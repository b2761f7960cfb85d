#!/usr/bin/env bash
# The last line of make check, over every build directory given: each fuzz target of a fuzz
# build (its fuzz-results.txt, from run-fuzzers.sh) and each test of a test build (ctest's
# test-results.xml) counts once:
#   N passed[ (N on a retry)], N failed[, N skipped]
# Before it, each skipped test with its reason, and each test that passed only on its second
# run (make check runs a failed test once more): ctest's log of the runs
# (Testing/Temporary/LastTest.log) has its failed first run, which the XML does not keep. A
# directory without results counts as one failure: its step did not get as far as running
# them.
set -uo pipefail
passed=0
failed=0
skipped=0
retried=0
for dir in "$@"; do
  if [ -f "$dir/fuzz-results.txt" ]; then
    p=$(grep -c ' passed ' "$dir/fuzz-results.txt")
    f=$(grep -c ' failed ' "$dir/fuzz-results.txt")
    passed=$((passed + p))
    failed=$((failed + f))
  elif [ -f "$dir/test-results.xml" ]; then
    xml="$dir/test-results.xml"
    log="$dir/Testing/Temporary/LastTest.log"
    [ -f "$log" ] || log=/dev/null
    attribute() { grep -m 1 -oE "^[[:space:]]*$1=\"[0-9]+\"" "$xml" | grep -oE '[0-9]+'; }
    tests=$(attribute tests)
    f=$(attribute failures)
    s=$(attribute skipped)
    passed=$((passed + tests - f - s))
    failed=$((failed + f))
    skipped=$((skipped + s))
    # A skipped test's output holds gtest's "FILE:LINE: Skipped" and then the reason.
    awk -v build="$dir" '
      /<testcase / && /status="notrun"/ { match($0, /name="[^"]*"/); name = substr($0, RSTART + 6, RLENGTH - 7); next }
      /<\/testcase>/ { name = ""; reason = 0; next }
      name != "" && reason { gsub(/&lt;/, "<"); gsub(/&gt;/, ">"); gsub(/&quot;/, "\""); gsub(/&apos;/, "'\''"); gsub(/&amp;/, "\\&");
                             print "skipped " name " (" build "): " $0; reason = 0; next }
      name != "" && /: Skipped$/ { reason = 1 }
    ' "$xml"
    # A run's block in the log: "I/N Test: NAME", the output, then "Test Passed." or "Test
    # Failed." after its end. A test that failed a run and passed in the end was retried.
    again=$(awk -v build="$dir" '
      FILENAME == ARGV[1] && /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); done = 0; next }
      FILENAME == ARGV[1] && /^<end of output>$/ { done = 1; next }
      FILENAME == ARGV[1] && done && /^Test Failed/ { failed[name] = 1; next }
      FILENAME == ARGV[2] && /<testcase / && /status="run"/ {
        match($0, /name="[^"]*"/); n = substr($0, RSTART + 6, RLENGTH - 7)
        gsub(/&lt;/, "<", n); gsub(/&gt;/, ">", n); gsub(/&quot;/, "\"", n); gsub(/&apos;/, "'\''", n); gsub(/&amp;/, "\\&", n)
        if (n in failed) print "passed on its second run: " n " (" build ")"
      }
    ' "$log" "$xml")
    if [ -n "$again" ]; then
      echo "$again"
      retried=$((retried + $(grep -c . <<<"$again")))
    fi
  else
    echo "$dir: no results: its build or run did not finish"
    failed=$((failed + 1))
  fi
done
line="$passed passed"
[ "$retried" -gt 0 ] && line="$line ($retried on a retry)"
line="$line, $failed failed"
[ "$skipped" -gt 0 ] && line="$line, $skipped skipped"
echo "$line"
[ "$failed" -eq 0 ]
