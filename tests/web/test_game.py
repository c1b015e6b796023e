"""A game against the computer on a phone, played by touch: real taps at the objects' screen positions
(from the driver's dump) through the menus, the deal and every move to the end, with a reload on the
way that offers Resume and brings back the same table; and the settings surviving a reload."""
import json
import time

import harness

IDLE_STATES = (1, 2, 4)
GAME_OVER = (7, 8)


def playable(value, top, sevens_on):
    if top is None or value in (2, 10) or (sevens_on and value == 7):
        return True
    if sevens_on and top == 7:
        return value <= 7
    return value >= top


class TouchPlayer:
    """Plays the user's side as a person would: it reads the table, then taps where things are drawn."""

    def __init__(self, phone):
        self.phone = phone
        self.taps = 0

    def objects(self):
        return [json.loads(line) for line in self.phone.run_ok("dump")[0].splitlines()]

    def fields(self):
        return json.loads(self.phone.run_ok("fields")[0])

    def tap(self, handler=None, path_end=None):
        """Taps the visible object bound to `handler` (or whose path ends so) at its place on the screen."""
        found = [o for o in self.objects() if o["visible"] and
                 (handler is None or o.get("handler") == handler) and
                 (path_end is None or o["path"].endswith(path_end))]
        if not found:
            raise AssertionError(f"nothing visible to tap for {handler or path_end}")
        x, y = found[-1]["screen"]
        self.phone.tap_device(x, y)
        self.taps += 1

    def tap_card(self, card):
        self.tap(handler=f"OnCardClick {card}")

    def tap_pile(self):
        self.tap(path_end="PileArea/PileTap")

    def idle_fields(self, timeout=30):
        """The table's fields once it waits for the user (or the game is over)."""
        deadline = time.monotonic() + timeout
        while True:
            f = self.fields()
            if f["state"] in GAME_OVER:
                return f
            if f["state"] in IDLE_STATES and not (f["discarding"] or f["dealing"] or f["pickup_running"] or f["cards_moving"]):
                return f
            if time.monotonic() > deadline:
                raise AssertionError(f"the table did not wait for the user within {timeout} s: {f}")
            time.sleep(0.03)

    def move(self, f):
        """One step of the user's turn by touch."""
        if f["state"] == 1:
            return self.tap(handler="Continue_Click")
        if f["state"] == 2 or f["waiting_for_pickup"] or f["just_this_card"]:
            return self.tap_pile()
        values = f["values"]
        top = values[f["Pile"][-1]] if f["Pile"] else None
        if f["selected_card"]:
            if playable(values[f["selected_card"][0]], top, f["sevens_on"]):
                return self.tap_pile()
            return self.tap_card(f["selected_card"][0])
        row = f["Playerhand"] or f["PlayerFU"]
        if not row:
            return self.tap_card(f["PlayerFD"][0])
        # The cheapest card that plays, keeping 2s and 10s back; none, and the pile comes up.
        choices = sorted((c for c in row if playable(values[c], top, f["sevens_on"])),
                         key=lambda c: (values[c] in (2, 10), values[c]))
        if choices:
            return self.tap_card(choices[0])
        return self.tap_pile()


# Brightest channel of a card's cream face: plain, and multiplied by the grey of a card that cannot go now.
PLAIN_FACE = range(230, 256)
GREY_FACE = range(125, 143)
# The felt beside the table, plain and under the end panel's black shade of alpha 120.
FELT_SPOTS = ((12, 1266), (12, 400))


def card_faces(phone, player, f):
    """The brightest channel down the middle of each card the user may choose from."""
    places = {o.get("handler"): o["screen"] for o in player.objects() if o["visible"]}
    faces = {}
    for card in f["Playerhand"] or f["PlayerFU"]:
        x, y = places[f"OnCardClick {card}"]
        faces[card] = phone.canvas_box(x - 2, y - 150, 4, 300)[0]
    return faces


def table_of(f):
    return {zone: sorted(f[zone]) for zone in ("Deck", "Pile", "Cleared", "Playerhand", "PlayerFU", "PlayerFD",
                                                "Opponenthand", "OpponentFU", "OpponentFD")} | {"Pile": f["Pile"]}


class GameByTouch(harness.BrowserTest):
    maxDiff = None

    def open_seeded(self):
        self.phone.open(self.server.url("/?seed=11"))
        # The quickest cards, so that the whole game takes little real time.
        self.phone.run_ok("expect scene Menu", "setting card_speed int 100")

    def test_a_whole_game_with_a_reload_and_resume_on_the_way(self):
        self.open_seeded()
        player = TouchPlayer(self.phone)
        player.tap(handler="OnButton NewGame")
        self.phone.run_until("expect visible PlayComputer true", 5)
        player.tap(handler="OnButton Play_Computer")
        self.phone.run_until("expect scene Opponents", 5)
        player.tap(handler="OnButton Talbin")
        self.phone.run_until("expect visible ContinueButton true", 5)
        player.tap(handler="Continue")
        self.phone.run_until("expect scene Table", 5)

        moves, reloaded = 0, False
        felt = [self.phone.canvas_box(x, y, 3, 3)[1:] for x, y in FELT_SPOTS]
        faces_seen = set()
        deadline = time.monotonic() + 240
        f = player.idle_fields()
        while f["state"] not in GAME_OVER:
            self.assertLess(time.monotonic(), deadline, "the game did not end")
            if f["state"] == 4 and not f["selected_card"] and faces_seen != {"plain", "grey"}:
                # Cards that cannot go now are drawn grey, the others in their own colours.
                for card, brightest in card_faces(self.phone, player, f).items():
                    kind = "plain" if brightest in PLAIN_FACE else "grey" if brightest in GREY_FACE else None
                    self.assertIsNotNone(kind, f"card {card} is neither plain nor grey: brightest {brightest}")
                    faces_seen.add(kind)
            if not reloaded and moves >= 8 and f["state"] == 4 and not f["selected_card"] \
                    and not f["waiting_for_pickup"] and not f["just_this_card"]:
                # A move saves the table first; reloaded then, the page offers Resume and the same table.
                saved = table_of(f)
                player.move(f)
                player.tap_pile()
                time.sleep(0.3)
                self.phone.reload()
                self.phone.run_ok("expect scene Menu", "expect visible resume true")
                self.phone.screenshot(harness.output_dir() / "menu-resume.png")
                player.tap(handler="OnButton Resume")
                self.phone.run_until("expect scene Table", 5)
                f = player.idle_fields()
                self.assertEqual(table_of(f), saved)
                self.assertEqual(f["state"], 4)
                reloaded = True
                continue
            moves += 1
            player.move(f)
            f = player.idle_fields()
        self.assertTrue(reloaded)
        self.assertEqual(faces_seen, {"plain", "grey"})
        self.phone.run_until("expect visible PlayAgain true", 10)
        self.phone.screenshot(harness.output_dir() / "game-over.png")
        # The end panel shades the whole table behind it.
        for (x, y), before in zip(FELT_SPOTS, felt):
            after = self.phone.canvas_box(x, y, 3, 3)[1:]
            for was, now in zip(before, after):
                self.assertAlmostEqual(now, was * (255 - 120) / 255, delta=3, msg=f"felt at {x},{y}: {before} -> {after}")
        # Every card has left the winner's side, and the result is counted for Talbin.
        won = f["state"] == 7
        side = ("Playerhand", "PlayerFU", "PlayerFD") if won else ("Opponenthand", "OpponentFU", "OpponentFD")
        self.assertEqual([f[zone] for zone in side], [[], [], []])
        self.phone.run_ok('expect setting game_stats "<talbin_%s>1</talbin_%s>\\n"' % (("wins",) * 2 if won else
                                                                                        ("losses",) * 2))
        self.assertGreater(player.taps, 20)

    def test_the_settings_survive_a_reload(self):
        self.open_seeded()
        player = TouchPlayer(self.phone)
        player.tap(handler="OnButton Options")
        self.phone.run_until("expect scene Options", 5)
        before = {o["path"]: o["on"] for o in player.objects() if "on" in o and o["visible"]}
        self.assertTrue(before, "no switches on the settings screen")
        switch = sorted(before)[0]
        player.tap(path_end=switch)
        self.phone.run_until(f"expect visible {switch} true", 2)
        after = {o["path"]: o["on"] for o in player.objects() if "on" in o and o["visible"]}
        self.assertEqual(after[switch], not before[switch])
        self.phone.reload()
        self.phone.run_ok("scene Options")
        again = {o["path"]: o["on"] for o in player.objects() if "on" in o and o["visible"]}
        self.assertEqual(again, after)


if __name__ == "__main__":
    harness.main()
