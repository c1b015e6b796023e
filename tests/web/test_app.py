"""The installable app: a manifest with icons drawn from our art, and a service worker that keeps the
game. With the server stopped the page opens and a game against the computer starts, online play says
that it needs the network, and a new build replaces the kept one."""
import json
import shutil
import subprocess
import tempfile
import time
from pathlib import Path

import harness

NO_CONNECTION = "Could not connect to server. \\nPlease check your connection or try again later..."


def wait_until_kept(phone):
    """Waits until the service worker controls the page, which it does once the build is cached."""
    return phone.wait_for("""
        return navigator.serviceWorker && navigator.serviceWorker.controller &&
               navigator.serviceWorker.controller.state === 'activated' &&
               navigator.serviceWorker.controller.scriptURL.endsWith('/sw.js');""",
                          60, "the service worker did not take the page")


def kept_builds(phone):
    return phone.driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        caches.keys().then(done, () => done(null));""")


class InstalledApp(harness.BrowserTest):
    def test_the_app_can_be_installed(self):
        self.open_game()
        manifest = self.phone.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            const link = document.querySelector('link[rel=manifest]');
            if (!link) return done(null);
            fetch(link.href).then((r) => r.text()).then(done, () => done(null));""")
        self.assertIsNotNone(manifest, "the page links no manifest")
        manifest = json.loads(manifest)
        self.assertEqual(manifest["name"], "Valcor")
        self.assertEqual(manifest["display"], "standalone")
        self.assertEqual(manifest["orientation"], "portrait")
        sizes = {}
        for icon in manifest["icons"]:
            size = self.phone.driver.execute_async_script("""
                const done = arguments[arguments.length - 1];
                const picture = new Image();
                picture.onload = () => done(picture.naturalWidth + 'x' + picture.naturalHeight);
                picture.onerror = () => done('broken');
                picture.src = arguments[0];""", icon["src"])
            self.assertEqual(size, icon["sizes"], icon["src"])
            sizes.setdefault(icon.get("purpose", "any"), set()).add(size)
        self.assertTrue({"192x192", "512x512"} <= sizes["any"])


    def test_the_game_opens_and_plays_with_the_server_stopped(self):
        self.open_game()
        wait_until_kept(self.phone)
        self.server.stop()
        try:
            self.phone.reload()
            self.phone.run_ok("expect scene Menu")
            self.phone.wait_for("""
                const c = document.getElementById('valcor-canvas');
                const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
                const seen = new Set();
                for (let i = 0; i < d.length; i += 4 * 97) seen.add(d[i] * 65536 + d[i + 1] * 256 + d[i + 2]);
                return seen.size > 50;""", 20, "the menu was not drawn offline")
            self.phone.run_ok("press OnButton NewGame", "press OnButton Play_Computer", "expect scene Opponents",
                              "press OnButton Talbin", "press Continue", "wait 6", "expect scene Table")
            table = json.loads(self.phone.run_ok("fields")[0])
            self.assertEqual((len(table["PlayerFD"]), len(table["OpponentFD"])), (3, 3))
            self.assertEqual(len(table["Playerhand"]) + len(table["PlayerFU"]), 6, table)

            # Online play needs the server: the lobby says so in its own words.
            self.phone.run_ok("scene Menu", "setting player_name text Tester", "press OnButton NewGame",
                              "press OnButton Invite_Friend", "expect scene Friends")
            self.phone.run_until("expect visible ErrorPopup true")
            self.phone.run_ok(f'expect text ErrorText "{NO_CONNECTION}"')
        finally:
            self.server.start()


class NewBuild(harness.BrowserTest):
    @classmethod
    def setUpClass(cls):
        # A copy of the build that the test can change.
        cls.web_copy = Path(tempfile.mkdtemp(prefix="valcor-web-copy-"))
        shutil.copytree(harness.WEB_DIR, cls.web_copy, dirs_exist_ok=True)
        cls.server = harness.ValcorServer(cls.web_copy).start()
        cls.phone = harness.PhoneBrowser()

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        shutil.rmtree(cls.web_copy, ignore_errors=True)

    def test_a_new_build_replaces_the_kept_one(self):
        self.open_game()
        wait_until_kept(self.phone)
        first = kept_builds(self.phone)
        self.assertEqual(len(first), 1, first)

        with open(self.web_copy / "valcor.css", "a") as css:
            css.write("\n/* the next build */\n")
        subprocess.run([str(harness.REPO / "scripts" / "web-app-files.sh"), str(self.web_copy)], check=True)
        self.phone.reload()
        # The new worker fetches the whole new build, takes over and drops the old build.
        builds = first
        for _ in range(300):
            builds = kept_builds(self.phone)
            if builds and len(builds) == 1 and builds != first:
                break
            time.sleep(0.1)
        self.assertEqual(len(builds), 1, builds)
        self.assertNotEqual(builds, first)
        self.phone.reload()
        css = self.phone.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            fetch('valcor.css').then((r) => r.text()).then(done, () => done(''));""")
        self.assertTrue(css.endswith("/* the next build */\n"))
        self.phone.run_ok("expect scene Menu")


if __name__ == "__main__":
    harness.main(needs=("sw-build.js", "manifest.webmanifest"))
