#!/usr/bin/env bash
# Start-up and idle-frame benchmark (not a test), side by side with a minimal
# SDL2 program. Needs the release build (cmake --build --preset release);
# without a display it runs under Xvfb.
#   start to first frame: wall time from exec to exit of a run of one frame;
#   the peer as it stands (SDL's default renderer, OpenGL) and drawn by SDL's
#   software renderer, as the game draws where there is no graphics device;
#   then three frames, by which the game has built its main scene too
#   idle frame: CPU (user + system) per frame between a run of 360 and one of
#   960 frames; the game then shows the registration screen (from 4 s on).
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${BUILD:-build/release}"
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"; fi
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
python3 - "$build" "$data" <<'PY'
import os, resource, statistics, subprocess, sys, time
build, data = sys.argv[1], sys.argv[2]
game = [f"{build}/app/pawnstride", "--data-dir", f"{data}/game", "--seed", "1"]
peer = [f"{build}/bench/startup/bench_startup_minimal"]
quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

def wall(cmd, runs=9, env=None):
    out = []
    for _ in range(runs):
        t = time.perf_counter()
        subprocess.run(cmd, check=True, env=env, **quiet)
        out.append(time.perf_counter() - t)
    return statistics.median(out)

def cpu(cmd, env=None):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(cmd, check=True, env=env, **quiet)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)

def idle(make, short=360, long=960, runs=3, env=None):
    per = [(cpu(make(long), env) - cpu(make(short), env)) / (long - short) for _ in range(runs)]
    return statistics.median(per)

software = dict(os.environ, SDL_RENDER_DRIVER="software", SDL_FRAMEBUFFER_ACCELERATION="0")

g = wall(game + ["--frames", "1"])
p = wall(peer + ["1"])
ps = wall(peer + ["1"], env=software)
print(f"start to first frame: pawnstride {g*1000:.0f} ms, minimal SDL2 {p*1000:.0f} ms, "
      f"ratio {g/p:.2f}x (goal: at most 400 ms)")
print(f"  minimal SDL2 with the software renderer {ps*1000:.0f} ms, ratio {g/ps:.2f}x")
g3 = wall(game + ["--frames", "3"])
p3 = wall(peer + ["3"])
print(f"start to third frame (main scene built): pawnstride {g3*1000:.0f} ms, "
      f"minimal SDL2 {p3*1000:.0f} ms, ratio {g3/p3:.2f}x")
shot = f"{build}/startup-first-frame.png"
subprocess.run(game + ["--frames", "1", "--screenshot", shot], check=True, **quiet)
print(f"first frame written to {shot} for a look (read back from the window)")
gi = idle(lambda n: game + ["--frames", str(n)])
pi = idle(lambda n: peer + [str(n)])
print(f"idle frame CPU: pawnstride {gi*1e6:.0f} us, minimal SDL2 {pi*1e6:.0f} us, "
      f"ratio {gi/pi:.2f}x (goal: at most 1.5x)")
psi = idle(lambda n: peer + [str(n)], env=software)
print(f"  minimal SDL2 with the software renderer {psi*1e6:.0f} us, ratio {gi/psi:.2f}x")
PY
