"""Two phones' browsers play one online game through the real server to the end: one asks for a game
code, the other joins with it, both play their turns, and the two tables end alike."""
import json
import time

import harness
from test_game import playable


class OnlinePlayer:
    """One browser's side of the game, moved through the page's driver."""

    def __init__(self, phone):
        self.phone = phone

    def fields(self):
        return json.loads(self.phone.run_ok("fields")[0])

    def play(self, f):
        state = f.get("state")
        if state == 1:
            return self.phone.run("press Continue_Click")
        if state == 2:
            return self.phone.run("press Discard_Click") if f.get("selected_card") else None
        if state != 4 or f["discarding"] or f["cards_moving"] or f["pickup_running"] or f["ending_turn"]:
            return None
        if f["selected_card"]:
            return self.phone.run("press Discard_Click")
        values = f["values"]
        top = values[f["Pile"][-1]] if f["Pile"] else None
        row = f["Playerhand"] or f["PlayerFU"]
        if not row:
            return self.phone.run("tap card %d" % f["PlayerFD"][0]) if f["PlayerFD"] else None
        choices = sorted((c for c in row if playable(values[c], top, f["sevens_on"])),
                         key=lambda c: (values[c] in (2, 10), values[c]))
        if not choices:
            return self.phone.run("press pickup_click")
        self.phone.run("tap card %d" % choices[0])
        return self.phone.run("press Discard_Click")


MIRROR = {"Playerhand": "Opponenthand", "PlayerFU": "OpponentFU", "PlayerFD": "OpponentFD"}
MIRROR.update({theirs: mine for mine, theirs in MIRROR.items()})


def seen_from_host(f, mirrored=True):
    """The table in the host's seat: each phone holds the whole table, the other's hand as its opponent's."""
    table = {"Pile": f["Pile"], "Cleared": sorted(f["Cleared"]), "Deck": sorted(f["Deck"])}
    for zone in MIRROR:
        table[MIRROR[zone] if mirrored else zone] = sorted(f[zone])
    return table


def seen_alike(host, guest):
    return seen_from_host(guest) == seen_from_host(host, mirrored=False)


class OnlineGame(harness.BrowserTest):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.guest_phone = harness.PhoneBrowser()

    @classmethod
    def tearDownClass(cls):
        cls.guest_phone.quit()
        super().tearDownClass()

    def test_two_browsers_play_a_game_to_the_end_with_equal_tables(self):
        host, guest = self.phone, self.guest_phone
        for phone, name in ((host, "Hostess"), (guest, "Guest")):
            phone.open(self.server.url("/"))
            phone.run_ok("expect scene Menu", f"setting player_name text {name}", "setting card_speed int 100",
                         "scene Menu")
        host.run_ok("press OnButton NewGame", "press OnButton Invite_Friend", "expect scene Friends")
        code = ""
        deadline = time.monotonic() + 20
        while not code:
            self.assertLess(time.monotonic(), deadline, "no game code from the server")
            code = json.loads(host.run_ok("fields")[0]).get("game_code", "")
            time.sleep(0.1)
        host.screenshot(harness.output_dir() / "lobby.png")
        guest.run_ok("press OnButton NewGame", f"type EnterCode {code}", "press Click_Join")
        guest.run_until("expect scene Friends", 20)
        deadline = time.monotonic() + 20
        while "ok" not in host.run("press Click_Play").splitlines()[-1:]:
            self.assertLess(time.monotonic(), deadline, "the host could not start the game")
            time.sleep(0.2)
        for phone in (host, guest):
            phone.run_until("expect scene FriendsTable", 20)

        players = [OnlinePlayer(host), OnlinePlayer(guest)]
        deadline = time.monotonic() + 300
        shot = False
        while True:
            self.assertLess(time.monotonic(), deadline, "the online game did not end")
            tables = [player.fields() for player in players]
            if all(f.get("game_over") or f.get("state") in (7, 8) for f in tables):
                break
            for player, f in zip(players, tables):
                if not (f.get("game_over") or f.get("state") in (7, 8)):
                    player.play(f)
            if not shot and len(tables[0]["Pile"]) >= 3:
                host.screenshot(harness.output_dir() / "online-host.png")
                guest.screenshot(harness.output_dir() / "online-guest.png")
                shot = True
            time.sleep(0.05)

        # The loser's phone ends on the winner's last table, which it fetches from the server.
        deadline = time.monotonic() + 15
        while True:
            a, b = (player.fields() for player in players)
            if seen_alike(a, b) or time.monotonic() > deadline:
                break
            time.sleep(0.2)
        host.screenshot(harness.output_dir() / "online-end-host.png")
        guest.screenshot(harness.output_dir() / "online-end-guest.png")
        self.assertEqual(seen_from_host(b), seen_from_host(a, mirrored=False))
        self.assertEqual({a["state"], b["state"]}, {7, 8})


if __name__ == "__main__":
    harness.main()
