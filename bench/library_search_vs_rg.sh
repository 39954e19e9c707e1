#!/usr/bin/env bash
# bench/library_search_vs_rg.sh BUILD_DIR: searches a library of 5,000
# notebooks (VOSKEL_BENCH_LIBRARY_MB, 1024 by default) with the program's
# library search and with ripgrep in one run, and prints both with their
# ratios, the first result's delay and the search's peak memory.
set -euo pipefail
dir=${1:-build}
"$dir/bench/bench_library_search" --benchmark_format=json 2>/dev/null | python3 -c '
import json, sys
runs = {b["name"].split("/")[0]: b for b in json.load(sys.stdin)["benchmarks"]}
for what, ours, theirs in (("literal         ", "BM_search_literal", "BM_rg_literal"),
                           ("literal any case", "BM_search_literal_any_case", "BM_rg_literal_any_case"),
                           ("regex           ", "BM_search_regex", "BM_rg_regex"),
                           ("regex, no plain ", "BM_search_bare_regex", "BM_rg_bare_regex")):
    o, t = runs[ours], runs[theirs]
    print("%s: ours %7.0f ms   rg %7.0f ms   ratio %.2f   first result %5.1f ms   peak +%.0f MB"
          % (what, o["real_time"], t["real_time"], o["real_time"] / t["real_time"],
             o["first_result_ms"], o["peak_above_idle_MB"]))
'
