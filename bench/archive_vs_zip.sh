#!/usr/bin/env bash
# bench/archive_vs_zip.sh BUILD_DIR: times the program's archive export and
# unpacking of 500 notebooks (200 MB) and Info-ZIP's zip -6 and unzip on the
# same files in one run, and prints both with their ratios: first the archive
# functions alone, then the window's commands with the progress window shown
# from the start and never shown.
set -euo pipefail
dir=${1:-build}
"$dir/bench/bench_archive" --benchmark_format=json 2>/dev/null | python3 -c '
import json, sys
r = {b["name"].split("/")[0]: b["real_time"] for b in json.load(sys.stdin)["benchmarks"]}
print("export : ours %7.0f ms   zip -6 %7.0f ms   ratio %.2f" % (r["BM_write_archive"], r["BM_zip6"], r["BM_write_archive"] / r["BM_zip6"]))
print("unpack : ours %7.0f ms   unzip  %7.0f ms   ratio %.2f" % (r["BM_extract_archive"], r["BM_unzip"], r["BM_extract_archive"] / r["BM_unzip"]))
'
if [ -x "$dir/bench/bench_ui_archive" ]; then
  "$dir/bench/bench_ui_archive" --benchmark_format=json 2>/dev/null | python3 -c '
import json, sys
r = {b["name"].replace("/iterations:5/real_time", ""): b["real_time"] for b in json.load(sys.stdin)["benchmarks"]}
for what, ours, theirs, tool in (("export", "BM_window_export", "BM_zip6", "zip -6"), ("open  ", "BM_window_open", "BM_unzip", "unzip ")):
    quiet, shown, other = r[ours + "/0"], r[ours + "/1"], r[theirs]
    print("window %s: %7.0f ms (progress shown %7.0f ms, +%.1f%%)   %s %7.0f ms   ratio %.2f"
          % (what, quiet, shown, 100 * (shown - quiet) / quiet, tool, other, shown / other))
'
fi
