#!/usr/bin/env bash
# Runs a command with an X display: the caller's own, or else a private Xvfb started for it and stopped
# after it, so that tests that open real windows also run on a machine with no display at all.
set -u
if [ -n "${DISPLAY:-}" ]; then
    exec "$@"
fi
dir=$(mktemp -d)
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null; rm -rf "$dir"' EXIT
mkfifo "$dir/ready"
# Numbers far from :0, which the framework tries when DISPLAY is unset. The server takes a number by
# creating its lock file, so two tests starting together never share one: the loser tries another.
for attempt in $(seq 1 20); do
    number=$(( 100 + RANDOM % 5000 ))
    Xvfb ":$number" -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$dir/ready" 2>"$dir/log" &
    server=$!
    if read -r -t 20 started <"$dir/ready" && [ "$started" = "$number" ]; then
        export DISPLAY=":$number"
        "$@"
        exit $?
    fi
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    server=""
done
echo "with-display.sh: no X server would start" >&2
cat "$dir/log" >&2
exit 1
