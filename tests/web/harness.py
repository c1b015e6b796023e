"""Browser tests of the web build: a real valcor-server on a free loopback port serving build/web, and
Debian's headless Chromium through chromedriver, emulating a 390x844 phone at pixel ratio 3 with touch.

Run with /usr/bin/python3 (Debian's python3-selenium is importable only there). A test file ends with
`harness.main()`, which exits 77 (skipped, for CTest) when the browser or the web build is missing.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("VALCOR_BUILD_DIR", REPO / "build"))
WEB_DIR = Path(os.environ.get("VALCOR_WEB_DIR", BUILD / "web"))
SERVER_BINARY = Path(os.environ.get("VALCOR_SERVER_BINARY", BUILD / "valcor-server"))
CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"

PHONE_WIDTH, PHONE_HEIGHT, PHONE_RATIO = 390, 844, 3.0
PHONE_USER_AGENT = ("Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) "
                    "Chrome/156.0.0.0 Mobile Safari/537.36")


def output_dir():
    """Where the tests leave their screenshots for a person to look at."""
    out = Path(os.environ.get("VALCOR_TEST_OUTPUT", BUILD / "tests-web"))
    out.mkdir(parents=True, exist_ok=True)
    return out


def missing_prerequisite(needs=()):
    """Why the browser tests cannot run here, or None; `needs` names more files of the web build."""
    for path in (CHROMIUM, CHROMEDRIVER, SERVER_BINARY, WEB_DIR / "index.html", *(WEB_DIR / n for n in needs)):
        if not Path(path).exists():
            return f"{path} is missing"
    try:
        import selenium  # noqa: F401
    except ImportError:
        return "selenium is not importable (run with /usr/bin/python3)"
    return None


def main(needs=()):
    reason = missing_prerequisite(needs)
    if reason:
        print(f"skipped: {reason}")
        sys.exit(77)
    unittest.main(verbosity=2)


class ValcorServer:
    """valcor-server on loopback with its own data folder. It keeps its port across stop() and start(),
    so the page's origin (and with it the service worker and the storage) stays the same."""

    def __init__(self, web_dir=WEB_DIR):
        self.web_dir = Path(web_dir)
        self.data_dir = Path(tempfile.mkdtemp(prefix="valcor-web-"))
        self.port = 0
        self.process = None
        self.starts = 0
        self.log_path = None

    def start(self):
        self.starts += 1
        self.log_path = self.data_dir / f"server-{self.starts}.log"
        with open(self.log_path, "w") as log:
            self.process = subprocess.Popen(
                [str(SERVER_BINARY), "--listen", f"127.0.0.1:{self.port}", "--db", str(self.data_dir / "games.db"),
                 "--data-dir", str(self.data_dir), "--web-dir", str(self.web_dir), "--threads", "2", "--log", "-"],
                stdout=subprocess.DEVNULL, stderr=log)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            found = re.search(r"listening on 127\.0\.0\.1:(\d+)", self.log_path.read_text())
            if found:
                self.port = int(found.group(1))
                return self
            if self.process.poll() is not None:
                raise RuntimeError("valcor-server ended: " + self.log_path.read_text())
            time.sleep(0.02)
        raise RuntimeError("valcor-server did not start: " + self.log_path.read_text())

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)
        self.process = None

    def url(self, path="/"):
        return f"http://127.0.0.1:{self.port}{path}"

    def close(self):
        self.stop()
        shutil.rmtree(self.data_dir, ignore_errors=True)


class PhoneBrowser:
    """Headless Chromium as a phone: 390x844 CSS pixels at pixel ratio 3, touch on, a fresh profile."""

    def __init__(self, profile_dir=None):
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service

        self.profile_dir = Path(profile_dir) if profile_dir else Path(tempfile.mkdtemp(prefix="valcor-chromium-"))
        self._own_profile = profile_dir is None
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for flag in ("--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--disable-dev-shm-usage", f"--user-data-dir={self.profile_dir}"):
            options.add_argument(flag)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        options.add_experimental_option("mobileEmulation", {
            "deviceMetrics": {"width": PHONE_WIDTH, "height": PHONE_HEIGHT, "pixelRatio": PHONE_RATIO,
                              "touch": True},
            "userAgent": PHONE_USER_AGENT,
        })
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        self.driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
        self.driver.set_script_timeout(120)

    # --- the page -------------------------------------------------------------------------------

    def open(self, url, driver=True, timeout=30):
        """Opens the page (with ?driver=1 unless driver is False) and waits until the game runs."""
        if driver:
            url += ("&" if "?" in url else "?") + "driver=1"
        self.driver.get(url)
        if driver:
            self.wait_until_running(timeout)
        return self

    def reload(self, timeout=30):
        self.driver.refresh()
        self.wait_until_running(timeout)

    def wait_until_running(self, timeout=30):
        """Waits for the page's driver, then for the game to have started (window.valcor.ready)."""
        self.wait_for("return !!(window.valcor && window.valcor.run)", timeout, "the page's driver did not appear")
        started = self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "Promise.resolve(window.valcor.ready).then(() => done(true), (e) => done('' + e));")
        if started is not True:
            raise AssertionError(f"the game did not start: {started}; console: {self.console_text()}")

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def wait_for(self, script, timeout=30, message="condition not met", *args):
        deadline = time.monotonic() + timeout
        while True:
            try:
                value = self.driver.execute_script(script, *args)
            except Exception:  # the page may be navigating
                value = None
            if value:
                return value
            if time.monotonic() > deadline:
                raise AssertionError(f"{message} within {timeout} s; console: {self.console_text()}")
            time.sleep(0.05)

    # --- the driver in the page -----------------------------------------------------------------

    def run(self, line):
        """The answer of one headless-driver command: its output lines, then "ok" or "error: ..."."""
        return self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "window.valcor.run(arguments[0]).then(done, (e) => done('error: page: ' + e));", line)

    def run_ok(self, *lines):
        """Runs each line and fails on the first that does not answer ok; gives the outputs."""
        outputs = []
        for line in lines:
            answer = self.run(line)
            if not answer.rstrip("\n").endswith("ok"):
                raise AssertionError(f"{line!r} answered {answer!r}; console: {self.console_text()}")
            outputs.append(answer.rstrip("\n")[:-2].rstrip("\n"))
        return outputs

    def run_until(self, line, timeout=20):
        """Runs `line` again until it answers ok (the game moves on in real time); fails at the timeout."""
        deadline = time.monotonic() + timeout
        while True:
            answer = self.run(line)
            if answer.rstrip("\n").endswith("ok"):
                return answer.rstrip("\n")[:-2].rstrip("\n")
            if time.monotonic() > deadline:
                raise AssertionError(f"{line!r} still answers {answer!r} after {timeout} s")
            time.sleep(0.1)

    def screen_of(self, path_end):
        """The device pixel where the driver's dump puts the visible object whose path ends so."""
        for line in self.run_ok("dump")[0].splitlines():
            item = json.loads(line)
            if item["visible"] and item["path"].endswith(path_end):
                return tuple(item["screen"])
        raise AssertionError(f"no visible {path_end} on the screen")

    # --- touch ----------------------------------------------------------------------------------

    def touch(self, kind, x=None, y=None):
        points = [] if x is None else [{"x": float(x), "y": float(y), "radiusX": 4, "radiusY": 4, "force": 1}]
        self.driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": kind, "touchPoints": points})

    def tap(self, x, y):
        """A real tap at CSS pixel (x, y) from the page's top left."""
        self.touch("touchStart", x, y)
        self.touch("touchEnd")

    def tap_device(self, x, y):
        """A tap at device pixel (x, y), as the canvas counts them."""
        self.tap(x / PHONE_RATIO, y / PHONE_RATIO)

    # --- what is on the screen ------------------------------------------------------------------

    def screenshot(self, path):
        self.driver.save_screenshot(str(path))

    def canvas_colours(self, canvas_id="valcor-canvas"):
        """Distinct colours on a grid over the canvas (1 for a blank canvas), and its size in pixels."""
        return self.js("""
            const canvas = document.getElementById(arguments[0]);
            if (!canvas || !canvas.width || !canvas.height) return [0, 0, 0];
            const context = canvas.getContext('2d');
            if (!context) return [-1, canvas.width, canvas.height];
            const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
            const seen = new Set();
            const step = Math.max(1, Math.floor(Math.min(canvas.width, canvas.height) / 120));
            for (let y = 0; y < canvas.height; y += step)
                for (let x = 0; x < canvas.width; x += step) {
                    const i = (y * canvas.width + x) * 4;
                    seen.add((data[i] << 24) | (data[i + 1] << 16) | (data[i + 2] << 8) | data[i + 3]);
                }
            return [seen.size, canvas.width, canvas.height];""", canvas_id)

    def canvas_box(self, x, y, w, h, canvas_id="valcor-canvas"):
        """Of the canvas's device pixels in the box: the brightest channel, and the mean red, green, blue."""
        return self.js("""
            const d = document.getElementById(arguments[4]).getContext('2d')
                .getImageData(arguments[0], arguments[1], arguments[2], arguments[3]).data;
            let brightest = 0, r = 0, g = 0, b = 0;
            for (let i = 0; i < d.length; i += 4) {
                brightest = Math.max(brightest, d[i], d[i + 1], d[i + 2]);
                r += d[i]; g += d[i + 1]; b += d[i + 2];
            }
            const n = d.length / 4;
            return [brightest, r / n, g / n, b / n];""", int(x), int(y), int(w), int(h), canvas_id)

    def console(self):
        try:
            return self.driver.get_log("browser")
        except Exception:
            return []

    def console_text(self):
        return " | ".join(entry.get("message", "") for entry in self.console()[-20:])

    def quit(self):
        try:
            self.driver.quit()
        finally:
            if self._own_profile:
                shutil.rmtree(self.profile_dir, ignore_errors=True)


class BrowserTest(unittest.TestCase):
    """One server and one phone per test class; self.server and self.phone."""

    @classmethod
    def setUpClass(cls):
        cls.server = ValcorServer().start()
        cls.phone = PhoneBrowser()

    @classmethod
    def tearDownClass(cls):
        cls.phone.quit()
        cls.server.close()

    def open_game(self):
        self.phone.open(self.server.url("/"))
