#!/usr/bin/env bash
# Runs one fuzz target on its corpus and regression inputs for a while:
#   fuzz/run.sh BUILD_FOLDER TARGET SECONDS [WORK_FOLDER]
# TARGET is loader, reference, save, search, session, numbers or journal. New inputs go to WORK_FOLDER (a fresh
# temporary folder when not given), never into the checked-in corpus; so do
# the inputs of a finding, which ends the run with a nonzero status.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$1" target="$2" seconds="$3"
work="${4:-}"
created=""
if [ -z "$work" ]; then
  work="$(mktemp -d)"
  created=1
fi
mkdir -p "$work/corpus"

case "$target" in
  loader|reference|search) max_len=8192 ;;
  save) max_len=8208 ;;
  session) max_len=4096 ;;
  numbers) max_len=1024 ;;
  journal) max_len=4096 ;;
  *) echo "unknown target $target" >&2; exit 2 ;;
esac

# No input of these sizes needs 1 MiB in one allocation (the reader's and the
# writer's buffers take 64 KiB), so the limit catches a length taken from the
# input and allocated before its bytes are there.
inputs=("$work/corpus" "$here/corpus/$target")
# The targets of the data file start from the loader's corpus too.
case "$target" in reference|save|search) inputs+=("$here/corpus/loader") ;; esac
options=()
[ -f "$here/$target.dict" ] && options+=(-dict="$here/$target.dict")
# More libFuzzer flags for a long run, such as -rss_limit_mb=8192: the
# targets that check and save in parts start threads for every input, and
# AddressSanitizer keeps the memory of their stacks, so the resident size
# grows over an hour while the heap stays small.
read -r -a more <<< "${FUZZ_OPTIONS:-}"
options+=("${more[@]}")
# libFuzzer's progress lines go to a log; its final figures are shown, and on
# a finding the end of the log with the report.
log="$work/fuzz-$target.log"
# The targets that write files (the journal's) write them to memory when they can.
[ -d /dev/shm ] && export TMPDIR=/dev/shm
status=0
"$build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len="$max_len" \
  -malloc_limit_mb=1 -timeout=30 -print_final_stats=1 -artifact_prefix="$work/" \
  "${options[@]}" "${inputs[@]}" > "$log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  tail -n 80 "$log"
  echo "fuzz_$target: finding (status $status); inputs in $work" >&2
  exit "$status"
fi
grep -E '^(Done|stat::)' "$log" | sed "s/^/fuzz_$target: /"
# A folder made for this run goes when the run found nothing.
[ -z "$created" ] || rm -rf "$work"
