#!/usr/bin/env bash
# The peak memory of velmora-cli with its children (their resident memory
# summed, sampled every 10 ms from /proc) over documents made to exhaust
# memory, each once, with the default budget per file (512 MiB):
#   a 294-byte document that draws a raw image into a PDF of 980 MB (alone,
#   three at --jobs 3, and with AES-256), 400,000 annotations (RC4 128,
#   AES-256), 100,000 pages (AES-256), a PDF whose metadata inflates to
#   2 GiB (PDF/A), global memory filled to 1.5 GB through a font, and local
#   memory filled to 300 MB that the interpreter keeps (resident, each
#   before 30 small files: "late" is the memory in the run's last 200 ms).
# The PDFs that Ghostscript would not write are written by a stand-in.
# With VELMORA_BENCH_BASELINE (another velmora-cli) each case runs with it
# too; the baseline's metadata bomb runs under prlimit --as=4G.
# Usage: bench/hostile-memory.sh [build folder]   (needs python3, 4 GB disk)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
cli=$build/bin/velmora-cli
base=${VELMORA_BENCH_BASELINE:-}
[ -x "$cli" ] || { echo "no $cli; build first" >&2; exit 2; }
work=$(mktemp -d "$build/hostile-memory.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p ps out standin/bin standin/share/color/icc/ghostscript
ln -s /usr/share/color/icc/ghostscript/srgb.icc standin/share/color/icc/ghostscript/srgb.icc
echo geheim > pw

cat > ps/bild.ps <<'EOF'
%!PS
<< /DownsampleColorImages false /EncodeColorImages false /AutoFilterColorImages false >> setdistillerparams
/Z 42000 string def 0 1 41999 { Z exch dup 251 mod put } for
gsave 20 20 translate 550 750 scale
14000 23400 8 [14000 0 0 -23400 0 23400] { Z } false 3 colorimage
grestore showpage
EOF
for i in 2 3; do cp ps/bild.ps ps/bild$i.ps; done
cat > ps/schrift.ps <<'EOF'
%!PS
true setglobal
/Ballast 16 dict begin
  /FontType 3 def /FontMatrix [0.001 0 0 0.001 0 0] def /FontBBox [0 0 600 700] def
  /Encoding StandardEncoding def
  /Last [ 0 1 23000 { pop 65535 string } for ] def
  /BuildChar { pop pop 600 0 setcharwidth } def
  currentdict
end
/Ballast exch definefont pop
false setglobal
/Helvetica findfont 24 scalefont setfont 72 700 moveto (Ballast) show showpage
EOF
printf '%%!PS\n/Ballast [ 0 1 4600 { pop 65535 string } for ] def\n/Helvetica findfont 24 scalefont setfont 72 700 moveto (lokal) show showpage\n' > ps/lokal.ps
for i in $(seq -w 1 30); do
  printf '%%!PS\n/Times-Roman findfont 24 scalefont setfont 72 700 moveto (Datei %s) show showpage\n' "$i" > ps/klein$i.ps
done
for name in anmerkungen seiten bombe; do printf '%%!PS\n%% STANDIN %s\nshowpage\n' "$name" > ps/$name.ps; done

# The stand-in's PDFs.
python3 - <<'EOF'
import zlib
def pdf(objects, path):
    out = bytearray(b"%PDF-1.7\n"); offsets = []
    for i, o in enumerate(objects):
        offsets.append(len(out)); out += b"%d 0 obj\n" % (i + 1) + o + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    open(path, "wb").write(out)
content = b"<< /Length 44 >>\nstream\nBT /F1 24 Tf 72 700 Td (Seite) Tj ET\nendstream"
font = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
# 400,000 annotations on one page.
n = 400000
objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> /Annots [" +
        b" ".join(b"%d 0 R" % (6 + i) for i in range(n)) + b"] >>", content, font]
objs += [b"<< /Type /Annot /Subtype /Text /Rect [10 10 20 20] /Contents (x) /P 3 0 R /F 4 >>"] * n
pdf(objs, "standin/anmerkungen.pdf")
# 100,000 pages.
n = 100000
objs = [b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [" + b" ".join(b"%d 0 R" % (5 + i) for i in range(n)) + b"] /Count %d >>" % n,
        content, font]
objs += [b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 3 0 R /Resources << /Font << /F1 4 0 R >> >> >>"] * n
pdf(objs, "standin/seiten.pdf")
# Metadata that inflates to 2 GiB, with an output intent for PDF/A's check.
c = zlib.compressobj(9); chunk = b" " * (1 << 20)
data = b"".join(c.compress(chunk) for _ in range(2048)) + c.flush()
pdf([b"<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R /OutputIntents [ << /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB) /DestOutputProfile 5 0 R >> ] >>",
     b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
     b"<< /Type /Metadata /Subtype /XML /Filter /FlateDecode /Length %d >>\nstream\n" % len(data) + data + b"\nendstream",
     b"<< /N 3 /Length 4 >>\nstream\nicc!\nendstream"], "standin/bombe.pdf")
EOF
cat > standin/bin/gs <<EOF
#!/bin/sh
for a; do case "\$a" in -sOutputFile=*) out="\${a#-sOutputFile=}";; esac; last="\$a"; done
name=\$(sed -n 's/^% STANDIN //p' "\$last")
[ -n "\$name" ] && exec cat "$work/standin/\$name.pdf" > "\$out"
exec /usr/bin/gs "\$@"
EOF
chmod +x standin/bin/gs

cat > peak.py <<'EOF'
import os, subprocess, sys, time
def children():
    kids = {}
    for p in os.listdir("/proc"):
        if p.isdigit():
            try:
                s = open(f"/proc/{p}/stat").read()
                kids.setdefault(int(s[s.rindex(")") + 2:].split()[1]), []).append(int(p))
            except OSError:
                pass
    return kids
def rss(pid):
    try:
        return int(open(f"/proc/{pid}/statm").read().split()[1]) * os.sysconf("SC_PAGE_SIZE")
    except OSError:
        return 0
start = time.time()
p = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
peak, late = 0, []
while p.poll() is None:
    kids, todo, total = children(), [p.pid], 0
    while todo:
        q = todo.pop(); total += rss(q); todo += kids.get(q, [])
    peak = max(peak, total); late = (late + [total])[-20:]
    time.sleep(0.01)
err = p.stderr.read().decode(errors="replace").splitlines()
why = next((l for l in err if "MiB" in l), next((l for l in err if "konnte nicht" in l), ""))
print(f"{peak / 2**20:7.0f} MiB  late {max(late or [0]) / 2**20:5.0f} MiB  {time.time() - start:6.1f} s  "
      f"exit {p.returncode}  {why[:90]}")
EOF

run() { # label, gs folder, options and files...
  local label=$1 gs=$2; shift 2
  for prog in "$cli" ${base:+"$base"}; do
    local tag=this cmd=()
    [ "$prog" = "$cli" ] || tag=base
    rm -rf out; mkdir out
    [ "$tag" = base ] && [ "$label" = "metadata bomb, PDF/A" ] && cmd=(prlimit --as=$((4 << 30)))
    printf '%-36s %-4s ' "$label" "$tag"
    python3 peak.py "${cmd[@]}" "$prog" -g "$gs" -d out "$@"
  done
}
run "raw image, 980 MB PDF" /usr -j1 ps/bild.ps
run "three of them, --jobs 3" /usr -j3 ps/bild.ps ps/bild2.ps ps/bild3.ps
run "raw image, AES-256" /usr -j1 -k 256 --password-file pw ps/bild.ps
run "400,000 annotations, RC4 128" standin -j1 -k 128 --password-file pw ps/anmerkungen.ps
run "400,000 annotations, AES-256" standin -j1 -k 256 --password-file pw ps/anmerkungen.ps
run "100,000 pages, AES-256" standin -j1 -k 256 --password-file pw ps/seiten.ps
run "metadata bomb, PDF/A" standin -j1 --pdfa ps/bombe.ps
run "global font 1.5 GB, then 30 files" /usr -j1 ps/schrift.ps ps/klein*.ps
run "local memory 300 MB, then 30 files" /usr -j1 ps/lokal.ps ps/klein*.ps
