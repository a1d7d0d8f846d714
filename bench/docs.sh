# Sourced by the benchmark scripts: documents of 9 to 25 pages of running
# text, the length and make-up of a typical manual page, made by groff.
# make_doc I writes document I to standard output.
make_doc() {
  local i=$1 pages=$(( 8 + $1 % 17 ))
  {
    echo ".ll 16c"
    echo ".TL"
    echo "Dokument $i"
    for p in $(seq 1 "$pages"); do
      echo ".SH"
      echo "Abschnitt $p"
      for l in $(seq 1 6); do
        echo ".PP"
        echo "Datei $i, Seite $p, Absatz $l: Velmora wandelt PostScript in PDF um, Datei für Datei,"
        echo "mit \\fBfetten\\fP und \\fIkursiven\\fP Wörtern und \\f(CWSchreibmaschinenschrift\\fP."
      done
      echo ".bp"
    done
  } | groff -ms -Tps
}

# make_docs FOLDER N: documents 1 to N as FOLDER/docNNN.ps.
make_docs() {
  local i
  for i in $(seq 1 "$2"); do
    make_doc "$i" > "$1/doc$(printf %03d "$i").ps"
  done
}

# Times and their median: now, elapsed A B, div A B, median (of words on
# standard input).
now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { print b - a }'; }
div() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
median() { tr ' ' '\n' | sed '/^$/d' | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
