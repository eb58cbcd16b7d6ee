#!/usr/bin/env bash
# Screenshots of the real program under Xvfb, in a normal run (window shown, fresh home):
# the read view in both themes, a note with a callout and a diagram, the note context menu,
# the find bar, and the sync dialog's sign-in code and connected state (the test build
# against scripts/xvfb-sync-service.mjs).
#   bash scripts/xvfb-shots.sh [build dir] [output dir]
# Needs xvfb, xdotool, x11-apps, netpbm and xclip. Clicks are at fixed places of the
# 1480x950 window that opens at 0,0 when there is no window manager.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
out=$(mkdir -p "${2:-$repo/docs/screenshots}" && cd "${2:-$repo/docs/screenshots}" && pwd)
for tool in Xvfb xdotool xwd xwdtopnm pnmcut pnmtopng xclip node; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done

display=
for n in $(seq 90 99); do
  [ -e "/tmp/.X11-unix/X$n" ] || { display=":$n"; break; }
done
[ -n "$display" ] || { echo "no free display between :90 and :99" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# A stand-in browser: the desktop hands it the sign-in address, which it only records.
make_home() {
  local home=$1
  mkdir -p "$home/.local/share/applications" "$home/.config"
  cat >"$home/.local/share/applications/shots-browser.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Shots browser
Exec=$work/browser.sh %u
MimeType=x-scheme-handler/https;x-scheme-handler/http;
NoDisplay=true
DESKTOP
  printf '[Default Applications]\nx-scheme-handler/https=shots-browser.desktop\nx-scheme-handler/http=shots-browser.desktop\n' \
    >"$home/.config/mimeapps.list"
}
printf '#!/bin/sh\necho "$1" >> %s/opened.txt\n' "$work" >"$work/browser.sh"
chmod +x "$work/browser.sh"
mkdir -m 700 "$work/runtime"

Xvfb "$display" -screen 0 1600x1000x24 >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
sleep 1

shot() { xwd -root -display "$display" | xwdtopnm 2>/dev/null | pnmcut 0 0 1480 950 | pnmtopng >"$out/$1.png"; echo "$out/$1.png"; }
click() { xdotool mousemove "$1" "$2"; sleep 0.3; xdotool click "${3:-1}"; sleep "${4:-1.5}"; }
park() { xdotool mousemove 1400 940; sleep 0.8; }
app=
start_program() {
  make_home "$work/$2"
  (cd "$work" && exec env -i HOME="$work/$2" XDG_RUNTIME_DIR="$work/runtime" DISPLAY="$display" PATH=/usr/bin:/bin \
    "$1" >"$work/$2.log" 2>&1) &
  app=$!
  pids+=("$app")
  for _ in $(seq 60); do xdotool search --name '^Vellumry' >/dev/null 2>&1 && break; sleep 0.5; done
  sleep 10 # the page loads and draws the first note
}

# The read view.
start_program "$build/vellumry" home-read
park; shot xvfb-read-welcome-dark
click 1150 560; xdotool key ctrl+f; sleep 0.8; xdotool type --delay 80 idea; sleep 1.5; shot xvfb-find-bar
xdotool key Escape; sleep 0.8
click 380 330 3 1; shot xvfb-context-menu; xdotool key Escape; sleep 0.5
click 184 869; click 608 354 1 1; xdotool key Escape; sleep 1; park; shot xvfb-read-welcome-light
click 184 869; click 470 354 1 1; xdotool key Escape; sleep 1

# A new note, written in the Write view (pasted: typed keys race the editor's completions).
click 1150 560 1 0.3; xdotool key ctrl+n; sleep 1.5
xdotool type --delay 80 "Planting season"; sleep 1
cat >"$work/note.md" <<'NOTE'
A short plan for the spring beds.

> [!tip] Start small
> Two beds this year, not five. Water in the morning, before the sun is high.

How the seedlings move from the windowsill to the garden:

```mermaid
flowchart LR
  A[Order seeds] --> B[Start indoors]
  B --> C{Last frost over?}
  C -- yes --> D[Plant out]
  C -- no --> E[Wait a week]
  E --> C
```
NOTE
xclip -selection clipboard -i <"$work/note.md" &
pids+=($!)
sleep 0.5
click 900 560 1 0.8; xdotool key ctrl+a; sleep 0.8; xdotool key ctrl+v; sleep 2
# The diagram is drawn by a lazily loaded chunk: give it time on a busy machine.
click 617 125 1 8; park; shot xvfb-read-callout-diagram
kill "$app"; sleep 1

# The sync dialog, signing in through the fake account service.
(cd "$repo" && VELLUMRY_TEST_TLS_DIR="$build/test-tls" exec node scripts/xvfb-sync-service.mjs "$work" >"$work/service.log" 2>&1) &
pids+=($!)
for _ in $(seq 20); do grep -q '^listening' "$work/service.log" 2>/dev/null && break; sleep 0.5; done
grep -q '^listening' "$work/service.log" || { echo "the fake account service did not start:" >&2; cat "$work/service.log" >&2; exit 1; }
start_program "$build/vellumry-test" home-sync
click 127 803 1 2
click 739 381 1 4; park; shot xvfb-sync-code
touch "$work/approve"; sleep 6; park; shot xvfb-sync-connected
grep -q 'poll' "$work/service.log" || echo "warning: the program never polled the fake account service" >&2
