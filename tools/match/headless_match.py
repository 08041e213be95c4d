#!/usr/bin/env python3
"""A headless match of N game processes against running local services.

Each player is its own `pawnstride --headless --script` process with its own
seed and data folder, driven by player.script (with its name, e-mail address
and division filled in). Prints a line as all players reach each stage of
the match, then a short summary: who placed where, the number of the report
at the content and statistics host, and where the whole report, the
screenshots and the logs are. SIGTERM or SIGINT stops every player first.
Used by tools/run-game.sh and by the end-to-end test."""

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))


def player_script(index, count, template=os.path.join(HERE, "player.script")):
    with open(template, encoding="utf-8") as f:
        lines = f.read().splitlines()
    fields = {
        "NAME": f"Player{index}",
        "EMAIL": f"player{index}@example.org",
        "DIVISION": f"Division {index}",
        "LAST": str(count - 1),
    }
    out = []
    for line in lines:
        if line.startswith("master:"):
            if index != 1:
                continue
            line = line[len("master:"):].lstrip()
        for key, value in fields.items():
            line = line.replace("{" + key + "}", value)
        out.append(line)
    return "\n".join(out) + "\n"


class Player:
    def __init__(self, index, bin_dir, run_dir, config, seed, script_text, time_scale,
                 window=None):
        self.index = index
        self.folder = os.path.join(run_dir, f"player{index}")
        shutil.rmtree(self.folder, ignore_errors=True)
        self.data = os.path.join(self.folder, "data")
        self.screens = os.path.join(self.folder, "screens")
        os.makedirs(self.data, mode=0o700)
        os.makedirs(self.screens)
        self.script = os.path.join(self.folder, "player.script")
        with open(self.script, "w", encoding="utf-8") as f:
            f.write(script_text)
        self.stderr_path = os.path.join(self.folder, "stderr.log")
        self.stderr = open(self.stderr_path, "wb")
        # window: None (headless) or this window's place "I/N" side by side.
        cmd = [os.path.join(bin_dir, "app", "pawnstride")]
        cmd += ["--window-slot", window] if window else ["--headless"]
        cmd += ["--config-file", config, "--data-dir", self.data, "--seed", str(seed),
                "--script", self.script, "--output", self.screens, "--time-scale", str(time_scale)]
        self.process = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=self.stderr,
                                        stdin=subprocess.DEVNULL)
        self.seen = set()
        self.status = None
        self.killed = False

    def progress(self):
        """New screens since the last call, in the order they were written."""
        shots = sorted((n for n in os.listdir(self.screens) if n.endswith(".png")),
                       key=lambda n: os.path.getmtime(os.path.join(self.screens, n)))
        new = [s for s in shots if s not in self.seen]
        self.seen.update(new)
        return new

    def kill(self):
        self.process.send_signal(signal.SIGKILL)
        self.killed = True

    def stop(self):
        """Ends a player still running: SIGTERM, SIGKILL after 5 s."""
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def failure(self):
        with open(self.stderr_path, "rb") as f:
            lines = f.read().decode("utf-8", "replace").splitlines()
        failed = [l for l in lines if "script line" in l]
        return failed[-1] if failed else (lines[-1] if lines else "")


def run_players(bin_dir, run_dir, config, count, seed_base=1, limit_s=900, kill=None,
                out=print, time_scale=1.0, windows=False, on_screen=None):
    """Runs `count` players to the end of their scripts. The others start
    together once player 1 shows the lobby, so player 1 creates the room and
    is the master. `kill` = (index, screen): that player is killed (SIGKILL)
    once it has written that screen. `windows`: each player in a game window
    (needs a display), side by side, instead of headless. `on_screen(index,
    screen)` takes each screen a player reaches; without it each is a line
    of `out`. Every player still running when this is left by an exception
    (a signal's among them) is stopped. Returns the players."""
    players = []

    def start_next():
        i = len(players) + 1
        players.append(Player(i, bin_dir, run_dir, config, seed_base + i,
                              player_script(i, count), time_scale,
                              f"{i}/{count}" if windows else None))

    try:
        start_next()
        _play(players, start_next, count, limit_s, kill, out, on_screen)
    except BaseException:
        for p in players:
            p.stop()
        raise
    return players


def _play(players, start_next, count, limit_s, kill, out, on_screen):
    deadline = time.monotonic() + limit_s
    while any(p.status is None for p in players) or len(players) < count:
        if len(players) < count and ("lobby.png" in players[0].seen or
                                     players[0].status is not None):
            while len(players) < count:
                start_next()
        for p in players:
            if p.status is not None:
                continue
            for shot in p.progress():
                if on_screen:
                    on_screen(p.index, os.path.splitext(shot)[0])
                else:
                    out(f"player {p.index}: {os.path.splitext(shot)[0]}")
                if kill and kill[0] == p.index and shot == kill[1] and not p.killed:
                    out(f"player {p.index}: killed (SIGKILL)")
                    p.kill()
            p.status = p.process.poll()
            if p.status is not None:
                p.stderr.close()
                if p.killed:
                    continue
                if p.status == 0:
                    out(f"player {p.index}: done")
                else:
                    out(f"player {p.index}: failed ({p.status}): {p.failure()}")
        if time.monotonic() > deadline:
            for p in players:
                if p.status is None:
                    out(f"player {p.index}: still running after {limit_s} s; stopped")
                    p.kill()
                    p.process.wait()
                    p.status = -9
            break
        time.sleep(0.2)


def reports(host_port, credential_file):
    with open(credential_file, encoding="utf-8") as f:
        credential = f.readline().strip()
    request = urllib.request.Request(f"http://127.0.0.1:{host_port}/reports.json",
                                     headers={"X-Access-Credential": credential})
    with urllib.request.urlopen(request, timeout=10) as answer:
        return json.loads(answer.read().decode("utf-8"))


# The stages of player.script, by the screenshot that marks each.
STAGES = {
    "splash": "the game started",
    "download": "the campaign is downloaded",
    "registration": "registered",
    "lobby": "in the room",
    "lobby-full": "the room is full; player 1 starts the match",
    "board": "the match is on",
    "quiz": "answering questions",
    "session-end": "the match is over",
}
MASTER_ONLY = {"lobby-full"}


class StageLines:
    """One line as every player has reached a stage (the master's own
    stages as it reaches them), with the time since the start."""

    def __init__(self, count, out):
        self.count = count
        self.out = out
        self.start = time.monotonic()
        self.reached = {}

    def __call__(self, index, screen):
        if screen not in STAGES:
            return
        seen = self.reached.setdefault(screen, set())
        seen.add(index)
        if len(seen) == (1 if screen in MASTER_ONLY else self.count):
            minutes, seconds = divmod(int(time.monotonic() - self.start), 60)
            who = "" if screen in MASTER_ONLY else f" ({self.count} of {self.count})"
            self.out(f"run-game: {minutes}:{seconds:02d} {STAGES[screen]}{who}")


def write_private(path, text):
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "w", encoding="utf-8") as f:
        f.write(text)


def summary(received, folder, run_dir, out=print):
    """Who placed where, the report's number at the host and where the
    whole report and the logs are; never the report's addresses."""
    if not received:
        out("run-game: the host received no report")
    for r in received:
        path = os.path.join(folder, f"report-{r['id']}.json")
        try:
            body = json.loads(r["body"])
            write_private(path, json.dumps(body, indent=2, ensure_ascii=False) + "\n")
            board = body.get("leaderboard") or []
        except ValueError:
            write_private(path, r["body"])
            board = []
        out(f"run-game: report {r['id']} received by the host; places:")
        for place, row in enumerate(board, 1):
            out(f"  {place}. {row.get('userName')}: {row.get('score')} points")
        out(f"run-game: the whole report: {path}")
    out(f"run-game: screenshots and logs of each player: {folder}/player*/")
    out(f"run-game: the services' logs: {run_dir}/server.log, {run_dir}/devhost.log")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--bin", required=True)
    parser.add_argument("--run", required=True)
    parser.add_argument("--config", required=True)
    parser.add_argument("--credential", required=True)
    parser.add_argument("--host-port", required=True)
    parser.add_argument("--players", type=int, default=2)
    parser.add_argument("--windows", action="store_true",
                        help="each player in a game window (needs a display)")
    args = parser.parse_args()

    def stop(signum, frame):
        raise SystemExit(128 + signum)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    folder = os.path.join(args.run, "scripted" if args.windows else "headless")
    # The host keeps the reports of earlier runs in its data folder: only
    # the ones this match sent are shown.
    earlier = {r["id"] for r in reports(args.host_port, args.credential)}
    out = lambda line: print(line, flush=True)
    players = run_players(args.bin, folder, args.config, args.players, windows=args.windows,
                          out=out, on_screen=StageLines(args.players, out))
    # The master posts once every final record is in; it has quit by now.
    received = [r for r in reports(args.host_port, args.credential) if r["id"] not in earlier]
    summary(received, folder, args.run, out)
    return 0 if all(p.status == 0 for p in players) else 1


if __name__ == "__main__":
    sys.exit(main())
