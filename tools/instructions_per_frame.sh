#!/usr/bin/env bash
# Instructions per frame of the whole chain, counted by callgrind inside processBlock while the render tool
# plays 2 s of a guitar-like signal (the same on both channels) at 48 kHz: a cost that does not depend on
# the machine's load. Needs valgrind (a developer's tool: apt-get install valgrind).
#   tools/instructions_per_frame.sh [program] [block] [plain]
#     program  factory program, -1 for a new processor's defaults (default 0)
#     block    block size (default 128)
#     plain    1 runs every stage in its plain reference form (default 0)
set -euo pipefail
cd "$(dirname "$0")/.."

program="${1:-0}"
block="${2:-128}"
plain="${3:-0}"
render="${RENDER:-${BUILD_DIR:-build}/tools/tamborn64_render}"

command -v valgrind > /dev/null || { echo "valgrind is missing: apt-get install valgrind" >&2; exit 1; }
[ -x "$render" ] || { echo "no render tool at $render: build first" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$render" --guitar "$work/in.wav" --seconds 2 --rate 48000
frames="$(valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" \
                   --toggle-collect='Tamborn64AudioProcessor::processBlock*' \
                   "$render" "$work/in.wav" "$work/out.wav" --program "$program" --block "$block" --plain "$plain" \
                   2> "$work/valgrind.log" | sed -n 's/^rendered \([0-9]*\) samples.*/\1/p')"
[ -n "$frames" ] || { cat "$work/valgrind.log" >&2; exit 1; }
instructions="$(sed -n 's/^totals: *\([0-9]*\).*/\1/p' "$work/callgrind.out")"
echo "program $program, block $block, plain $plain: $instructions instructions in processBlock over $frames frames," \
     "$(( (instructions + frames / 2) / frames )) per frame"
