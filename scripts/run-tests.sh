#!/usr/bin/env bash
# Runs every test of a build folder once, then a second time only those whose one failure was the leak
# checker's tracer crashing at the process's exit (it stops every thread there and can crash while the OpenCL
# runtime's worker threads are still winding down, after every check of the test passed). A test that failed
# for any other reason is not run again. The tests that needed the second run are named in the last lines.
#   scripts/run-tests.sh BUILD_DIR JOBS
set -uo pipefail
dir=${1:?build folder}
jobs=${2:-$(nproc)}
cd "$dir" || exit 2

first=ctest-first-run.log
ctest --output-on-failure -j "$jobs" 2>&1 | tee "$first"
rc=${PIPESTATUS[0]}

# The tests of real disks and shares say so when they mount one ("[   GVfs   ] …", "[  sshfs   ] …", "[  exFAT   ] …",
# "[  rclone  ] …"), and
# GoogleTest names every case it skipped: the log shows which ran here and which this machine could not run.
if [ -f Testing/Temporary/LastTest.log ]; then
  echo
  echo "Real disks and shares the tests mounted, and the cases skipped:"
  grep -hE '^\[ +(GVfs|sshfs|exFAT|rclone|bindfs|smbnetfs) +\] |^\[  SKIPPED \] [A-Za-z]' Testing/Temporary/LastTest.log | sed -E 's/ \([0-9]+ ms\)$//' |
    sed -E 's#/tmp/[A-Za-z_]+-[A-Za-z0-9]+/#…/#g' | sort -u
fi
[ "$rc" -eq 0 ] && exit 0

failed_list=Testing/Temporary/LastTestsFailed.log
if [ ! -s "$failed_list" ]; then
  echo "The test run failed before any test result was known."
  exit "$rc"
fi
mapfile -t failed < <(cut -d: -f2- "$failed_list")

# The output ctest printed for one failed test: from its result line to the next result line.
output_of() {
  awk -v name="$1" '
    /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / { inside = (index($0, " " name " ") > 0 && $0 ~ /\*\*\*|Failed|Exception/); next }
    inside { print }
  ' "$first"
}

crashed=()
real=()
for name in "${failed[@]}"; do
  if output_of "$name" | grep -qE 'Tracer caught signal|LeakSanitizer has encountered a fatal error'; then
    crashed+=("$name")
  else
    real+=("$name")
  fi
done

echo
if [ ${#real[@]} -gt 0 ]; then
  echo "Failed (not run again): ${real[*]}"
  [ ${#crashed[@]} -gt 0 ] && echo "Leak checker's tracer crashed at exit (not run again either): ${crashed[*]}"
  exit 1
fi

echo "Running again, the leak checker's tracer having crashed at their exit: ${crashed[*]}"
ctest --output-on-failure --rerun-failed 2>&1 | tee ctest-second-run.log
rc2=${PIPESTATUS[0]}
total=$(sed -nE 's/.*tests passed, [0-9]+ tests? failed out of ([0-9]+).*/\1/p' "$first" | tail -n 1)
echo
echo "Tests that needed a second run (tracer crash at exit): ${crashed[*]}"
if [ "$rc2" -ne 0 ]; then
  echo "Failed twice: see the second run above."
  exit 1
fi
echo "All ${total:-the} tests passed, ${#crashed[@]} of them on their second run."
