#!/usr/bin/env bash
# The 64-bit installer under Wine, as a user without administrator rights
# would run it (run by scripts/stages/windows.sh):
#   1. `msiexec /i … /qn` puts dbtap.exe and README.txt under
#      %LOCALAPPDATA%\Programs\dbtap, the shortcut in the user's Start menu and
#      one uninstall entry with the name, version and publisher;
#   2. the installed dbtap.exe listens on 3051;
#   3. the next version's installer replaces it: one entry, the new version;
#   4. `msiexec /x … /qn` removes the files, the shortcut and the entry.
# (Wine keeps every uninstall entry under HKLM; Windows keeps a per-user
# product's with the user's installer data. Both roots are read.)
#   tests/windows/msi.sh MSI NEXT-MSI PUBLISHER
set -euo pipefail
msi=$(realpath "$1")
next=$(realpath "$2")
publisher=$3
source "$(dirname "$0")/wine-check.sh"

windows_path() { echo "Z:${1//\//\\}"; }
msiexec() {  # /i|/x MSI
  "$WINE" msiexec "$1" "$(windows_path "$2")" /qn || fail "msiexec $1 $(basename "$2") failed: $?"
}
property() { msiinfo export "$1" Property | tr -d '\r' | sed -n "s/^$2\t//p"; }
uninstall_entries() {  # the values of every uninstall entry, one per line
  local root
  for root in HKLM HKCU; do
    "$WINE" reg query "$root\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall" /s 2>/dev/null |
      tr -d '\r' || true
  done
}
entry_of() {  # MSI: its uninstall entry's values
  uninstall_entries | sed -n "/\\\\$(property "$1" ProductCode)\$/,/^\$/p"
}
entry_value() {  # NAME: the value NAME of the entry read into $entry
  sed -n "s/^ *$1 *REG_[A-Z]* *//p" <<<"$entry"
}
users=$WINEPREFIX/drive_c/users/$(id -un)  # Wine names the profile after the Unix user
program=$users/AppData/Local/Programs/dbtap
shortcut="$users/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/dbtap.lnk"
installed() {  # MSI: the files, the shortcut and one uninstall entry, MSI's
  local file
  for file in "$program/dbtap.exe" "$program/README.txt" "$shortcut"; do
    [[ -s $file ]] || fail "no $file"
  done
  (($(uninstall_entries | grep -c 'DisplayName *REG_SZ *dbtap$') == 1)) ||
    fail "not one dbtap uninstall entry: $(uninstall_entries)"
  entry=$(entry_of "$1")
  [[ $(entry_value DisplayName) == dbtap && $(entry_value Publisher) == "$publisher" &&
    $(entry_value DisplayVersion) == "$(property "$1" ProductVersion)" ]] ||
    fail "the uninstall entry of $(basename "$1") is not right: $entry"
}

# 1. and 2. Installed, and started from where it was installed.
msiexec /i "$msi"
installed "$msi"
echo "msi: $(basename "$msi") installed; its uninstall entry:"
grep -E '^HKEY|DisplayName|DisplayVersion|Publisher|UninstallString' <<<"$entry"
start_dbtap "$program/dbtap.exe"
kill "$dbtap"
wait_for 100 ended "$dbtap" || fail "the installed dbtap.exe does not end"
echo "msi: the installed dbtap.exe listened on 3051"

# 3. The next version over it.
msiexec /i "$next"
installed "$next"
echo "msi: $(basename "$next") replaced it (version $(entry_value DisplayVersion))"

# 4. Removed.
msiexec /x "$next"
[[ ! -e $program && ! -e $shortcut ]] || fail "left behind: $(ls "$program" "$shortcut" 2>&1)"
[[ -z $(uninstall_entries | grep 'DisplayName *REG_SZ *dbtap$') ]] || fail "an uninstall entry is left"
[[ -z $("$WINE" reg query 'HKCU\Software\dbtap' 2>/dev/null | grep REG_) ]] || fail "its registry values are left"
echo "msi: removed: no files, no shortcut, no uninstall entry"
