#!/usr/bin/env bash
# Runs every test program of a build under valgrind memcheck, with tests/valgrind.supp.
# A program fails when memcheck reports an error or bytes definitely lost.
#
#   tests/reliability/valgrind-suite.sh [BUILD_DIR] [PARALLEL]
set -uo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
parallel=${2:-4}
out="$build/valgrind"
mkdir -p "$out"

run_one() {
  local program=$1 out=$2
  local name start status
  name=$(basename "$program")
  start=$(date +%s)
  valgrind --leak-check=full --show-leak-kinds=definite --errors-for-leak-kinds=definite \
    --error-exitcode=99 --num-callers=40 --suppressions=tests/valgrind.supp \
    --gen-suppressions=all "$program" > "$out/$name.out" 2> "$out/$name.log"
  status=$?
  local lost
  lost=$(grep -o 'definitely lost: [0-9,]* bytes' "$out/$name.log" | tail -1)
  echo "$name: exit $status, ${lost:-definitely lost: 0 bytes}, $(( $(date +%s) - start )) s"
  return $status
}
export -f run_one

find "$build/tests" -type f -executable -name 'test_*' | sort |
  xargs -P "$parallel" -I{} bash -c 'run_one "$@"' _ {} "$out" | tee "$out/summary.txt"
! grep -v ': exit 0,' "$out/summary.txt" > /dev/null
