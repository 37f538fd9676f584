#!/usr/bin/env bash
# Runs the program under valgrind's memcheck through a few sessions: the
# normal path through every command, a damaged data file, a failed save, a
# refused add dialogue, closed standard input, a register large enough to be
# read and checked in parts on threads of their own, names kept in their
# stored forms. Any memory error, any leak (nothing may be left reachable at
# exit but what valgrind.supp names), or an exit status other than the one
# expected fails the run.
#   fuzz/valgrind.sh PROGRAM
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
program="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/pracownicy"
data="$work/dane.dat"
corpus="$here/corpus/loader"
options=(-q --error-exitcode=99 --leak-check=full --show-leak-kinds=all
         --errors-for-leak-kinds=all --suppressions="$here/valgrind.supp")

# session NAME EXPECTED_STATUS STARTING_FILE|-|folder INPUT...
session() {
  local name="$1" expected="$2" start="$3"
  shift 3
  rm -rf "$data"
  case "$start" in
    -) ;;
    folder) mkdir "$data" ;;
    *) cp "$start" "$data" ;;
  esac
  local status=0
  if [ "$1" = "closed" ]; then
    valgrind "${options[@]}" "$work/pracownicy" <&- >/dev/null 2>"$work/err" || status=$?
  else
    printf '%b' "$@" | valgrind "${options[@]}" "$work/pracownicy" >/dev/null 2>"$work/err" \
      || status=$?
  fi
  if [ "$status" != "$expected" ]; then
    echo "valgrind: $name: exit status $status, expected $expected" >&2
    cat "$work/err" >&2
    exit 1
  fi
  echo "valgrind: $name: ok"
}

session "every command" 0 "$corpus/seed_polish" \
  'd\r\nJan\r\nKowalski\r\n2010\r\n180.5\r\n2\r\n\r\n' 'p\r\n\r\n\r\n' \
  'i\r\nJan\r\nKowalski\r\n\r\n' 'u\r\nJan\r\nKowalski\r\n\r\n' 'k\r\n\r\nz\r\n'
session "special hours on the cards" 0 "$corpus/seed_hours_special" 'p\r\n\r\n\r\n\r\n\r\n\r\nz\r\n'
session "damaged file" 1 "$corpus/seed_cut" 'z\r\n'
session "hours beyond a double" 1 "$corpus/seed_hours_overflow" 'z\r\n'
session "failed save" 1 folder 'd\r\nA\r\nB\r\n2010\r\n1\r\n1\r\n\r\nz\r\n'
session "refused dialogues" 0 - 'd\r\n\r\n\r\n' 'd\r\nA\r\nB\r\n2010\r\n1e400\r\n\r\n' \
  'd\r\nA\r\nB\r\n2010\r\n1\r\n3\r\n\r\n' 'd\r\nA\r\nB\r\nx\r\n\r\nz\r\n'
session "closed standard input" 1 - closed
# Enough employees (9 MB) that the file is read and checked in parts.
python3 - "$work/large.dat" <<PYTHON
import sys
sys.path.insert(0, "$here/../tests/e2e")
import datafile
people = [(160.5, b"Jan%d" % i, b"Kowalski", 2010, i % 2) for i in range(200000)]
open(sys.argv[1], "wb").write(datafile.employees(*people))
PYTHON
session "a register read in parts" 0 "$work/large.dat" 'p\r\n\r\n\r\nu\r\nJan7\r\nKowalski\r\n\r\nz\r\n'
# Names that no code page holds exactly (malformed UTF-8, and Cyrillic in
# most): their stored forms, kept beside the records, go with them.
python3 - "$work/stored.dat" <<PYTHON
import sys
sys.path.insert(0, "$here/../tests/e2e")
import datafile as f
record = (f.BEGIN + f.extended(1.0) + f.utf8("Иван".encode()) + f.utf8(b"A\\xff")
          + f.integer(2000) + f.integer(0) + f.END)
open(sys.argv[1], "wb").write(f.register(f.entry(record), f.entry(record, f.record(*f.JAN))))
PYTHON
session "names the code page cannot hold" 0 "$work/stored.dat" 'p\r\n\r\n\r\n\r\n' \
  'u\r\nJan\r\nKowalski\r\n\r\nz\r\n'
