"""Figures of the browser game, printed (no goals checked): bytes of a cold first load, time from
navigation to the first drawn menu (cold and warm), frame time on a busy table, CPU of an idle tab.

    /usr/bin/python3 bench/web/run.py        (after scripts/build.sh and scripts/build-web.sh)
"""
import os
import statistics
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "web"))
import harness  # noqa: E402

# Runs in the page before its own scripts: times every animation-frame callback, and notes the moment
# the canvas first shows the menu (many colours on a sparse grid).
PROBE = r"""
(() => {
  const probe = window.valcorProbe = { frames: [], menuAt: null };
  const request = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => request((stamp) => {
    const start = performance.now();
    try { callback(stamp); } finally { probe.frames.push([start, performance.now() - start]); }
  });
  const look = () => {
    const canvas = document.getElementById('valcor-canvas');
    if (canvas && canvas.width) {
      const context = canvas.getContext('2d');
      const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
      const seen = new Set();
      for (let i = 0; i < data.length; i += 4 * 997) seen.add((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
      if (seen.size > 50) { probe.menuAt = performance.now(); return; }
    }
    setTimeout(look, 2);
  };
  look();
})();
"""


def cpu_seconds(pids):
    total = 0
    ticks = os.sysconf("SC_CLK_TCK")
    for pid in pids:
        try:
            fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
            total += (int(fields[11]) + int(fields[12])) / ticks
        except (OSError, IndexError):
            pass
    return total


def browser_processes(root_pid):
    """The chromium processes under chromedriver, by kind (browser, renderer, gpu-process, ...)."""
    children = {}
    for stat in Path("/proc").glob("[0-9]*/stat"):
        try:
            text = stat.read_text()
            parent = int(text.rsplit(")", 1)[1].split()[1])
            children.setdefault(parent, []).append(int(stat.parent.name))
        except (OSError, ValueError):
            pass
    kinds, stack = {}, [root_pid]
    while stack:
        pid = stack.pop()
        stack += children.get(pid, [])
        try:
            command = Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")
        except OSError:
            continue
        if b"chromium" not in command[0]:
            continue
        kind = next((a.split(b"=", 1)[1].decode() for a in command if a.startswith(b"--type=")), "browser")
        kinds.setdefault(kind, []).append(pid)
    return kinds


def new_phone():
    phone = harness.PhoneBrowser()
    phone.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": PROBE})
    phone.driver.execute_cdp_cmd("Network.enable", {})
    return phone


def load_figures(phone, url):
    """ms from navigation start to the drawn menu, and bytes over the network (transfer sizes)."""
    phone.driver.get(url)
    phone.wait_for("return window.valcorProbe && window.valcorProbe.menuAt !== null", 30, "no menu")
    time.sleep(1.5)  # files the page asks for after the menu
    menu_ms = phone.js("return window.valcorProbe.menuAt")
    entries = phone.js("""
        const list = performance.getEntriesByType('navigation').concat(performance.getEntriesByType('resource'));
        return list.map((e) => [e.name, e.transferSize, e.encodedBodySize, e.decodedBodySize]);""")
    return menu_ms, entries


def main():
    reason = harness.missing_prerequisite()
    if reason:
        print(f"cannot run: {reason}")
        return 1
    server = harness.ValcorServer().start()
    try:
        phone = new_phone()
        try:
            cold_ms, entries = load_figures(phone, server.url("/"))
            transferred = sum(e[1] for e in entries)
            decoded = sum(e[3] for e in entries)
            print(f"cold first load: {transferred / 1e6:.3f} MB transferred ({decoded / 1e6:.3f} MB "
                  f"uncompressed) in {len(entries)} requests")
            for name, transfer, _, size in sorted(entries, key=lambda e: -e[3]):
                print(f"    {transfer:>9} B  ({size:>9} B)  {name.replace(server.url(''), '/')}")
            print(f"navigation to drawn menu, cold: {cold_ms:.0f} ms")
            # The service worker now holds the build; warm loads come from it and the HTTP cache.
            time.sleep(2)
            warm = []
            for _ in range(5):
                warm_ms, _ = load_figures(phone, server.url("/"))
                warm.append(warm_ms)
            print(f"navigation to drawn menu, warm: median {statistics.median(warm):.0f} ms "
                  f"(runs: {', '.join(f'{w:.0f}' for w in warm)})")

            # An idle tab on the menu.
            phone.driver.get(server.url("/?driver=1"))
            phone.wait_for("return window.valcorProbe && window.valcorProbe.menuAt !== null", 30, "no menu")
            time.sleep(3)
            kinds = browser_processes(phone.driver.service.process.pid)
            pids = [pid for group in kinds.values() for pid in group]
            renderers = kinds.get("renderer", [])
            frames_before = phone.js("return window.valcorProbe.frames.length")
            start_all, start_renderer, start = cpu_seconds(pids), cpu_seconds(renderers), time.monotonic()
            time.sleep(10)
            elapsed = time.monotonic() - start
            frames = phone.js("return window.valcorProbe.frames.length") - frames_before
            print(f"idle tab on the menu, {elapsed:.0f} s: renderer CPU "
                  f"{100 * (cpu_seconds(renderers) - start_renderer) / elapsed:.1f} %, all browser processes "
                  f"{100 * (cpu_seconds(pids) - start_all) / elapsed:.1f} %, {frames / elapsed:.1f} frames/s")

            # A busy table: the deal and the first moves against the computer.
            phone.run_ok("press OnButton NewGame", "press OnButton Play_Computer", "press OnButton Talbin")
            first = phone.js("return window.valcorProbe.frames.length")
            phone.run_ok("press Continue", "wait 6")
            durations = [d for _, d in phone.js("return window.valcorProbe.frames")[first:]]
            if durations:
                durations.sort()
                print(f"busy table (deal), {len(durations)} frames: work per frame median "
                      f"{statistics.median(durations):.2f} ms, p95 {durations[int(len(durations) * 0.95)]:.2f} ms, "
                      f"max {durations[-1]:.2f} ms")
        finally:
            phone.quit()
    finally:
        server.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
