#!/usr/bin/env bash
# The policy as installed: it lands in share/palomir-pro/imagemagick, and a program in the
# installed bin folder finds it there (not the build tree's copy) and is refused an XPM.
# usage: installed_policy_test.sh BUILD_DIR SOURCE_DIR PROBE
set -euo pipefail
build=$1 source=$2 probe=$3
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
cmake --install "$build" --prefix "$T" >/dev/null
installed="$T/share/palomir-pro/imagemagick"
cmp "$installed/policy.xml" "$source/platform/foundation/imagemagick/policy.xml"
mkdir -p "$T/bin" "$T/home"
cp "$probe" "$T/bin/imagemagick_probe"
printf '/* XPM */\nstatic char *x[] = {\n"2 2 1 1",\n"a c #000000",\n"aa",\n"aa"};\n' >"$T/x.xpm"
out=$(HOME="$T/home" XDG_CONFIG_HOME="$T/home/.config" "$T/bin/imagemagick_probe" --confined "$T/x.xpm")
echo "$out"
grep -qx "policy: $installed" <<<"$out" || { echo "FAIL: the installed program did not use $installed" >&2; exit 1; }
grep -q "x.xpm: refused: .*not allowed by the security policy" <<<"$out" || { echo "FAIL: the XPM was not refused" >&2; exit 1; }
