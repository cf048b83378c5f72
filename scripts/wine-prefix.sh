# Sourced by the scripts that run the Windows builds under wine.
#
# boot_wine_prefix: makes the prefix $WINEPREFIX (a new or an empty folder)
# and waits until wine has settled. On a loaded machine a new prefix's
# wineboot now and then ends with "could not load kernel32.dll" (seen with
# every other stage of the test command running beside it): the prefix is
# then made once more from empty, and only a second failure counts.
boot_wine_prefix() {
  wineboot -i && wineserver -w && return 0
  echo "wineboot failed; once more from an empty prefix"
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w
  rm -rf "${WINEPREFIX:?}" && mkdir -p "$WINEPREFIX"
  wineboot -i && wineserver -w
}
