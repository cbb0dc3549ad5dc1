#!/usr/bin/env bash
# Times `splicewell append` against the least work a durable save through a
# temporary file needs,
#     cat FILE1 FILE2 > T && sync T && cp T FILE1 && sync FILE1 && rm T
# on the same generated pairs, the two alternating run by run, and records
# the append's peak resident memory. Prints a table and writes it, with the
# raw timings and a plot of time against chunk count, to the results folder.
#
#   scripts/bench.sh [--runs N] [--quick] [--no-disk] [--results DIR]
#
# The pairs are made in a memory-backed folder (/dev/shm), where the disk's
# noise does not swamp the ratio; the 1 GiB and 300,000-chunk pairs are then
# timed once more on the real disk (a folder under $TMPDIR, or /tmp).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=5
quick=0
disk=1
results=build/bench/results
while [[ $# -gt 0 ]]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --quick) quick=1; shift ;;
    --no-disk) disk=0; shift ;;
    --results) results=$2; shift 2 ;;
    *) echo "bench: unknown argument $1" >&2; exit 2 ;;
  esac
done

scripts/install-deps.sh linux bench
cmake --preset bench >/dev/null
cmake --build --preset bench -j2 --target splicewell make_pair splicewell_micro_bench >/dev/null
tool="$PWD/build/bench/splicewell"
make_pair="$PWD/build/bench/make_pair"
mkdir -p "$results"
results=$(cd "$results" && pwd)
raw="$results/raw.tsv"
printf 'case\tplace\tchunks\tdata\trun\tappend_s\tfloor_s\trss_kb\n' > "$raw"

# name chunks data-size: the shapes measured. Every chunk has three child
# references.
big=(big 20000 51200)
small=(small 300000 64)
growth=(30000 60000 100000 200000 300000)
if [[ $quick -eq 1 ]]; then
  big=(big 2000 51200)
  small=(small 30000 64)
  growth=(3000 10000 30000)
fi

shm_dir=/dev/shm/splicewell-bench.$$
disk_dir=${TMPDIR:-/tmp}/splicewell-bench.$$
trap 'rm -rf "$shm_dir" "$disk_dir"' EXIT

need_space() {  # need_space DIR GIB
  local free_kb
  free_kb=$(df -Pk "$1" | awk 'NR == 2 { print $4 }')
  if (( free_kb < $2 * 1024 * 1024 )); then
    echo "bench: $1 has $((free_kb / 1024 / 1024)) GiB free, $2 GiB needed" >&2
    exit 1
  fi
}

seconds() { date +%s.%N; }

# measure CASE PLACE DIR CHUNKS DATA_SIZE: RUNS alternating pairs.
measure() {
  local name=$1 place=$2 dir=$3 chunks=$4 size=$5
  mkdir -p "$dir"
  "$make_pair" "$dir/one.chk" "$dir/two.chk" "$chunks" "$size" 3 1
  local r
  for ((r = 1; r <= runs; r++)); do
    local append_s floor_s rss
    time_append() {
      cp "$dir/one.chk" "$dir/f1.chk"
      sync "$dir/f1.chk"
      local t0 t1
      t0=$(seconds)
      /usr/bin/time -f '%M' -o "$dir/rss" "$tool" append "$dir/f1.chk" "$dir/two.chk" >/dev/null
      t1=$(seconds)
      append_s=$(echo "$t1 - $t0" | bc)
      rss=$(tail -n 1 "$dir/rss")
    }
    time_floor() {
      cp "$dir/one.chk" "$dir/f1.chk"
      sync "$dir/f1.chk"
      local t0 t1
      t0=$(seconds)
      (cd "$dir" && cat f1.chk two.chk > T && sync T && cp T f1.chk && sync f1.chk && rm T)
      t1=$(seconds)
      floor_s=$(echo "$t1 - $t0" | bc)
    }
    # Alternate which goes first, so that neither always finds a warmer cache.
    if (( r % 2 == 1 )); then time_append; time_floor; else time_floor; time_append; fi
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$place" "$chunks" "$size" "$r" \
      "$append_s" "$floor_s" "$rss" >> "$raw"
    echo "bench: $name ($place) run $r: append ${append_s}s, floor ${floor_s}s, ${rss} KB" >&2
  done
  rm -rf "$dir"
}

need_space /dev/shm 8
measure "${big[0]}" memory "$shm_dir/big" "${big[1]}" "${big[2]}"
measure "${small[0]}" memory "$shm_dir/small" "${small[1]}" "${small[2]}"
for chunks in "${growth[@]}"; do
  measure growth memory "$shm_dir/growth-$chunks" "$chunks" "${small[2]}"
done
if [[ $disk -eq 1 ]]; then
  mkdir -p "$disk_dir"
  need_space "$disk_dir" 8
  measure "${big[0]}" disk "$disk_dir/big" "${big[1]}" "${big[2]}"
  measure "${small[0]}" disk "$disk_dir/small" "${small[1]}" "${small[2]}"
fi

python3 bench/summarize.py "$raw" "$results"
gnuplot -e "results='$results'" bench/growth.gp
echo "bench: table in $results/table.md, plot in $results/growth.png" >&2
