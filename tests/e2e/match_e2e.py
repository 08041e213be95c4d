#!/usr/bin/env python3
"""A whole match between real processes, checked from the outside.

Starts pawnstride-server and pawnstride-devhost on 127.0.0.1 port 0 with a
fresh credential, then N headless pawnstride clients (own seeds and data
folders) driven by the headless match script: each registers, the campaign
downloads, they meet in one room and play to the session-end board. With
--kill K, client K is killed (SIGKILL) once it shows the quiz; the others
must still finish. Then: the host holds exactly one report, its leaderboard
names and scores are the ones the clients showed, and no log of the run
holds the credential, an e-mail address or the report body."""

import argparse
import json
import os
import re
import secrets
import shutil
import subprocess
import sys
import time

EMAIL = re.compile(rb"[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)*\.[A-Za-z]{2,}")


def fail(message):
    print(f"FAILED: {message}", flush=True)
    sys.exit(1)


def start_service(cmd, log_path):
    log = open(log_path, "wb")
    process = subprocess.Popen(cmd, stdout=log, stderr=log, stdin=subprocess.DEVNULL)
    for _ in range(200):
        with open(log_path, "rb") as f:
            match = re.search(rb"listening on (?:http://)?127\.0\.0\.1:(\d+)", f.read())
        if match:
            return process, int(match.group(1))
        if process.poll() is not None:
            break
        time.sleep(0.05)
    process.kill()
    fail(f"{cmd[0]} did not start; its log: {open(log_path, 'rb').read()[-2000:]!r}")


def leaderboard_shown(dump_path):
    """The (name, score) rows of the session-end board a client showed."""
    with open(dump_path, encoding="utf-8") as f:
        dump = json.load(f)
    texts = {}

    def walk(o):
        if "text" in o:
            texts[o["path"]] = o["text"]
        for child in o["children"]:
            walk(child)

    for root in dump["roots"]:
        walk(root)
    rows = []
    for i in range(4):
        name = texts.get(f"MyLudoCanvas/EndSessionPanel/Leaderboard/Names/{i}", "")
        score = texts.get(f"MyLudoCanvas/EndSessionPanel/Leaderboard/Scores/{i}", "")
        if name:
            rows.append((name, int(score)))
    return rows


def main():
    if os.environ.get("PAWNSTRIDE_E2E") != "1":
        print("skipped: set PAWNSTRIDE_E2E=1 (tools/test.sh does) to play the match")
        sys.exit(77)
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--bin", required=True, help="the build folder")
    parser.add_argument("--source", required=True)
    parser.add_argument("--players", type=int, required=True)
    parser.add_argument("--kill", type=int)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    sys.path.insert(0, os.path.join(args.source, "tools", "match"))
    import headless_match

    shutil.rmtree(args.out, ignore_errors=True)
    os.makedirs(args.out, mode=0o700)
    credential_path = os.path.join(args.out, "credential")
    credential = secrets.token_hex(24)
    fd = os.open(credential_path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    os.write(fd, credential.encode() + b"\n")
    os.close(fd)

    server, server_port = start_service(
        [os.path.join(args.bin, "server", "pawnstride-server"), "--listen", "127.0.0.1:0"],
        os.path.join(args.out, "server.log"))
    host_data = os.path.join(args.out, "devhost")
    os.makedirs(host_data)
    host, host_port = start_service(
        [os.path.join(args.bin, "devhost", "pawnstride-devhost"), "--listen", "127.0.0.1:0",
         "--data", host_data, "--credential-file", credential_path],
        os.path.join(args.out, "devhost.log"))
    try:
        config = os.path.join(args.out, "game.conf")
        with open(config, "w", encoding="utf-8") as f:
            f.write(f"room.port = {server_port}\nchat.port = {server_port}\n"
                    f"content.base = http://127.0.0.1:{host_port}\n"
                    f"statistics.base = http://127.0.0.1:{host_port}\n"
                    f"voices.base = http://127.0.0.1:{host_port}/voices/\n"
                    f"credential.file = {credential_path}\n")
        kill = (args.kill, "quiz.png") if args.kill else None
        players = headless_match.run_players(args.bin, os.path.join(args.out, "players"), config,
                                             args.players, seed_base=100 * args.players,
                                             limit_s=1500, kill=kill,
                                             out=lambda line: print(line, flush=True))
        finished = [p for p in players if not p.killed]
        for p in finished:
            if p.status != 0:
                fail(f"player {p.index} ended with {p.status}: {p.failure()}")
        if args.kill and not players[args.kill - 1].killed:
            fail(f"player {args.kill} was never killed")

        # The master posts once every remaining record is in.
        received = []
        for _ in range(100):
            received = headless_match.reports(host_port, credential_path)
            if received:
                break
            time.sleep(0.1)
        time.sleep(1.0)
        received = headless_match.reports(host_port, credential_path)
        if len(received) != 1:
            fail(f"the host holds {len(received)} reports, not one")
        body = received[0]["body"]
        report = json.loads(body)
        sent = [(row["userName"], row["score"]) for row in report["leaderboard"]]
        shown = [leaderboard_shown(os.path.join(p.screens, "session-end.json")) for p in finished]
        # The report agrees with the final board of every device that played
        # to the end: the same players with the same scores, one record each
        # (the report's board is by score, the shown one by finishing place).
        for p, rows in zip(finished, shown):
            if rows != shown[0]:
                fail(f"player {p.index} showed {rows}, player {finished[0].index} {shown[0]}")
            if sorted(sent) != sorted(rows):
                fail(f"the report's leaderboard {sent} is not player {p.index}'s board {rows}")
        if report["numOfUsers"] != len(finished) or len(shown[0]) != len(finished):
            fail(f"the report holds {report['numOfUsers']} records and the board "
                 f"{len(shown[0])} rows for {len(finished)} players who played to the end")
        names = {f"Player{p.index}" for p in players}
        if {n for n, _ in sent} - names:
            fail(f"the report names players {sent} outside {sorted(names)}")
        print(f"report: {report['numOfUsers']} users, leaderboard {sent}", flush=True)
    finally:
        for process in (server, host):
            process.terminate()
        for process in (server, host):
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()

    # No secret, address or report in any log of the run.
    logs = []
    for folder, _, files in os.walk(args.out):
        logs += [os.path.join(folder, f) for f in files if f.endswith(".log")]
    needles = [credential.encode(), body.encode(), body[:80].encode()]
    for path in logs:
        with open(path, "rb") as f:
            text = f.read()
        for needle in needles:
            if needle in text:
                fail(f"{path} holds the credential or the report body")
        found = EMAIL.search(text)
        if found:
            fail(f"{path} holds an e-mail address: {found.group(0)!r}")
    print(f"{len(logs)} logs free of the credential, e-mail addresses and the report body; "
          f"screens in {args.out}/players", flush=True)


if __name__ == "__main__":
    main()
