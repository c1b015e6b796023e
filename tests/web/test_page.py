"""The page loads on a phone and draws the menu; the server's policy lets it run."""
import time

import harness


class PageOnAPhone(harness.BrowserTest):
    def test_the_menu_is_drawn_in_the_phones_pixels_with_the_web_font(self):
        self.open_game()
        self.phone.run_ok("expect scene Menu")
        # A blank canvas has one colour; the menu has its art and its text.
        colours = self.phone.wait_for("""
            const c = document.getElementById('valcor-canvas');
            if (!c || !c.width) return null;
            const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            const seen = new Set();
            for (let i = 0; i < d.length; i += 4 * 97) seen.add((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]);
            return seen.size > 50 ? seen.size : null;""", 20, "the menu was not drawn")
        self.assertGreater(colours, 50)
        _, width, height = self.phone.canvas_colours()
        self.assertEqual((width, height), (harness.PHONE_WIDTH * 3, harness.PHONE_HEIGHT * 3))
        # Both faces were in place before the game drew its first text (it draws again only on a change).
        faces = self.phone.js("return [...document.fonts].filter((f) => f.status === 'loaded')"
                              ".map((f) => f.family.replace(/^\"(.*)\"$/, '$1') + ' ' + f.weight)")
        self.assertIn("Valcor DejaVu Sans normal", faces)
        self.assertIn("Valcor DejaVu Sans bold", faces)
        self.phone.screenshot(harness.output_dir() / "menu.png")
        # The server's policy lets the real page run: nothing was refused.
        refused = [e["message"] for e in self.phone.console() if "Content Security Policy" in e.get("message", "")]
        self.assertEqual(refused, [])

    def test_an_idle_page_runs_no_frames(self):
        self.open_game()
        self.phone.run_ok("expect scene Menu")
        # The menu stands still: once drawn, nothing is asked of the page until the user acts.
        self.phone.wait_for("const c = window.valcor.counts(); window.lastFrames = c.frames;"
                            "return new Promise((done) => setTimeout(() => done(window.valcor.counts().frames"
                            " === window.lastFrames), 500));", 10, "the menu kept running frames")
        before = self.phone.js("return window.valcor.counts()")
        self.phone.js("return new Promise((done) => setTimeout(done, 1500))")
        self.assertEqual(self.phone.js("return window.valcor.counts()"), before)
        # A touch is drawn at once, and the page is still again afterwards.
        x, y = self.phone.screen_of("newgame")
        self.phone.tap_device(x, y)
        self.phone.run_until("expect visible PlayComputer true", 5)
        self.assertGreater(self.phone.js("return window.valcor.counts().drawn"), before["drawn"])

    def test_a_held_button_darkens_and_a_finger_moved_off_it_taps_nothing(self):
        self.open_game()
        self.phone.run_ok("expect scene Menu")
        x, y = self.phone.screen_of("newgame")
        box = (x - 30, y - 12, 60, 24)
        light = sum(self.phone.canvas_box(*box)[1:])
        self.phone.touch("touchStart", x / harness.PHONE_RATIO, y / harness.PHONE_RATIO)
        try:
            deadline = time.time() + 5
            while sum(self.phone.canvas_box(*box)[1:]) > light * 0.95 and time.time() < deadline:
                time.sleep(0.05)
            held = sum(self.phone.canvas_box(*box)[1:])
        finally:
            # Off the button before the release: the look goes and nothing is pressed.
            self.phone.touch("touchMove", x / harness.PHONE_RATIO, (y + 600) / harness.PHONE_RATIO)
            self.phone.touch("touchEnd")
        self.assertLess(held, light * 0.95, "the held button did not darken")
        deadline = time.time() + 5
        while sum(self.phone.canvas_box(*box)[1:]) < light * 0.98 and time.time() < deadline:
            time.sleep(0.05)
        self.assertAlmostEqual(sum(self.phone.canvas_box(*box)[1:]), light, delta=light * 0.02)
        self.phone.run_ok("wait 0.3", "expect scene Menu", "expect visible PlayComputer false")

    def test_a_touch_lets_the_sounds_out(self):
        self.open_game()
        self.phone.run_ok("expect scene Menu", "expect setting sound_on 1")
        self.assertEqual(self.phone.js("return window.valcor.counts().played"), 0)
        self.phone.tap_device(*self.phone.screen_of("newgame"))
        self.phone.run_until("expect visible PlayComputer true", 5)
        self.phone.wait_for("return window.valcor.counts().audio === 'running'", 5, "the sound did not start")
        self.assertGreater(self.phone.js("return window.valcor.counts().played"), 0)

    def test_the_back_key_and_escape_step_back_and_the_menu_ends_the_game_sensibly(self):
        self.open_game()
        # The phone's back button is a step back in the page's history, which the page keeps from the
        # first touch on (browsers skip steps made before one): a touch on the felt below the menu.
        self.phone.tap(harness.PHONE_WIDTH / 2, harness.PHONE_HEIGHT - 10)
        for back in ("history.back()",
                     "document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true}))"):
            with self.subTest(back=back):
                self.phone.run_ok("scene Menu", "press OnButton Options", "expect scene Options")
                self.phone.js(back)
                self.phone.run_until("expect scene Menu", 5)
        # Back on the menu ends the game: a page that says so and starts again, not a dead screen.
        self.phone.js("history.back()")
        self.phone.wait_for("return !document.getElementById('valcor-goodbye').hidden", 5, "no goodbye")
        self.phone.js("document.getElementById('valcor-again').click()")
        self.phone.wait_until_running()
        self.phone.run_ok("expect scene Menu")

    def test_the_phones_keyboard_types_into_a_field_and_enter_presses_its_button(self):
        self.open_game()
        self.phone.run_ok("delete-setting player_name", "scene Menu", "press OnButton NewGame")
        self.phone.tap_device(*self.phone.screen_of("EnterCode"))
        # The touch gave the page's own text field the focus, which brings up the phone's keyboard.
        self.phone.wait_for("return document.activeElement && document.activeElement.id === 'valcor-text'", 5,
                            "the keyboard did not come up")
        self.phone.driver.switch_to.active_element.send_keys("K7Q2X")
        self.phone.run_until('expect text EnterCode "K7Q2X"', 5)
        self.phone.driver.switch_to.active_element.send_keys("\n")
        # Join asks for a name first: the code is kept and the profile opens.
        self.phone.run_until("expect scene Profile", 5)
        self.phone.run_ok("expect setting game_code K7Q2X")

    def test_a_photo_from_the_phones_picker_goes_to_the_crop(self):
        self.open_game()
        self.phone.run_ok("setting player_name text Tester", "scene Profile")
        # The phone's own picker (gallery or camera) is the page's file field; here the test answers it.
        self.phone.driver.execute_cdp_cmd("Page.setInterceptFileChooserDialog", {"enabled": True})
        self.phone.tap_device(*self.phone.screen_of("ChoosePhoto"))
        self.assertEqual(self.phone.js("return document.getElementById('valcor-file').accept"), "image/*")
        document = self.phone.driver.execute_cdp_cmd("DOM.getDocument", {})
        field = self.phone.driver.execute_cdp_cmd("DOM.querySelector", {"nodeId": document["root"]["nodeId"],
                                                                         "selector": "#valcor-file"})
        self.phone.driver.execute_cdp_cmd("DOM.setFileInputFiles", {
            "nodeId": field["nodeId"], "files": [str(harness.WEB_DIR / "icons" / "icon-512.png")]})
        self.phone.run_until("expect visible PickerPhoto true", 10)
        self.phone.screenshot(harness.output_dir() / "photo-crop.png")
        self.phone.tap_device(*self.phone.screen_of("PickerUse"))
        # The crop is used: the picker closes on the profile.
        deadline = time.monotonic() + 10
        while "no object" not in self.phone.run("expect visible ImagePicker true"):
            self.assertLess(time.monotonic(), deadline, "the picker stayed open")
            time.sleep(0.1)
        self.phone.run_ok("expect scene Profile")

    def test_turning_the_phone_fits_the_screen_again(self):
        self.open_game()
        self.phone.run_ok("expect scene Menu", "expect field aspect %f" % (harness.PHONE_WIDTH / harness.PHONE_HEIGHT))
        portrait = self.phone.screen_of("newgame")
        self.phone.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": harness.PHONE_HEIGHT, "height": harness.PHONE_WIDTH, "deviceScaleFactor": harness.PHONE_RATIO,
            "mobile": True, "screenOrientation": {"type": "landscapePrimary", "angle": 90}})
        try:
            self.phone.wait_for("const c = document.getElementById('valcor-canvas');"
                                f"return c.width === {harness.PHONE_HEIGHT * 3} && c.height === {harness.PHONE_WIDTH * 3}",
                                5, "the canvas did not follow the turn")
            self.phone.run_until("expect field aspect %f" % (harness.PHONE_HEIGHT / harness.PHONE_WIDTH), 5)
            self.assertNotEqual(self.phone.screen_of("newgame"), portrait)
            self.phone.screenshot(harness.output_dir() / "menu-landscape.png")
        finally:
            self.phone.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


if __name__ == "__main__":
    harness.main()
