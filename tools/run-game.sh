#!/usr/bin/env bash
# Sets up the machine, builds the game and plays it on local services: the
# realtime room and chat server and the local content and statistics host
# with the sample campaign, both on 127.0.0.1, stopped when the game ends.
#
#   tools/run-game.sh [--players N] [--scripted]
#
# It builds only the game and the two services. With a display it opens N
# game windows (default 1) side by side, each with its own data folder.
# Without one it plays a headless match of N devices (default 2), prints a
# line per stage of the match and then a summary: who placed where, the
# report's number at the host, and where the whole report and the logs are.
# With a display and --scripted the N windows (default 2) play that match by
# the headless match's script, to be watched. Ctrl+C stops everything it
# started: the game windows or players and the services.
#
# Everything lives in $PAWNSTRIDE_RUN_DIR (default ~/.local/share/pawnstride-
# local): the access credential made on the first run (owner-only, handed to
# both the host and the game as a file), the build's log, the services' logs
# and data, and one data folder per player.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

players=""
scripted=""
while [ $# -gt 0 ]; do
  case "$1" in
    --players)
      players="${2:-}"
      shift 2 || true
      ;;
    --scripted)
      scripted=1
      shift
      ;;
    -h | --help)
      sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    *)
      echo "run-game: unknown argument $1 (see --help)" >&2
      exit 2
      ;;
  esac
done
if [ -n "$players" ] && ! [[ "$players" =~ ^[1-4]$ ]]; then
  echo "run-game: --players takes 1 to 4" >&2
  exit 2
fi

bash tools/install-deps.sh

run="${PAWNSTRIDE_RUN_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/pawnstride-local}"
mkdir -p "$run"
chmod 700 "$run"

# The game and the two services only: the tests and benchmarks are for
# tools/test.sh. Their progress goes to the build's log.
build_log="$run/build.log"
echo "run-game: building the game and the local services (progress in $build_log)"
started=$SECONDS
if ! { cmake --preset release &&
  cmake --build --preset release -j "$(nproc)" \
    --target pawnstride pawnstride-server pawnstride-devhost; } >"$build_log" 2>&1; then
  echo "run-game: the build failed; the end of its log:" >&2
  tail -n 30 "$build_log" >&2
  exit 1
fi
echo "run-game: built in $((SECONDS - started)) s"
bin="$root/build/release"

credential="$run/credential"
if [ ! -s "$credential" ]; then
  (umask 077 && head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$credential")
  echo "run-game: made a new access credential in $credential"
fi
chmod 600 "$credential"

# Every process started here, stopped on the way out however it comes:
# the end of the game, an error or Ctrl+C (a process started in the
# background ignores the terminal's SIGINT, so each gets SIGTERM).
pids=()
stop_all() {
  trap - EXIT INT TERM
  local pid
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop_all EXIT
trap 'echo; echo "run-game: stopping everything it started"; stop_all; exit 130' INT
trap 'stop_all; exit 143' TERM

# Waits for a service's "listening on" line and prints its port.
port_of() {
  local log="$1" pid="$2"
  for _ in $(seq 1 100); do
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "run-game: the service stopped; its log:" >&2
      cat "$log" >&2
      return 1
    fi
    local port
    port="$(grep -m1 -o 'listening on [^ ]*:[0-9]*' "$log" | grep -o '[0-9]*$' || true)"
    if [ -n "$port" ]; then
      echo "$port"
      return 0
    fi
    sleep 0.1
  done
  echo "run-game: no port in $log after 10 s" >&2
  return 1
}

"$bin/server/pawnstride-server" --listen 127.0.0.1:0 2>"$run/server.log" &
pids+=($!)
server_port="$(port_of "$run/server.log" "${pids[-1]}")"
mkdir -p "$run/devhost"
"$bin/devhost/pawnstride-devhost" --listen 127.0.0.1:0 --data "$run/devhost" \
  --credential-file "$credential" 2>"$run/devhost.log" &
pids+=($!)
host_port="$(port_of "$run/devhost.log" "${pids[-1]}")"
echo "run-game: room and chat server on 127.0.0.1:$server_port, content host on 127.0.0.1:$host_port"

config="$run/game.conf"
cat >"$config" <<CONF
# Made by tools/run-game.sh for the services of this run.
room.host = 127.0.0.1
room.port = $server_port
chat.host = 127.0.0.1
chat.port = $server_port
content.base = http://127.0.0.1:$host_port
statistics.base = http://127.0.0.1:$host_port
voices.base = http://127.0.0.1:$host_port/voices/
credential.file = $credential
CONF

if [ -n "${DISPLAY:-}" ] && [ -z "$scripted" ]; then
  count="${players:-1}"
  games=()
  for i in $(seq 1 "$count"); do
    "$bin/app/pawnstride" --config-file "$config" --data-dir "$run/player$i" \
      --window-slot "$i/$count" 2>"$run/player$i.log" &
    pids+=($!)
    games+=($!)
  done
  echo "run-game: $count game window(s) open; their logs: $run/player*.log"
  status=0
  for pid in "${games[@]}"; do wait "$pid" || status=$?; done
  exit "$status"
fi

windows=()
if [ -n "$scripted" ] && [ -n "${DISPLAY:-}" ]; then
  echo "run-game: ${players:-2} game windows playing a match by script"
  windows=(--windows)
else
  echo "run-game: no display, playing a headless match of ${players:-2} devices"
fi
# In the background so that Ctrl+C reaches the trap at once; the driver
# stops its players on SIGTERM.
python3 "$root/tools/match/headless_match.py" --bin "$bin" --run "$run" --config "$config" \
  --credential "$credential" --host-port "$host_port" --players "${players:-2}" \
  "${windows[@]}" &
pids+=($!)
status=0
wait "$!" || status=$?
exit "$status"
