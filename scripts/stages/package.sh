#!/usr/bin/env bash
# The Debian package: the program alone, built for release with Debian's
# hardening flags in its own folder and packed with cpack; then checked as it
# would be installed. lintian finds no error or warning in it; its files are
# there, its desktop entry and AppStream metainfo are valid, its dependencies
# were computed (shlibdeps), its program passes hardening-check; unpacked into
# a scratch root, its dbtap starts offscreen, in a network namespace of its
# own, and listens on port 3051 of every IPv4 address until it is stopped.
set -euo pipefail
cd "$(dirname "$0")/../.."

fail() {
  echo "package.sh: $*"
  exit 1
}

scripts/deps.sh program package test
dir=build-package
scripts/build.sh "$dir" -DCMAKE_BUILD_TYPE=Release -DDBTAP_BUILD_TESTS=OFF -DDBTAP_BUILD_BENCH=OFF \
  -DDBTAP_DEBIAN_FLAGS=ON
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")
deb=$dir/dbtap_${version}_amd64.deb
rm -f "$deb"
(cd "$dir" && cpack -G DEB >/dev/null)
[[ -f $deb ]] || fail "cpack made no $deb"

# Debian's own checks, at lintian's default level (lintian warns that it runs
# as root: these checks only read the package).
lintian --fail-on error,warning "$deb" || fail "lintian finds errors or warnings in $deb"

depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libqt6widgets6; do
  [[ $depends == *"$library "* ]] || fail "Depends lacks $library: '$depends'"
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
dpkg-deb -x "$deb" "$root"
for file in bin/dbtap share/applications/dbtap.desktop share/icons/hicolor/32x32/apps/dbtap.png \
  share/metainfo/org.dbtap.dbtap.metainfo.xml share/man/man1/dbtap.1.gz share/doc/dbtap/README.md \
  share/doc/dbtap/changelog.gz share/doc/dbtap/copyright; do
  [[ -s $root/usr/$file ]] || fail "the package has no /usr/$file"
done
file -b "$root/usr/bin/dbtap" | grep -q '^ELF 64-bit .* x86-64' || fail "/usr/bin/dbtap is no x86-64 program"
# Debian's hardening, as hardening-check sees it, but for two checks it cannot
# make on this program. Fortify: every call dbtap makes to the functions it
# fortifies (memcpy, memmove, memset, read, recv) goes to a buffer whose size
# is known only at run time, so none becomes a checked call and
# hardening-check, which looks for one, says "no"; that _FORTIFY_SOURCE was
# given is read from the build instead. Control-flow protection: Debian 12's C
# start files (glibc's Scrt1.o, crti.o) carry no IBT/SHSTK note, so the linker
# leaves it off every program; the landing pads (endbr64) that
# -fcf-protection puts into the code are counted instead (hundreds with it;
# without it only the start files' two).
hardening-check --nofortify --nocfprotection "$root/usr/bin/dbtap" ||
  fail "/usr/bin/dbtap lacks some of Debian's hardening"
grep -q -- '-D_FORTIFY_SOURCE=' "$dir/compile_commands.json" || fail "built without _FORTIFY_SOURCE"
landing_pads=$(objdump -d "$root/usr/bin/dbtap" | grep -c endbr64) || true
((landing_pads >= 100)) || fail "/usr/bin/dbtap has $landing_pads control-flow landing pads (endbr64)"
echo "package.sh: /usr/bin/dbtap: $landing_pads control-flow landing pads"
desktop-file-validate "$root/usr/share/applications/dbtap.desktop" || fail "desktop entry invalid"
appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/org.dbtap.dbtap.metainfo.xml" ||
  fail "AppStream metainfo invalid"

# The unpacked program, run until it listens; then SIGTERM closes it like
# the user closing its window.
unshare --net bash -c '
  ip link set lo up
  QT_QPA_PLATFORM=offscreen "$1" &
  program=$!
  for _ in $(seq 1 100); do  # at most 10 s
    listening=$(ss -Hltn "sport = :3051")
    [[ -n $listening ]] && break
    kill -0 "$program" 2>/dev/null || break
    sleep 0.1
  done
  kill -TERM "$program" 2>/dev/null
  wait "$program"
  status=$?
  echo "package.sh: listening: ${listening:-nothing}; exit status $status"
  [[ $listening == *" 0.0.0.0:3051 "* && $status == 0 ]]
' _ "$root/usr/bin/dbtap" || fail "the unpacked dbtap did not listen on 3051 and stop cleanly"
echo "package.sh: $deb ($(stat -c %s "$deb") bytes) installs and runs; Depends: $depends"
