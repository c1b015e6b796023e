#!/usr/bin/env python3
"""Plays one whole online game between two `valcor --headless --realtime` processes through a
running valcor-server, each driven through `--script -` by a simple bot, and checks that both
tables end alike. A manual acceptance run (it takes a few minutes of real time):

    tests/online/tools/two_process_game.py http://127.0.0.1:8470 [build/valcor]
"""
import json
import subprocess
import sys
import tempfile
import time


class Client:
    def __init__(self, binary, server, data_dir):
        self.process = subprocess.Popen(
            [binary, "--headless", "--realtime", "--data-dir", data_dir, "--server", server, "--script", "-"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)

    def run(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        output = []
        while True:
            answer = self.process.stdout.readline()
            if not answer:
                raise RuntimeError("the client ended")
            answer = answer.rstrip("\n")
            if answer == "ok" or answer.startswith("error:"):
                return output
            output.append(answer)

    def fields(self):
        output = self.run("fields")
        return json.loads(output[0]) if output else {}


def playable(value, top, sevens_on):
    if top is None or value in (2, 10):
        return True
    if sevens_on and value == 7:
        return True
    if sevens_on and top == 7:
        return value <= 7
    return value >= top


def play_turn(client, f):
    state = f.get("state")
    if state == 1:
        client.run("press Continue_Click")
        return
    if state == 2:
        if f.get("selected_card"):
            client.run("press Discard_Click")
        return
    busy = f.get("discarding") or f.get("cards_moving") or f.get("pickup_running") or f.get("ending_turn")
    if state != 4 or busy:
        return
    if f.get("selected_card"):
        client.run("press Discard_Click")
        return
    values = f["values"]
    top = values[f["Pile"][-1]] if f["Pile"] else None
    zone = f["Playerhand"] or f["PlayerFU"]
    if not zone:
        if f["PlayerFD"]:
            client.run("tap card %d" % f["PlayerFD"][0])
        return
    # The cheapest card that plays, keeping 2s and 10s back.
    choices = sorted((card for card in zone if playable(values[card], top, f.get("sevens_on"))),
                     key=lambda card: (values[card] in (2, 10), values[card]))
    if choices:
        client.run("tap card %d" % choices[0])
        client.run("press Discard_Click")
    else:
        client.run("press pickup_click")


def main():
    server = sys.argv[1]
    binary = sys.argv[2] if len(sys.argv) > 2 else "build/valcor"
    host = Client(binary, server, tempfile.mkdtemp(prefix="valcor-host-"))
    guest = Client(binary, server, tempfile.mkdtemp(prefix="valcor-guest-"))
    for client, name in ((host, "Host"), (guest, "Guest")):
        client.run("scene Menu")
        client.run("setting player_name text " + name)
    host.run("press OnButton NewGame")
    host.run("press OnButton Invite_Friend")
    host.run("wait 1.5")
    code = host.fields().get("game_code")
    guest.run("press OnButton NewGame")
    guest.run("type EnterCode " + code)
    guest.run("press Click_Join")
    guest.run("wait 2")
    host.run("wait 1")
    host.run("press Click_Play")
    start = time.time()
    while time.time() - start < 900:
        ended = 0
        for client in (host, guest):
            f = client.fields()
            if f.get("state") in (7, 8):
                ended += 1
            else:
                play_turn(client, f)
            client.run("wait 0.1")
        if ended == 2:
            break
    a, b = host.fields(), guest.fields()
    print("host state", a.get("state"), "guest state", b.get("state"), "after %.0f s" % (time.time() - start))
    alike = (a.get("Pile") == b.get("Pile") and a.get("Playerhand") == b.get("Opponenthand")
             and a.get("Opponenthand") == b.get("Playerhand") and {a.get("state"), b.get("state")} == {7, 8})
    print("tables alike" if alike else "tables differ")
    return 0 if alike else 1


if __name__ == "__main__":
    sys.exit(main())
