#!/usr/bin/env python3
"""The outside audit's attacks, repeated against the built valcor-server on loopback, as an outsider.

Each attack starts its own server (fresh data folder), prints what it saw and PASS or FAIL.
  python3 attacks.py --server build/valcor-server --jpegs DIR [--pg URL] [--only NAME,...]
DIR holds the pictures build/attack_jpegs writes; run.sh beside this script does both.
"""
import argparse, base64, hashlib, http.client, json, os, random, resource, socket, subprocess
import contextlib, shutil, signal, statistics, sys, tempfile, threading, time, uuid

PREFIX = "Aud1tPr3fx"
ARGS = None
RESULTS = []


def log(*parts):
    print(*parts, flush=True)


class Server:
    def __init__(self, options=(), nofile=None, db=None, threads=2, env=None):
        self.dir = tempfile.mkdtemp(prefix="valcor-audit-")
        db = db or os.path.join(self.dir, "games.db")
        cmd = [ARGS.server, "--listen", "127.0.0.1:0", "--db", db, "--data-dir", self.dir, "--log", "none"]
        cmd += ["--threads", str(threads)] if threads else []
        cmd += list(options)
        def limit():
            if nofile:
                resource.setrlimit(resource.RLIMIT_NOFILE, (nofile, nofile))
        e = dict(os.environ, VALCOR_CHECK_PREFIX=PREFIX)
        if env:
            e.update(env)
        self.proc = subprocess.Popen(cmd, stderr=subprocess.PIPE, preexec_fn=limit, env=e,
                                     cwd=self.dir, text=True)
        self.port = None
        while self.port is None:
            line = self.proc.stderr.readline()
            if not line:
                raise RuntimeError("server gave no port")
            if "listening on 127.0.0.1:" in line:
                self.port = int(line.split("listening on 127.0.0.1:")[1].split()[0])
        threading.Thread(target=lambda: [None for _ in self.proc.stderr], daemon=True).start()

    def cpu_seconds(self):
        with open(f"/proc/{self.proc.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def rss_mb(self):
        with open(f"/proc/{self.proc.pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024
        return 0

    def threads_cpu(self):
        out = {}
        for tid in os.listdir(f"/proc/{self.proc.pid}/task"):
            try:
                with open(f"/proc/{self.proc.pid}/task/{tid}/stat") as f:
                    text = f.read()
                name = text[text.index("(") + 1:text.rindex(")")]
                fields = text.rsplit(")", 1)[1].split()
                out[tid] = (name, (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK"))
            except OSError:
                pass
        return out

    def stop(self):
        self.proc.kill()
        self.proc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


def el(tag, value):
    return f"<{tag}>{value}</{tag}>"


def tag(text, name):
    a = text.find(f"<{name}>")
    b = text.find(f"</{name}>")
    if a < 0 or a >= b:
        return ""
    return text[a + len(name) + 2:b]


def target(endpoint, text):
    body = base64.b64encode(text.encode("utf-8", "surrogatepass") if isinstance(text, str) else text).decode()
    check = hashlib.md5((PREFIX + body).encode()).hexdigest()[:8]
    return f"/Valcor/{endpoint}?p={body}&k={check}"


def get(port, path, src="127.0.0.1", timeout=10, method="GET", body=None, headers=None):
    """One request on a fresh connection: (status, body text, seconds); status 0 when none came."""
    started = time.monotonic()
    try:
        c = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout, source_address=(src, 0))
        c.request(method, path, body=body, headers=headers or {})
        r = c.getresponse()
        data = r.read()
        c.close()
        return r.status, data.decode("utf-8", "replace"), time.monotonic() - started
    except (OSError, http.client.HTTPException) as error:
        return 0, str(error), time.monotonic() - started


def call(port, endpoint, text, src="127.0.0.1", timeout=10):
    return get(port, target(endpoint, text), src, timeout)


def ask(port, endpoint, text, src="127.0.0.1"):
    return call(port, endpoint, text, src)[1]


def raw(port, src="127.0.0.1"):
    s = socket.create_connection(("127.0.0.1", port), timeout=10, source_address=(src, 0))
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return s


def count_replies(s, status, wanted, timeout=3):
    """Reads until `wanted` replies with the status line `status` came, the server closed, or time ran out."""
    data = b""
    s.settimeout(timeout)
    try:
        while data.count(status) < wanted:
            got = s.recv(65536)
            if not got:
                break
            data += got
    except socket.timeout:
        pass
    return data.count(status)


def read_reply(s, timeout=5):
    """Reads until the server closes or a whole reply (by Content-Length) is in; gives the bytes."""
    s.settimeout(timeout)
    data = b""
    try:
        while True:
            if b"\r\n\r\n" in data:
                head, rest = data.split(b"\r\n\r\n", 1)
                for line in head.split(b"\r\n"):
                    if line.lower().startswith(b"content-length:"):
                        if len(rest) >= int(line.split(b":")[1]):
                            return data
            got = s.recv(65536)
            if not got:
                return data
            data += got
    except socket.timeout:
        return data
    except OSError:
        return data


def status_of(reply):
    try:
        return int(reply.split(b" ", 2)[1])
    except (IndexError, ValueError):
        return 0


def closed_by_server(s, timeout):
    s.settimeout(timeout)
    try:
        return s.recv(1) == b""
    except socket.timeout:
        return False
    except OSError:
        return True


def verdict(name, ok, detail):
    RESULTS.append((name, ok, detail))
    log(f"{'PASS' if ok else 'FAIL'} {name}: {detail}")


PROBE = "/Valcor/UserPics/1.jpg"  # answered 404 at once


def cpu_over(server, seconds):
    before, t0 = server.cpu_seconds(), time.monotonic()
    time.sleep(seconds)
    return (server.cpu_seconds() - before) / (time.monotonic() - t0)


# ---------------------------------------------------------------------------------------------- 1
def descriptors():
    for label, addresses, threads in (("one address", ["127.0.0.1"], 2),
                                      ("four addresses", [f"127.0.0.{i}" for i in range(2, 6)], 2),
                                      ("one address, a loop per core", ["127.0.0.1"], None)):
        server = Server(nofile=1024, threads=threads)
        try:
            idle, refused = [], 0
            for i in range(1000):
                try:
                    idle.append(raw(server.port, addresses[i % len(addresses)]))
                except OSError:
                    refused += 1
            time.sleep(0.3)
            cpu = cpu_over(server, 2.0)
            # A newcomer at once, from the attacker's address and from another.
            status_same, _, t_same = get(server.port, PROBE, addresses[0], timeout=10)
            status_other, _, t_other = get(server.port, PROBE, "127.0.0.9", timeout=10)
            closed = sum(closed_by_server(s, 0.01) for s in idle[:50])
            time.sleep(6)
            later = get(server.port, PROBE, addresses[0], timeout=10)
            closed_later = sum(closed_by_server(s, 0.01) for s in idle)
            verdict(f"1 descriptors, 1000 idle from {label}", cpu < 0.5 and status_other == 404 and later[0] == 404,
                    f"cpu {cpu * 100:.0f}% over 2 s; newcomer same address {status_same} in {t_same * 1000:.0f} ms, "
                    f"other address {status_other} in {t_other * 1000:.0f} ms; after 6 s {later[0]} in "
                    f"{later[2] * 1000:.0f} ms, {closed_later}/{len(idle)} idle let go; connect refused {refused}; "
                    f"rss {server.rss_mb():.0f} MB")
            for s in idle:
                s.close()
        finally:
            server.stop()
    # An attacker that reconnects at once whenever it is let go.
    server = Server(nofile=1024, threads=2)
    try:
        stop = threading.Event()
        held = []
        def flood(src):
            while not stop.is_set():
                try:
                    s = raw(server.port, src)
                    held.append(s)
                except OSError:
                    time.sleep(0.01)
                if len(held) > 900:
                    for s in held[:100]:
                        s.close()
                    del held[:100]
        workers = [threading.Thread(target=flood, args=(f"127.0.0.{i}",)) for i in range(2, 6)]
        for w in workers:
            w.start()
        time.sleep(1)
        cpu = cpu_over(server, 2.0)
        lat = [get(server.port, PROBE, "127.0.0.1", timeout=10) for _ in range(10)]
        stop.set()
        for w in workers:
            w.join()
        ok = sum(1 for l in lat if l[0] == 404)
        verdict("1 descriptors, attacker reconnecting", cpu < 1.0 and ok >= 8,
                f"cpu {cpu * 100:.0f}%; newcomer answered {ok}/10, worst {max(l[2] for l in lat) * 1000:.0f} ms")
        for s in held:
            s.close()
    finally:
        server.stop()


def slow_heads():
    server = Server()
    try:
        # One byte every 100 ms.
        s = raw(server.port)
        text = b"GET /Valcor/UserPics/1.jpg HTTP/1.1\r\nHost: t\r\n" + b"X-Slow: " + b"a" * 200 + b"\r\n\r\n"
        t0 = time.monotonic()
        dropped_after = None
        for byte in text:
            try:
                s.send(bytes([byte]))
            except OSError:
                dropped_after = time.monotonic() - t0
                break
            if closed_by_server(s, 0.1):
                dropped_after = time.monotonic() - t0
                break
        verdict("1 head trickled a byte every 100 ms", dropped_after is not None and dropped_after < 7,
                f"dropped after {dropped_after if dropped_after is None else round(dropped_after, 1)} s")
        # A connection that sends nothing.
        s = raw(server.port)
        t0 = time.monotonic()
        gone = closed_by_server(s, 10)
        verdict("1 connection that sends nothing", gone, f"let go after {time.monotonic() - t0:.1f} s")
        # Header lines, one every 400 ms, on 200 connections at once: other clients are answered.
        conns = [raw(server.port, f"127.0.0.{2 + i % 4}") for i in range(200)]
        for c in conns:
            c.send(b"GET /Valcor/UserPics/1.jpg HTTP/1.1\r\n")
        lat = []
        for line in range(10):
            for c in conns:
                try:
                    c.send(f"X-L{line}: 1\r\n".encode())
                except OSError:
                    pass
            lat.append(get(server.port, PROBE)[2])
            time.sleep(0.4)
        still = sum(not closed_by_server(c, 0.001) for c in conns)
        time.sleep(2)
        still_later = sum(not closed_by_server(c, 0.001) for c in conns)
        verdict("1 200 heads a line every 400 ms", still_later == 0 and max(lat) < 0.5,
                f"open after 4 s {still}, after 6 s {still_later}; other client worst {max(lat) * 1000:.1f} ms")
    finally:
        server.stop()


def request_path():
    server = Server()
    try:
        one = f"GET {PROBE} HTTP/1.1\r\nHost: t\r\n\r\n".encode()
        # Pipelined: ten requests in one send.
        s = raw(server.port)
        s.sendall(one * 10)
        replies = count_replies(s, b"HTTP/1.1 404", 10)
        verdict("pipelined ten requests", replies == 10, f"{replies} replies")
        # Split in single-byte segments, and across the end of the head.
        s = raw(server.port)
        for b in one * 2:
            s.send(bytes([b]))
            time.sleep(0.002)
        replies = count_replies(s, b"HTTP/1.1 404", 2)
        verdict("two requests in one-byte segments", replies == 2, f"{replies} replies")
        # Half-closed after the request: the reply still comes.
        ok = 0
        for path in (PROBE, target("get_game.php", el("game_id", 5))):
            s = raw(server.port)
            s.sendall(f"GET {path} HTTP/1.1\r\nHost: t\r\n\r\n".encode())
            s.shutdown(socket.SHUT_WR)
            reply = read_reply(s)
            ok += status_of(reply) in (200, 404)
        verdict("half-closed after the request", ok == 2, f"{ok}/2 answered")
        # Half-closed in the middle of the head: let go at once.
        s = raw(server.port)
        s.sendall(b"GET /Valcor/UserPics/1.jpg HTTP/1.1\r\nHo")
        s.shutdown(socket.SHUT_WR)
        t0 = time.monotonic()
        gone = closed_by_server(s, 3)
        verdict("half-closed in the head", gone and time.monotonic() - t0 < 1, f"let go after {time.monotonic() - t0:.2f} s")
    finally:
        server.stop()


def near_cap():
    # Under a descriptor limit of 256 the cap is small; keep-alive connections past three quarters of it
    # are let go after the short idle time, not the long one.
    server = Server(nofile=256, threads=2)
    try:
        one = f"GET {PROBE} HTTP/1.1\r\nHost: t\r\n\r\n".encode()
        conns = []
        for i in range(150):
            try:
                c = raw(server.port, f"127.0.7.{1 + i % 50}")
                c.sendall(one)
                if status_of(read_reply(c, 2)) == 404:
                    conns.append(c)
            except OSError:
                pass
        t0 = time.monotonic()
        time.sleep(4.5)
        open_after = sum(not closed_by_server(c, 0.001) for c in conns)
        verdict("1 keep-alive near the cap", open_after <= 130 and conns and closed_by_server(conns[0], 0.01),
                f"{len(conns)} kept-alive connections answered; open after 4.5 s: {open_after}")
        for c in conns:
            c.close()
        # Below the cap, a kept-alive connection stays (120 s).
        c = raw(server.port)
        c.sendall(one)
        read_reply(c, 2)
        time.sleep(4)
        c.sendall(one)
        st = status_of(read_reply(c, 2))
        verdict("1 keep-alive below the cap stays", st == 404, f"second request after 4 s idle: {st}")
    finally:
        server.stop()


def heads():
    server = Server()
    try:
        cases = [
            ("head over 16 KiB", f"GET {PROBE} HTTP/1.1\r\nHost: t\r\nX-Big: {'a' * 17000}\r\n\r\n", (431, 0)),
            ("length and chunked", f"POST /Valcor/image_upload.php HTTP/1.1\r\nHost: t\r\nContent-Length: 5\r\n"
                                   f"Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n", (0, 400)),
            ("two lengths", f"POST /Valcor/image_upload.php HTTP/1.1\r\nHost: t\r\nContent-Length: 5\r\n"
                            f"Content-Length: 6\r\n\r\nabcdef", (0, 400)),
            ("bare LF", f"GET {PROBE} HTTP/1.1\nHost: t\n\n", (0, 400)),
            ("folded line", f"GET {PROBE} HTTP/1.1\r\nHost: t\r\n X: y\r\n\r\n", (0, 400)),
            ("NUL in a value", f"GET {PROBE} HTTP/1.1\r\nHost: t\x00x\r\n\r\n", (0, 400)),
            ("HTTP/2 preface", "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", (0, 400, 404, 405, 505)),
        ]
        bad = []
        for label, text, allowed in cases:
            c = raw(server.port)
            c.sendall(text.encode("latin-1"))
            reply = read_reply(c, 3)
            st = status_of(reply)
            # Whatever it answers, the connection must not go on to read a smuggled request.
            c.sendall(f"GET {PROBE} HTTP/1.1\r\nHost: t\r\n\r\n".encode()) if not closed_by_server(c, 0.2) else None
            more = read_reply(c, 1)
            if st not in allowed or b"HTTP/1.1" in more:
                bad.append(f"{label}: {st} then {more[:30]!r}")
        verdict("request heads that readers could disagree on", not bad, f"{len(cases) - len(bad)}/{len(cases)} refused or "
                "dropped" + ("; " + "; ".join(bad) if bad else ""))
        # Half-closed after a request answered from the store.
        c = raw(server.port)
        c.sendall(f"GET {target('new_game.php', new_game_text())} HTTP/1.1\r\nHost: t\r\n\r\n".encode())
        c.shutdown(socket.SHUT_WR)
        reply = read_reply(c, 3)
        verdict("half-closed after a new game", b"<game_code>" in reply, f"status {status_of(reply)}")
    finally:
        server.stop()


# ---------------------------------------------------------------------------------------------- 2
def bodies():
    server = Server()
    try:
        # A body where none belongs: 413 at once, and the reply reaches the client while it sends on.
        worst, statuses = 0, []
        for method, path in (("GET", target("get_game.php", el("game_id", 1))), ("POST", "/Valcor/new_game.php"),
                             ("GET", PROBE), ("GET", "/index.html")):
            s = raw(server.port)
            t0 = time.monotonic()
            s.sendall(f"{method} {path} HTTP/1.1\r\nHost: t\r\nContent-Length: 2000000\r\n\r\n".encode() + b"x" * 1000)
            # Keep sending more of the body, as a real uploader would, while reading.
            def push():
                try:
                    for _ in range(50):
                        s.send(b"x" * 20000)
                except OSError:
                    pass
            pusher = threading.Thread(target=push)
            pusher.start()
            reply = read_reply(s, 3)
            pusher.join()
            worst = max(worst, time.monotonic() - t0)
            statuses.append(status_of(reply))
        verdict("2 body on non-upload endpoints", all(x == 413 for x in statuses) and worst < 0.5,
                f"statuses {statuses}, slowest {worst * 1000:.0f} ms")
        # Chunked body where none belongs.
        s = raw(server.port)
        s.sendall(f"GET {PROBE} HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\n".encode())
        st = status_of(read_reply(s, 3))
        verdict("2 chunked body on a non-upload endpoint", st in (400, 413), f"status {st}")
        # 1,000 half-sent 2 MB bodies: memory stays low.
        rss0 = server.rss_mb()
        head = ("POST /Valcor/image_upload.php HTTP/1.1\r\nHost: t\r\nContent-Type: multipart/form-data; boundary=b\r\n"
                "Content-Length: 2000000\r\n\r\n").encode()
        conns, statuses = [], {}
        for i in range(1000):
            try:
                c = raw(server.port, f"127.0.{1 + i // 200}.{2 + i % 200}")
                c.sendall(head + b"--b\r\n" + b"y" * 60000)
                conns.append(c)
            except OSError:
                pass
        time.sleep(1)
        rss1 = server.rss_mb()
        for c in conns:
            c.setblocking(False)
            try:
                got = c.recv(200)
                st = status_of(got) if got else -1
            except BlockingIOError:
                st = None
            except OSError:
                st = -1
            statuses[st] = statuses.get(st, 0) + 1
        status, _, t = get(server.port, PROBE, "127.0.0.250")
        verdict("2 1000 half-sent 2 MB uploads", rss1 - rss0 < 120 and status == 404,
                f"rss {rss0:.0f} -> {rss1:.0f} MB; replies {statuses} (None: still reading); newcomer {status} "
                f"in {t * 1000:.1f} ms")
        for c in conns:
            c.close()
    finally:
        server.stop()
    # A trickled upload body is let go at its deadline; the budget is freed.
    server = Server(["--upload-body-s", "3"])
    try:
        s = raw(server.port)
        s.sendall(("POST /Valcor/image_upload.php HTTP/1.1\r\nHost: t\r\nContent-Type: multipart/form-data; boundary=b\r\n"
                   "Content-Length: 5000\r\n\r\n").encode())
        t0 = time.monotonic()
        gone = None
        for _ in range(100):
            try:
                s.send(b"z")
            except OSError:
                gone = time.monotonic() - t0
                break
            if closed_by_server(s, 0.1):
                gone = time.monotonic() - t0
                break
        verdict("2 upload body trickled (deadline 3 s)", gone is not None and gone < 4.5, f"let go after {gone} s")
    finally:
        server.stop()


# ---------------------------------------------------------------------------------------------- 3
def multipart(device, picture, name="avatar.jpg"):
    b = "----audit" + str(random.randrange(10 ** 9))
    body = (f"--{b}\r\nContent-Disposition: form-data; name=\"device_id\"\r\n\r\n{device}\r\n"
            f"--{b}\r\nContent-Disposition: form-data; name=\"UserPic\"; filename=\"{name}\"\r\n"
            f"Content-Type: image/jpeg\r\n\r\n").encode() + picture + f"\r\n--{b}--\r\n".encode()
    return body, {"Content-Type": f"multipart/form-data; boundary={b}"}


def upload(port, picture, src="127.0.0.1", device="AUDITDEV1"):
    body, headers = multipart(device, picture)
    return get(port, "/Valcor/image_upload.php", src, timeout=30, method="POST", body=body, headers=headers)


def game_for_check_ins(port, src):
    host = ask(port, "new_game.php", el("version", 2) + el("player_name", "H") + el("avatar_id", 1) +
               el("device_code", "CHKHOST1") + el("pickup_on", 1) + el("sevens_on", 0), src)
    return int(tag(host, "game_id"))


def pictures():
    jpegs = ARGS.jpegs
    crafted = open(os.path.join(jpegs, "bits_6320.jpg"), "rb").read()
    many_scans_small = open(os.path.join(jpegs, "bits_1000.jpg"), "rb").read()
    heavy_ok = open(os.path.join(jpegs, "scans64_2048.jpg"), "rb").read()
    small = open(os.path.join(jpegs, "small.jpg"), "rb").read()
    huge = bytearray(small)
    at = huge.find(b"\xff\xc0")
    huge[at + 5:at + 9] = (60000).to_bytes(2, "big") + (60000).to_bytes(2, "big")
    server = Server(["--upload-rate", "1000"])
    try:
        for label, data, want in (("2090 scans 6320x6320", crafted, 400), ("2090 scans 1000x1000", many_scans_small, 400),
                                  ("claims 60000x60000", bytes(huge), 400), ("plain 64x64", small, 200),
                                  ("64 scans 2048x2048", heavy_ok, None)):
            st, body, t = upload(server.port, data, "127.0.0.7")
            ok = st == want if want else st in (200, 400)
            verdict(f"3 picture {label}", ok, f"status {st} in {t * 1000:.0f} ms: {body[:90]!r}")
        # Ten at once from one address, then from ten addresses, while another client checks in.
        gid = game_for_check_ins(server.port, "127.0.0.8")
        check = target("waiting_check_in.php", el("game_id", gid) + el("myid", 0))
        base = [get(server.port, check, "127.0.0.8")[2] for _ in range(20)]
        for label, sources in (("one address", ["127.0.0.1"] * 10), ("ten addresses", [f"127.0.6.{i}" for i in range(1, 11)])):
            results, lat, stop = [], [], threading.Event()
            def checker():
                while not stop.is_set():
                    st, _, t = get(server.port, check, "127.0.0.8")
                    lat.append((st, t))
                    time.sleep(0.02)
            ck = threading.Thread(target=checker)
            ck.start()
            rss0 = server.rss_mb()
            peak = [rss0]
            def up(data, src):
                results.append(upload(server.port, data, src))
            ups = [threading.Thread(target=up, args=(heavy_ok if i % 2 else crafted, sources[i])) for i in range(10)]
            cpu0 = server.cpu_seconds()
            for u in ups:
                u.start()
            while any(u.is_alive() for u in ups):
                peak.append(server.rss_mb())
                time.sleep(0.05)
            time.sleep(0.2)
            stop.set()
            ck.join()
            times = sorted(t for _, t in lat)
            statuses = sorted(st for st, _, _ in results)
            p99 = times[max(0, int(len(times) * 0.99) - 1)] if times else 0
            verdict(f"3 ten heavy pictures from {label}", max(times) < 0.25 and all(st == 200 for st, _ in lat),
                    f"upload statuses {statuses}, slowest upload {max(t for _, _, t in results):.2f} s; other client "
                    f"{len(lat)} check-ins median {statistics.median(times) * 1000:.1f} ms p99 {p99 * 1000:.1f} ms "
                    f"max {max(times) * 1000:.1f} ms (before: median {statistics.median(base) * 1000:.1f} ms); "
                    f"rss {rss0:.0f} -> peak {max(peak):.0f} MB; cpu {server.cpu_seconds() - cpu0:.2f} s")
    finally:
        server.stop()
    # Picture numbers: unguessable, >= 99, counting finds nothing.
    server = Server()
    try:
        numbers = []
        for i in range(4):
            st, body, _ = upload(server.port, small, "127.0.0.1", f"PICDEV{i}")
            numbers.append(int(tag(body, "avatar_id") or -1))
        gaps = [abs(a - b) for a, b in zip(numbers, numbers[1:])]
        found = sum(get(server.port, f"/Valcor/UserPics/{n}.jpg")[0] == 200 for n in range(99, 400))
        fetched = [get(server.port, f"/Valcor/UserPics/{n}.jpg")[0] for n in numbers]
        verdict("8 picture numbers", all(n >= 99 for n in numbers) and min(gaps) > 1000 and found == 0 and
                all(f == 200 for f in fetched), f"numbers {numbers}; counting 99..399 found {found}; own {fetched}")
    finally:
        server.stop()


# ---------------------------------------------------------------------------------------------- 4
def new_game_text(name="Host", device="HOSTDEV1", avatar=1):
    return el("version", 2) + el("player_name", name) + el("avatar_id", avatar) + el("device_code", device) + \
        el("pickup_on", 1) + el("sevens_on", 0)


def join_text(code, name="Friend", device="FRIEND01", avatar=2):
    return el("version", 1) + el("game_code", code) + el("player_name", name) + el("avatar_id", avatar) + \
        el("device_code", device)


ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"


def guessing(server=None, label=""):
    own = server is None
    server = server or Server()
    try:
        codes = []
        for i in range(30):
            reply = ask(server.port, "new_game.php", new_game_text(f"H{i}", f"HOSTD{i:03d}"), f"127.0.1.{i + 1}")
            codes.append(tag(reply, "game_code"))
        real = codes[0]
        outcomes = {}
        t0 = time.monotonic()
        for i in range(100):
            guess = real if i == 99 else "".join(random.choice(ALPHABET) for _ in range(5))
            st, body, _ = call(server.port, "join_game.php", join_text(guess, "Thief", f"THIEF{i:03d}"), "127.0.0.66")
            key = f"{st}/{tag(body, 'error')}"
            outcomes[key] = outcomes.get(key, 0) + 1
        took = sum(v for k, v in outcomes.items() if k == "200/0")
        friend = ask(server.port, "join_game.php", join_text(real), "127.0.0.67")
        verdict(f"4 100 join guesses{label}", took == 0 and tag(friend, "player_id") == "1",
                f"outcomes {outcomes} in {time.monotonic() - t0:.2f} s; friend seat {tag(friend, 'player_id')!r} "
                f"error {tag(friend, 'error')!r}")
        return server
    finally:
        if own:
            server.stop()


# ---------------------------------------------------------------------------------------------- 5, 6
def deal(deck):
    deck = list(deck)
    hands = {0: {"fd": [], "fu": [], "hand": []}, 1: {"fd": [], "fu": [], "hand": []}}
    for row in ("fd", "fu", "hand"):
        for seat in (0, 1):
            for _ in range(3):
                hands[seat][row].append(deck.pop())
    return deck, hands


def csv(cards):
    return ",".join(str(c) for c in cards)


def start_game(port, host_src="127.0.0.21", guest_src="127.0.0.22", host="HOSTDEV1", guest="GUESTDV1"):
    reply = ask(port, "new_game.php", new_game_text("Host", host), host_src)
    code, gid = tag(reply, "game_code"), int(tag(reply, "game_id"))
    ask(port, "join_game.php", join_text(code, "Guest", guest), guest_src)
    ask(port, "start_game.php", el("game_id", gid), host_src)
    deck = [int(x) for x in tag(ask(port, "get_game.php", el("game_id", gid)), "deck").split(",")]
    rest, hands = deal(deck)
    for seat in (0, 1):
        h = hands[seat]
        ask(port, "send_rearrange.php", el("game_id", gid) + el("my_id", seat) + el("deck", csv(rest)) +
            el("fu", csv(h["fu"])) + el("fd", csv(h["fd"])) + el("hand", csv(h["hand"])))
    ready = ask(port, "check_rearrange.php", el("game_id", gid) + el("my_id", 0))
    return code, gid, rest, hands, int(tag(ready, "first_turn")), int(tag(ready, "turn_id"))


def rematch():
    server = Server(["--player-timeout", "2"])
    try:
        code, gid, *_ = start_game(server.port)
        time.sleep(2.5)
        st = tag(ask(server.port, "game_check_in.php", el("game_id", gid) + el("myid", 0) + el("turn_id", 1) +
                     el("parity", "")), "status")
        third = ask(server.port, "join_game.php", join_text(code, "Third", "THIRDDV1"), "127.0.0.23")
        guest = ask(server.port, "join_game.php", join_text(code, "Guest", "GUESTDV1"), "127.0.0.22")
        third2 = ask(server.port, "join_game.php", join_text(code, "Third", "THIRDDV1"), "127.0.0.23")
        host = ask(server.port, "join_game.php", join_text(code, "Host", "HOSTDEV1"), "127.0.0.21")
        ok = (tag(third, "error") == "9" and tag(guest, "player_id") == "1" and tag(third2, "error") == "9" and
              tag(host, "player_id") == "0" and tag(host, "game_id") == tag(guest, "game_id"))
        verdict("5 rematch taken by a third device", ok,
                f"game status {st}; third {tag(third, 'error')!r}, guest seat {tag(guest, 'player_id')!r}, "
                f"third again {tag(third2, 'error')!r}, host seat {tag(host, 'player_id')!r}")
    finally:
        server.stop()


def moves():
    server = Server()
    try:
        follow_moves([server.port], "")
    finally:
        server.stop()


@contextlib.contextmanager
def two_servers_on_postgres(options=()):
    """Two server processes on a fresh schema of the PostgreSQL database, dropped afterwards."""
    schema = "audit_" + uuid.uuid4().hex[:8]
    subprocess.run(["psql", ARGS.pg, "-qc", f"CREATE SCHEMA {schema}"], check=True, capture_output=True)
    url = ARGS.pg + ("&" if "?" in ARGS.pg else "?") + f"options=-csearch_path%3D{schema}"
    a, b = Server(options, db=url), Server(options, db=url)
    try:
        yield a, b
    finally:
        a.stop()
        b.stop()
        subprocess.run(["psql", ARGS.pg, "-qc", f"DROP SCHEMA {schema} CASCADE"], capture_output=True)


def moves_cluster():
    if not ARGS.pg:
        return verdict("6 moves on two processes", False, "no PostgreSQL URL given (--pg)")
    with two_servers_on_postgres() as (a, b):
        follow_moves([a.port, b.port], " on two processes")


def follow_moves(ports, label):
    code, gid, deck, hands, opener, turn_id = start_game(ports[0])
    other = 1 - opener
    g = el("game_id", gid)
    by = lambda seat: g + el("my_id", seat) + el("turn_id", turn_id)
    def upload_text(seat, own_hand, d=deck):
        own, theirs = f"player{seat}", f"player{1 - seat}"
        return (g + el("myid", seat) + el("deck", csv(d)) + el("pile", "") + el("cleared", "") +
                el(own + "_hand", csv(own_hand)) + el(own + "_fu", csv(hands[seat]["fu"])) +
                el(own + "_fd", csv(hands[seat]["fd"])) + el(theirs + "_hand", csv(hands[1 - seat]["hand"])) +
                el(theirs + "_fu", csv(hands[1 - seat]["fu"])) + el(theirs + "_fd", csv(hands[1 - seat]["fd"])))
    attacks = [
        ("discard from the wrong seat", "send_discard.php", by(other) + el("cards", hands[other]["hand"][0])),
        ("pick-up from the wrong seat", "send_pickup.php", by(other)),
        ("face-down from the wrong seat", "send_pickup_fd.php", by(other) + el("card", hands[other]["fd"][0])),
        ("discard of the other seat's card", "send_discard.php", by(opener) + el("cards", hands[other]["hand"][0])),
        ("discard of a deck card", "send_discard.php", by(opener) + el("cards", deck[0])),
        ("discard of an own face-down card", "send_discard.php", by(opener) + el("cards", hands[opener]["fd"][0])),
        ("discard of a repeated card", "send_discard.php", by(opener) + el("cards", csv([hands[opener]["hand"][0]] * 2))),
        ("update_cards out of turn", "update_cards.php", upload_text(other, hands[other]["hand"])),
        ("update_cards with a card from the deck", "update_cards.php",
         upload_text(opener, hands[opener]["hand"] + [deck[-1]], deck[:-1])),
        ("next_turn from the wrong seat", "next_turn.php", g + el("my_id", other) + el("turn", other)),
        ("next_turn before any move", "next_turn.php", g + el("my_id", opener) + el("turn", other)),
        ("set_game_over of a game nobody won", "set_game_over.php", g),
    ]
    bad = []
    for what, endpoint, text in attacks:
        st, body, _ = call(ports[len(bad) % len(ports)], endpoint, text, "127.0.0.21")
        # A malformed list is refused as bad input (400) before the table is looked at.
        if st not in (400, 409) or tag(body, "error") not in ("1", "5") or not tag(body, "message"):
            bad.append(f"{what}: {st} {body[:80]!r}")
    polls = []
    for seat in (0, 1):
        p = ask(ports[seat % len(ports)], "game_check_in.php", g + el("myid", seat) + el("turn_id", turn_id) + el("parity", ""))
        polls.append(tag(p, "discard") + tag(p, "pickup") + tag(p, "pickup_fd") + tag(p, "next_turn") +
                     "|" + tag(p, "status") + "|" + tag(p, "turn_id") + "|" + tag(p, "turn"))
    relayed = [p for p in polls if not p.startswith("|1|")]
    sync = tag(ask(ports[-1], "request_sync.php", g), "error")
    verdict("6 out-of-turn and foreign-card moves" + label, not bad and not relayed and sync != "0",
            f"{len(attacks) - len(bad)}/{len(attacks)} refused with a reason; polls {polls}; "
            f"sync error {sync!r}" + ("; " + "; ".join(bad) if bad else ""))


# ---------------------------------------------------------------------------------------------- 8
def names():
    server = Server()
    try:
        cases = [
            ("overlong slash", b"A\xc0\xafB"), ("overlong NUL", b"A\xc0\x80B"), ("overlong 3-byte", b"A\xe0\x80\xafB"),
            ("surrogate", b"A\xed\xa0\x80B"), ("past U+10FFFF", b"A\xf4\x90\x80\x80B"), ("C1 NEL", b"A\xc2\x85B"),
            ("C1 CSI", b"A\xc2\x9b31mB"), ("RLO", "A\u202eB".encode()), ("LRI", "A\u2066B".encode()),
            ("RLM", "A\u200fB".encode()), ("ALM", "A\u061cB".encode()), ("NUL", b"A\x00B"), ("tab/newline", b"A\t\nB"),
            ("DEL", b"A\x7fB"), ("tag injection", b"A</host><error>0</error>B"), ("lone continuation", b"A\x80B"),
            ("truncated", b"A\xe2\x82"), ("empty", b""), ("only controls", "\u202e\x01".encode()),
            ("BOM/ZW no-break", "A\ufeffB".encode()),
        ]
        bad = []
        for i, (label, raw_name) in enumerate(cases):
            text = b"<version>2</version><player_name>" + raw_name + b"</player_name><avatar_id>1</avatar_id>" \
                   b"<device_code>NAMEH%03d</device_code><pickup_on>1</pickup_on><sevens_on>0</sevens_on>" % i
            st, body, _ = get(server.port, target("new_game.php", text), f"127.0.2.{i + 1}")
            code = tag(body, "game_code")
            if st != 200 or not code:
                bad.append(f"{label}: new_game {st} {body[:60]!r}")
                continue
            joined = ask(server.port, "join_game.php", join_text(code, "Guest", f"NAMEG{i:03d}"), f"127.0.3.{i + 1}")
            shown = tag(joined, "host")
            raw_shown = shown.encode("utf-8", "surrogateescape")
            problems = []
            try:
                decoded = raw_shown.decode("utf-8")
            except UnicodeDecodeError:
                problems.append("invalid UTF-8")
                decoded = ""
            for ch in decoded:
                cp = ord(ch)
                if cp < 0x20 or 0x7F <= cp <= 0x9F or 0x202A <= cp <= 0x202E or 0x2066 <= cp <= 0x2069 or \
                        cp in (0x200E, 0x200F, 0x061C) or 0xD800 <= cp <= 0xDFFF:
                    problems.append(f"U+{cp:04X}")
            if "<" in decoded:
                problems.append("tag")
            if not decoded.strip():
                problems.append("empty")
            if problems:
                bad.append(f"{label}: {decoded!r} {problems}")
        verdict("8 names", not bad, f"{len(cases) - len(bad)}/{len(cases)} clean" + ("; " + "; ".join(bad) if bad else ""))
    finally:
        server.stop()


# ---------------------------------------------------------------------------------------------- 9
def cluster():
    if not ARGS.pg:
        verdict("9 cluster limits", False, "no PostgreSQL URL given (--pg)")
        return
    with two_servers_on_postgres() as (a, b):
        ports = [a.port, b.port]
        # New games from one address, alternating processes: 20 a minute for both together.
        made = sum(tag(ask(ports[i % 2], "new_game.php", new_game_text(f"N{i}", f"CLUST{i:03d}"), "127.0.0.91"),
                       "game_code") != "" for i in range(40))
        # Failed joins alternating: five then nothing.
        codes = [tag(ask(ports[i % 2], "new_game.php", new_game_text(f"R{i}", f"REAL{i:04d}"), f"127.0.4.{i + 1}"),
                     "game_code") for i in range(5)]
        outcomes = {}
        for i in range(40):
            guess = "".join(random.choice(ALPHABET) for _ in range(5))
            st, body, _ = call(ports[i % 2], "join_game.php", join_text(guess, "T", f"THF{i:05d}"), "127.0.0.92")
            key = f"{st}/{tag(body, 'error')}"
            outcomes[key] = outcomes.get(key, 0) + 1
        friend = ask(ports[1], "join_game.php", join_text(codes[0]), "127.0.0.93")
        verdict("9 cluster-wide limits on two processes", made <= 21 and outcomes.get("200/2", 0) <= 6 and
                tag(friend, "player_id") == "1",
                f"new games from one address {made}/40 (limit 20/min); guesses {outcomes}; friend seat "
                f"{tag(friend, 'player_id')!r}")
    # Uploads a minute from one address, and a rematch's seats, across the two processes.
    with two_servers_on_postgres(["--player-timeout", "2"]) as (a, b):
        small = open(os.path.join(ARGS.jpegs, "small.jpg"), "rb").read()
        ups = [upload([a.port, b.port][i % 2], small, "127.0.0.94", f"UPD{i:05d}")[0] for i in range(16)]
        code, gid, *_ = start_game(a.port)
        time.sleep(2.5)
        ask(b.port, "game_check_in.php", el("game_id", gid) + el("myid", 0) + el("turn_id", 1) + el("parity", ""), "127.0.0.21")
        third = ask(b.port, "join_game.php", join_text(code, "Third", "THIRDDV1"), "127.0.0.23")
        guest = ask(a.port, "join_game.php", join_text(code, "Guest", "GUESTDV1"), "127.0.0.22")
        third2 = ask(b.port, "join_game.php", join_text(code, "Third", "THIRDDV1"), "127.0.0.23")
        verdict("9 uploads a minute and rematch seats on two processes",
                ups.count(200) <= 10 and tag(third, "error") == "9" and tag(guest, "player_id") == "1" and
                tag(third2, "error") == "9",
                f"uploads from one address {ups.count(200)}/16 taken (limit 10/min); third device "
                f"{tag(third, 'error')!r}, guest seat {tag(guest, 'player_id')!r}, third again {tag(third2, 'error')!r}")
    # The live-game cap across processes.
    with two_servers_on_postgres(["--max-games", "10"]) as (a, b):
        made = sum(tag(ask([a.port, b.port][i % 2], "new_game.php", new_game_text(f"M{i}", f"CAPD{i:04d}"),
                           f"127.0.5.{i + 1}"), "game_code") != "" for i in range(30))
        verdict("9 live-game cap on two processes", made <= 10, f"{made} games made under --max-games 10")


ATTACKS = {"descriptors": descriptors, "near_cap": near_cap, "heads": heads, "slow_heads": slow_heads, "request_path": request_path, "bodies": bodies,
           "pictures": pictures, "guessing": guessing, "rematch": rematch, "moves": moves, "moves_cluster": moves_cluster, "names": names,
           "cluster": cluster}


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", default="build/valcor-server")
    parser.add_argument("--pg", default=os.environ.get("VALCOR_TEST_PG_URL", ""))
    parser.add_argument("--jpegs", default=os.path.dirname(os.path.abspath(__file__)))
    parser.add_argument("--only", default="")
    ARGS = parser.parse_args()
    ARGS.server = os.path.abspath(ARGS.server)
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    chosen = ARGS.only.split(",") if ARGS.only else list(ATTACKS)
    for name in chosen:
        log(f"== {name}")
        try:
            ATTACKS[name]()
        except Exception as error:  # an attack that breaks the script is a failure too
            verdict(name, False, f"script error {error!r}")
    failed = [r for r in RESULTS if not r[1]]
    log(f"== {len(RESULTS) - len(failed)} passed, {len(failed)} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
