#!/bin/bash
# Takes the README's screenshots from the real program on a private X server:
# both pages of the main window, a run going on, the summary of its failed
# file, the output viewer showing what the real Ghostscript reports about
# that broken PostScript file, and the directory dialog with its file list. Everything the program
# reads and writes lies in a temporary folder; nothing of the caller's home
# is used. Needs Xvfb, xdotool, ImageMagick's import and a built program
# (VELMORA_BUILD_DIR, default build/).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
program=${VELMORA_BUILD_DIR:-$top/build}/bin/velmora
out=$top/docs/screenshots
for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done
[ -x "$program" ] || { echo "no program at $program: build first" >&2; exit 1; }

demo=$(mktemp -d /tmp/demo.XXXX)
xvfb_pid=
velmora_pid=
cleanup() {
  [ -n "$velmora_pid" ] && kill "$velmora_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$demo"
}
trap cleanup EXIT

export HOME=$demo/anna
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
export XDG_RUNTIME_DIR=$demo/runtime LANG=de_DE.UTF-8 LC_ALL= LANGUAGE= QT_QPA_PLATFORM=xcb
unset VELMORA_QUIT_WHEN_SHOWN
# Short folder names, so that the fields show them whole.
src=$HOME/Documents/Berichte
dest=$HOME/Documents/PDF
mkdir -p "$src" "$dest" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$HOME/Documents/Angebote"
chmod 700 "$XDG_RUNTIME_DIR"

for q in 1 2; do
  cat >"$src/quartal$q.ps" <<PS
%!PS
/Helvetica findfont 24 scalefont setfont
72 720 moveto (Bericht Quartal $q) show
showpage
PS
done
# Two that keep Ghostscript busy for some seconds, so that the run can be
# seen going on.
for y in 2023 2024; do
  cat >"$src/jahr$y.ps" <<PS
%!PS
0 1 120000000 { pop } for
/Helvetica findfont 24 scalefont setfont
72 720 moveto (Jahresbericht $y) show
showpage
PS
done
# A file Ghostscript cannot run: an unknown operator after the first line.
cat >"$src/kaputt.ps" <<'PS'
%!PS
/Helvetica findfont 24 scalefont setfont
72 720 moveto (Kaputt) show
72 700 lineto strokee
showpage
PS

cat >"$XDG_CONFIG_HOME/velmora.ini" <<INI
[Config]
GsDir=/usr
Permissions=24
Keylength=1
Settings=2
[Source]
History0=$src/
History1=$HOME/Documents/Angebote/
[Dest]
History0=*.ps
History1=quartal*.ps
[Files]
History0=$dest/
INI

exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 10 display <&3 || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$display

"$program" >/dev/null 2>&1 &
velmora_pid=$!
main=$(xdotool search --sync --onlyvisible --name '^Velmora$' | head -1)
xdotool windowmove "$main" 40 40
settle() { sleep 1; }
shot() { import -window "$1" "$out/$2"; echo "wrote $out/$2"; }
# Geometry of the window, for clicks relative to it.
eval "$(xdotool getwindowgeometry --shell "$main")"
echo "main window ${WIDTH}x${HEIGHT}"
settle
shot "$main" main-page1.png

# Clicks go to points of the window as laid out with the default font.
click() { xdotool mousemove --window "$main" "$1" "$2" click 1; sleep 0.3; }

# Second page: Ctrl+Tab turns the page; the password goes into both fields.
xdotool windowfocus --sync "$main"
xdotool key --clearmodifiers ctrl+Tab
settle
click 160 131
xdotool type --delay 20 'Geheim-2024'
click 370 131
xdotool type --delay 20 'Geheim-2024'
click 200 409 # the Ghostscript folder: leaving the confirmation field checks it
settle
shot "$main" main-page2.png

# Back on the first page, "Starten" converts the files side by side; the
# status line says how far the run is. The broken file makes Ghostscript
# report an error: the summary lists it once the run is over, and shows
# Ghostscript's whole report in the viewer.
xdotool key --clearmodifiers ctrl+shift+Tab
settle
click 416 210
sleep 1.5
shot "$main" run-in-progress.png
summary=$(xdotool search --sync --onlyvisible --name '^Nicht konvertierte Dateien$' | head -1)
settle
shot "$summary" run-summary.png
ls "$dest"
xdotool windowfocus --sync "$summary"
xdotool key --clearmodifiers alt+a
viewer=$(xdotool search --sync --onlyvisible --name '^Show text$' | head -1)
settle
shot "$viewer" output-viewer.png
xdotool windowfocus --sync "$viewer"
xdotool key Return
sleep 0.5
xdotool windowfocus --sync "$summary"
xdotool key Return
settle

# The source folder's button opens the directory dialog at the source folder;
# "Show files" adds the file list.
click 392 59
dirdialog=$(xdotool search --sync --onlyvisible --name '^Verzeichnis mit PS-Dateien$' | head -1)
settle
dclick() { xdotool mousemove --window "$dirdialog" "$1" "$2" click 1; sleep 0.5; }
dclick 50 110 # "My Documents" roots the tree at the documents folder
dclick 150 45 # its first folder, Angebote
xdotool key Down # then Berichte
dclick 90 323 # "Show files"
settle
shot "$dirdialog" directory-dialog.png
