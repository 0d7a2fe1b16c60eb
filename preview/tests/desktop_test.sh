#!/usr/bin/env bash
# Installs the preview into a temporary prefix and checks it the way a desktop uses it:
# the MIME types, the .thumbnailer Exec line, and a real thumbnail service (tumbler) on a
# private session bus.  Usage: desktop_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail

build=$1
source=$2
T=$(mktemp -d)
tumbler_pid=""
cleanup() {
  if [[ -n "$tumbler_pid" ]]; then kill "$tumbler_pid" 2>/dev/null || true; fi
  rm -rf "$T"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }


cmake --install "$build" --prefix "$T" --component preview >/dev/null
[[ -x "$T/bin/palomir-thumbnailer" ]] || fail "palomir-thumbnailer not installed"
entry="$T/share/thumbnailers/palomir.thumbnailer"
[[ -f "$entry" ]] || fail "palomir.thumbnailer not installed"

work="$T/work"
mkdir -p "$work"
fixtures="$source/preview/testdata"
cp "$fixtures/k_cmy.quad" "$work/x.quad"
cp "$fixtures/warm_split_v1.plm" "$work/Warm.PLM"
cp "$fixtures/selenium_v3.plm" "$work/v3.plm"
cp "$fixtures/sepia.plmc" "$work/c.plmc"
cp "$fixtures/platinum.vdn" "$work/p.vdn"
cp "$fixtures/gray_baryta.vcp" "$work/p.vcp"

# 1. MIME types, when the application's MIME XML is in the tree.
xml=$(find "$source" -name palomir-pro.xml -not -path "*/build/*" -print -quit)
if [[ -n "$xml" ]]; then
  mkdir -p "$T/share/mime/packages"
  cp "$xml" "$T/share/mime/packages/"
  update-mime-database "$T/share/mime"
  declare -A expected=(
    [x.quad]=text/x-quadtonerip-quad [Warm.PLM]=application/x-palomir-plm
    [c.plmc]=application/x-palomir-plmc [p.vdn]=application/x-palomir-vdn [p.vcp]=application/x-palomir-vcp)
  for name in "${!expected[@]}"; do
    type=$(XDG_DATA_DIRS="$T/share:/usr/share" gio info -a standard::content-type "$work/$name" |
           sed -n 's/^ *standard::content-type: //p')
    [[ "$type" == "${expected[$name]}" ]] || fail "$name typed as '$type', expected ${expected[$name]}"
  done
else
  echo "note: palomir-pro.xml is not in the tree yet; MIME typing not checked" >&2
fi

# 2. The Exec line, expanded as the freedesktop rules say and run as an argument vector.
odd="$work/it's a \"quoted\" name.quad"
cp "$fixtures/k_cmy.quad" "$odd"
out="$work/out put.png"
exec_line=$(sed -n 's/^Exec=//p' "$entry")
read -r -a words <<< "$exec_line"
argv=()
for w in "${words[@]}"; do
  case "$w" in
    %s) argv+=("128") ;;
    %i) argv+=("$odd") ;;
    %o) argv+=("$out") ;;
    *) argv+=("$w") ;;
  esac
done
PATH="$T/bin:$PATH" "${argv[@]}" || fail "Exec line failed"
pngcheck -q "$out" >/dev/null || fail "Exec line wrote no valid PNG"

# 3. Tumbler, the freedesktop thumbnail service, on a private session bus.
tumblerd=$(ls /usr/lib/*/tumbler-1/tumblerd 2>/dev/null | head -n 1)
[[ -x "$tumblerd" ]] || fail "tumblerd not installed"
export XDG_CACHE_HOME="$T/cache" XDG_DATA_DIRS="$T/share:/usr/share" XDG_CONFIG_HOME="$T/config"
export PATH="$T/bin:$PATH" TUMBLERD="$tumblerd" WORK="$work"
dbus-run-session -- bash -c '
  set -euo pipefail
  "$TUMBLERD" >"$WORK/tumblerd.log" 2>&1 &
  pid=$!
  trap "kill $pid 2>/dev/null || true" EXIT
  owned=false
  for attempt in $(seq 1 100); do
    if gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
         --method org.freedesktop.DBus.NameHasOwner org.freedesktop.thumbnails.Thumbnailer1 2>/dev/null | grep -q true; then
      owned=true; break
    fi
    sleep 0.1
  done
  $owned || { echo "FAIL: tumblerd did not start" >&2; exit 1; }
  quad="file://$WORK/x.quad"
  plm="file://$WORK/v3.plm"
  gdbus call --session --dest org.freedesktop.thumbnails.Thumbnailer1 \
    --object-path /org/freedesktop/thumbnails/Thumbnailer1 \
    --method org.freedesktop.thumbnails.Thumbnailer1.Queue \
    "[\"$quad\", \"$plm\"]" "[\"text/x-quadtonerip-quad\", \"application/x-palomir-plm\"]" \
    normal default 0 >/dev/null
  for uri in "$quad" "$plm"; do
    png="$XDG_CACHE_HOME/thumbnails/normal/$(printf %s "$uri" | md5sum | cut -d" " -f1).png"
    for second in $(seq 1 300); do [[ -s "$png" ]] && break; sleep 0.1; done
    [[ -s "$png" ]] || { echo "FAIL: no thumbnail for $uri" >&2; exit 1; }
    pngcheck -v "$png" | grep -Eq "^ +128 x [0-9]+ image" || { echo "FAIL: $png is not 128 px wide" >&2; exit 1; }
    grep -aq "Thumb::URI" "$png" || { echo "FAIL: $png carries no Thumb::URI" >&2; exit 1; }
  done
'
echo "desktop integration: ok"
