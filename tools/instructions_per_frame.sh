#!/usr/bin/env bash
# Instructions per frame of the whole chain, counted by callgrind inside processBlock while the render tool
# plays 2 s of a guitar-like signal (the same on both channels) at 48 kHz: a cost that does not depend on
# the machine's load. Needs valgrind (a developer's tool: apt-get install valgrind).
#   tools/instructions_per_frame.sh [program] [block] [plain] [blocks]
#     program  factory program, -1 for a new processor's defaults (default 0)
#     block    block size (default 128)
#     plain    1 runs every stage in its plain reference form (default 0)
#     blocks   1 also counts each block on its own and prints the first, the largest after it, the 99th
#              percentile and the median (callgrind counts a memset's bytes, so a block that clears large
#              buffers counts more than it costs)
set -euo pipefail
cd "$(dirname "$0")/.."

program="${1:-0}"
block="${2:-128}"
plain="${3:-0}"
perBlock="${4:-0}"
render="${RENDER:-${BUILD_DIR:-build}/tools/tamborn64_render}"

command -v valgrind > /dev/null || { echo "valgrind is missing: apt-get install valgrind" >&2; exit 1; }
[ -x "$render" ] || { echo "no render tool at $render: build first" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

dump=()
[ "$perBlock" = "1" ] && dump=(--dump-after='*processBlock*')

"$render" --guitar "$work/in.wav" --seconds 2 --rate 48000
programArgument=(--program "$program")
[ "$program" = "-1" ] && programArgument=(--defaults)

frames="$(valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" \
                   --toggle-collect='Tamborn64AudioProcessor::processBlock*' "${dump[@]}" \
                   "$render" "$work/in.wav" "$work/out.wav" "${programArgument[@]}" --block "$block" --plain "$plain" \
                   2> "$work/valgrind.log" | sed -n 's/^rendered \([0-9]*\) samples.*/\1/p')"
[ -n "$frames" ] || { cat "$work/valgrind.log" >&2; exit 1; }

# With a dump after every block, the files hold one block each (and the last one what followed).
counts() { for f in "$work"/callgrind.out*; do sed -n 's/^totals: *\([0-9]*\).*/\1/p' "$f"; done; }
instructions="$(counts | awk '{ sum += $1 } END { print sum }')"
echo "program $program, block $block, plain $plain: $instructions instructions in processBlock over $frames frames," \
     "$(( (instructions + frames / 2) / frames )) per frame"

if [ "$perBlock" = "1" ]; then
    ls -v "$work"/callgrind.out.* | while read -r f; do sed -n 's/^totals: *\([0-9]*\).*/\1/p' "$f"; done \
        | grep -v '^0$' > "$work/blocks"
    head -n 1 "$work/blocks" > "$work/first"
    tail -n +2 "$work/blocks" | sort -n | awk -v first="$(cat "$work/first")" \
        '{ a[NR] = $1 } END { printf "per block: first %d, largest after it %d, 99th percentile %d, median %d (%d blocks)\n",
                                   first, a[NR], a[int ((NR - 1) * 0.99) + 1], a[int ((NR + 1) / 2)], NR + 1 }'
fi
