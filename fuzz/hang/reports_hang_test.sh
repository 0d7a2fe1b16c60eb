#!/usr/bin/env bash
# scripts/fuzz on a target that hangs on one of its seeds: the run must fail and keep the
# input as a timeout-* reproducer. usage: reports_hang_test.sh SOURCE_DIR
set -euo pipefail
source="$1"
work="$(mktemp -d "${TMPDIR:-/tmp}/palomir-hang-test.XXXXXX")"
trap 'rm -rf "$work"' EXIT
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer "$source/fuzz/hang/hang_probe.cpp" -o "$work/hang_probe"
printf '%s' "$source/fuzz/hang/corpus" >"$work/hang_probe.corpus"
status=0
TMPDIR="$work" FUZZ_SECONDS=20 "$source/scripts/fuzz" "$work/hang_probe" >"$work/out" 2>&1 || status=$?
cat "$work/out"
if [ "$status" -ne 1 ]; then
  echo "expected exit 1 from scripts/fuzz, got $status" >&2
  exit 1
fi
kept="$(find "$work" -path '*/hang_probe/artifacts/timeout-*' -type f)"
if [ -z "$kept" ]; then
  echo "no timeout-* reproducer was kept" >&2
  exit 1
fi
if [ "$(cat $kept)" != hang ]; then
  echo "the kept reproducer is not the hanging input" >&2
  exit 1
fi
echo "hang reported and kept: $kept"
