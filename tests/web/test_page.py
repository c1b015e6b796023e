"""The page loads on a phone and draws the menu; the server's policy lets it run."""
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


if __name__ == "__main__":
    harness.main()
