#!/usr/bin/env bash
# The one way the stages run ctest, and the one check that no test goes
# missing, both led by the table tests/runs.txt:
#   scripts/run-tests.sh RUN BUILD [CTEST-ARG...]
#       runs every test of RUN's folders in BUILD, and only those; the extra
#       arguments (-j 2, -R ...) go to ctest. First every *Test.cpp of those
#       folders must be built into a program of BUILD, and ctest, given the
#       same arguments, must list tests of each such program and of each
#       *-test.sh there: a program dropped from the build, one whose tests
#       were not found, or a filter that leaves one out fails the run; so
#       does a test of BUILD that belongs to no folder of the table.
#   scripts/run-tests.sh stages       the stages, in order (scripts/test.sh)
#   scripts/run-tests.sh folders RUN  RUN's test folders
# Each checks the table first: every folder it names has a CMakeLists.txt,
# every folder of tests/ holding tests is named, every stage has its script
# and every script of scripts/stages is a stage, and no other script runs
# ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
table=tests/runs.txt
failed=0
fail() {
  echo "run-tests.sh: $*" >&2
  failed=1
}

rows() { grep -Ev '^[[:space:]]*(#|$)' "$table"; }
stages() { rows | awk '!seen[$1]++ { print $1 }'; }
folders() { rows | awk -v run="$1" '$2 == run { for (i = 3; i <= NF; ++i) print $i }'; }
named_folders() { rows | awk '{ for (i = 3; i <= NF; ++i) print $i }' | sort -u; }
# GoogleTest files and the scripts' own tests, in the given folders (an npm
# package's folder holds none of ours).
test_sources() {
  find "$@" -name node_modules -prune -o -type f \( -name '*Test.cpp' -o -name '*-test.sh' \) -print 2>/dev/null | sort
}

check_table() {
  local named stages folder script calls
  [[ -f $table ]] || { fail "$table is missing"; return; }
  named=$(named_folders)
  stages=$(stages)
  for folder in $named; do
    [[ -f tests/$folder/CMakeLists.txt ]] || fail "tests/$folder/CMakeLists.txt is missing"
  done
  for folder in $(test_sources tests | xargs -r dirname | sort -u); do
    grep -qxF "${folder#tests/}" <<<"$named" || fail "$folder holds tests, but no run of $table names it"
  done
  for script in $stages; do
    [[ -x scripts/stages/$script.sh ]] || fail "stage $script: scripts/stages/$script.sh is missing"
  done
  for script in scripts/stages/*.sh; do
    grep -qxF "$(basename "$script" .sh)" <<<"$stages" || fail "$script is no stage of $table"
  done
  calls=$(grep -snE '(^|[^-[:alnum:]_])ctest +-' scripts/*.sh scripts/stages/*.sh soak/*.sh tests/*/*.sh |
    grep -vE '^scripts/run-tests\.sh:|^[^:]*:[0-9]+:[[:space:]]*#' || true)
  [[ -z $calls ]] || fail "tests run through scripts/run-tests.sh only, not:"$'\n'"$calls"
}

# "source target" for every file BUILD compiles, the source relative to here
# (CMake writes each entry's command, with its object file, and then its file
# on lines of their own).
compiled() {
  sed -n -e 's|^ *"command": ".* -o [^ ]*CMakeFiles/\([^/ ]*\)\.dir/.*|\1|p' \
    -e 's|^ *"file": "\(.*\)"$|\1|p' "$1/compile_commands.json" |
    paste -d ' ' - - | awk -v here="$PWD/" '{ if (index($2, here) == 1) $2 = substr($2, length(here) + 1); print $2, $1 }'
}

# "place program" for every test ctest lists in BUILD with the arguments
# given, its place being its rank in that list: ctest -I counts only the
# tests its other filters (-R, -E, -L) leave. A program run through an
# emulator (Wine) counts by its own name.
listed() {
  local build=$1
  shift
  ctest --test-dir "$build" -N -V "$@" | sed -n 's|^\([0-9]*\): Test command: |\1 |p' | tr -d '"' |
    awk '{ place += $1 != last; last = $1
           for (i = 2; i <= 3 && i <= NF; ++i) { n = split($i, part, "/"); sub(/\.exe$/, "", part[n]); print place, part[n] } }'
}

# The program a test source reaches ctest through, in a build that compiles
# COMPILED ("source target" lines): the target a *Test.cpp is compiled into,
# a *-test.sh itself; nothing for a file the build does not compile.
program_of() {
  if [[ $1 == *-test.sh ]]; then
    echo "${1##*/}"
  else
    awk -v file="$1" '$1 == file { print $2; exit }' <<<"$2"
  fi
}

# The programs of RUN's folders in BUILD, into programs.
expected_programs() {
  local run=$1 build=$2 folder source program
  programs=()
  for folder in $(folders "$run"); do
    [[ -n $(test_sources "tests/$folder" -maxdepth 1) ]] || fail "tests/$folder holds no test"
    for source in $(test_sources "tests/$folder" -maxdepth 1); do
      program=$(program_of "$source" "$compiled")
      if [[ -z $program ]]; then
        fail "$source is built into no program of $build"
      elif [[ " ${programs[*]} " != *" $program "* ]]; then
        programs+=("$program")
      fi
    done
  done
}

# Every test BUILD lists belongs to a program of a folder of the table: a
# test elsewhere would be run by no run.
check_claimed() {
  local build=$1 source known=() strays
  for source in $(test_sources $(named_folders | sed 's|^|tests/|') -maxdepth 1); do
    known+=($(program_of "$source" "$compiled"))
  done
  strays=$(listed "$build" | awk -v known="${known[*]}" '
    BEGIN { split(known, names, " "); for (i in names) ours[names[i]] = 1 }
    { words[$1] = words[$1] " " $2; if ($2 in ours) claimed[$1] = 1 }
    END { for (place in words) if (!(place in claimed)) print words[place] }')
  [[ -z $strays ]] || fail "ctest in $build lists tests of no folder of $table:$strays"
}

run_tests() {
  local run=${1:?usage: $0 RUN BUILD [CTEST-ARG...]} build=${2:?usage: $0 RUN BUILD [CTEST-ARG...]}
  local listing places=() program found
  shift 2
  check_table
  [[ -n $(folders "$run") ]] || fail "$table has no run $run"
  compiled=$(compiled "$build")
  expected_programs "$run" "$build"
  check_claimed "$build"
  listing=$(listed "$build" "$@")
  for program in "${programs[@]}"; do
    found=$(awk -v program="$program" '$2 == program { print $1 }' <<<"$listing")
    [[ -n $found ]] || fail "ctest in $build lists no test of $program"
    places+=($found)
  done
  ((failed == 0)) || exit 1
  echo "run-tests.sh: $run: the tests of ${programs[*]}"
  ctest --test-dir "$build" --no-tests=error --output-on-failure \
    -I "0,0,0,$(printf '%s\n' "${places[@]}" | sort -nu | paste -sd,)" "$@"
}

case ${1:-} in
  stages)
    check_table
    stages
    ;;
  folders)
    check_table
    folders "${2:?usage: $0 folders RUN}"
    ;;
  *) run_tests "$@" ;;
esac
exit "$failed"
