#!/usr/bin/python3
"""./run bench: download and start-up figures, printed as one table.

Runs inside the test namespace (tests/harness/namespace.sh: loopback only,
a private Xvfb and wineserver). nginx (tests/doubles/peers/nginx_fixture.py)
serves the same generated files to every client, in one run:
fetch_setup.exe under Wine (the real package worker and downloader, with
the reference package server on 127.0.0.80:80 pointing at nginx), curl,
aria2c with two connections, and recv_loop.exe under Wine, two bare
connections of 1 KiB receives: the ceiling of any engine with that receive
size on this machine. The uncapped 38 MB file is also fetched over https
(nginx with the build's test certificate for tls.brisol.example on
127.0.0.1:8443; curl and aria2c are given the test root, fetch_setup.exe
has it trusted in the bench prefix). Then the start-up: the real installer against
bare_window.exe, each from its start to its first painted window, both
timed by the same debugger launcher (first_paint.exe). Each figure is the
median of several runs.

    bench.py <cross build folder> <work folder> [runs] [startup]

With "startup" only the start-up rows are measured and printed. Either way
the table ends with the sizes of the installer and of the archives it embeds.
"""

import hashlib
import json
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "..", "tests", "doubles", "peers")
MIB = 1 << 20
DOWNLOAD_ADDRESS = "127.0.0.90"
PACKAGE_ADDRESS = "127.0.0.80"  # package.brisol.example in the namespace's hosts file
# One nginx per rate: port -> limit_rate (MiB/s per connection), None: uncapped.
SERVERS = {8001: 1, 8005: 5, 8000: None}
# The https server: uncapped, by the name its test certificate carries.
TLS_PORT = 8443
TLS_HOST = "tls.brisol.example"  # 127.0.0.1 in the namespace's hosts file
HTTPS_GOAL = 0.9  # the engine's https speed against its plain-http speed, at least
RUN_TIMEOUT = 600
TELEMETRY_ADDRESS = "127.0.0.83"  # telemetry.brisol.example in the namespace's hosts file
# Start-up: timed runs of each program (at least; more when the bench runs more), after untimed ones.
STARTUP_RUNS = 7
STARTUP_WARMUPS = 1
STARTUP_GOAL = 1.3  # the installer's first paint against the bare window's
# Where the installer may make its work folder (ChooseInstallRoot): the prefix's drives.
INSTALL_ROOT_DRIVES = ("c:", "d:", "e:", "f:")


class Peer:
    """A fixture of tests/doubles/peers started through its folder protocol."""

    def __init__(self, folder, script, config):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        self.folder = folder
        config = dict(config, dir=folder)
        with open(os.path.join(folder, "config.json"), "w") as f:
            json.dump(config, f)
        subprocess.Popen(["/usr/bin/python3", "-B", os.path.join(FIXTURES, script),
                          os.path.join(folder, "config.json")],
                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 15
        while not self.has("ready"):
            if self.has("error") or time.monotonic() > deadline:
                error = open(os.path.join(folder, "error")).read() if self.has("error") else "time-out"
                raise RuntimeError("%s did not start: %s" % (script, error))
            time.sleep(0.05)

    def has(self, name):
        return os.path.exists(os.path.join(self.folder, name))

    def stop(self):
        open(os.path.join(self.folder, "stop"), "w").close()
        time.sleep(0.2)


def md5_of(path):
    digest = hashlib.md5()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(MIB), b""):
            digest.update(block)
    return digest.hexdigest()


def make_file(folder, mib):
    """setup-<mib>.exe of random bytes, kept between runs; returns (name, size, md5)."""
    name = "setup-%d.exe" % mib
    path = os.path.join(folder, name)
    size = mib * MIB
    if not os.path.exists(path) or os.path.getsize(path) != size:
        with open(path + ".part", "wb") as f:
            for _ in range(mib):
                f.write(os.urandom(MIB))
        os.replace(path + ".part", path)
    return name, size, md5_of(path)


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def timed(command, **kwargs):
    start = time.monotonic()
    result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, timeout=RUN_TIMEOUT,
                            **kwargs)
    return time.monotonic() - start, result


def json_line(output):
    for line in reversed(output.decode("utf-8", "replace").splitlines()):
        line = line.strip()
        if line.startswith("{"):
            return json.loads(line)
    return None


class Bench:
    def __init__(self, cross, work, runs, startup_only=False):
        self.startup_only = startup_only
        self.pki = os.path.join(cross, "tls")
        self.bin = os.path.join(cross, "bin")
        self.work = os.path.abspath(work)
        self.runs = runs
        self.files = os.path.join(self.work, "files")
        self.out = os.path.join(self.work, "out")
        os.makedirs(self.files, exist_ok=True)
        os.makedirs(self.out, exist_ok=True)
        user = subprocess.run(["id", "-un"], capture_output=True, text=True).stdout.strip()
        self.cache = os.path.join(os.environ["WINEPREFIX"], "drive_c", "users", user, "AppData", "Roaming",
                                  "BrisolPkg", "TELMAR")
        self.fetch_setup = os.path.join(self.bin, "fetch_setup.exe")

    def url(self, port, name):
        if port == TLS_PORT:
            return "https://%s:%d/%s" % (TLS_HOST, port, name)
        return "http://%s:%d/%s" % (DOWNLOAD_ADDRESS, port, name)

    def trust(self, url, option):
        """The client option that gives it the test root, for an https URL."""
        return [option, os.path.join(self.pki, "root.pem")] if url.startswith("https:") else []

    # --- one run of each client; each returns seconds or raises ---

    def curl(self, url, size):
        target = os.path.join(self.out, "curl.bin")
        seconds, result = timed(["curl", "-s", "-f", "-o", target] + self.trust(url, "--cacert") + [url])
        if result.returncode != 0 or os.path.getsize(target) != size:
            raise RuntimeError("curl failed: %d" % result.returncode)
        return seconds

    def aria2c(self, url, size):
        target = os.path.join(self.out, "aria2c.bin")
        if os.path.exists(target):
            os.remove(target)
        # Two connections even for a small file (the default least split is 20 MiB).
        # Its own resolver (c-ares) does not read the namespace's hosts file.
        seconds, result = timed(["aria2c", "-x2", "-s2", "-k1M", "-q", "--file-allocation=none", "--async-dns=false",
                                 "--allow-overwrite=true", "--auto-file-renaming=false",
                                 "-d", self.out, "-o", "aria2c.bin"] + self.trust(url, "--ca-certificate") + [url])
        if result.returncode != 0 or os.path.getsize(target) != size:
            raise RuntimeError("aria2c failed: %d" % result.returncode)
        return seconds

    def recv_loops(self, port, name, size):
        _, result = timed(["wine", os.path.join(self.bin, "recv_loop.exe"), DOWNLOAD_ADDRESS, str(port),
                           "/" + name, str(size), "2"])
        answer = json_line(result.stdout)
        if not answer or not answer.get("ok"):
            raise RuntimeError("recv_loop failed: %r" % answer)
        return answer["seconds"]

    def fetch(self, md5):
        """One fetch_setup.exe run from a clean cache: (seconds, peak working set)."""
        shutil.rmtree(self.cache, ignore_errors=True)
        _, result = timed(["wine", self.fetch_setup])
        answer = json_line(result.stdout)
        if not answer or answer.get("state") != 4 or answer.get("md5", "").lower() != md5:
            raise RuntimeError("fetch_setup failed: %r" % answer)
        return answer["seconds"], answer["peak_working_set"]

    # --- resumption: stopped at half, started again ---

    def nginx_bytes(self, port):
        """Body bytes nginx on port has sent so far (its access log's last field)."""
        log = os.path.join(self.work, "nginx-%d" % port, "access.log")
        if not os.path.exists(log):
            return 0
        with open(log, encoding="latin-1") as f:
            return sum(int(line.split()[-1]) for line in f if line.split() and line.split()[-1].isdigit())

    def fetch_resumed(self, port, file):
        """fetch_setup.exe stopped at half (--stop-after-bytes), then run again: bytes nginx sent / size."""
        name, size, md5 = file
        shutil.rmtree(self.cache, ignore_errors=True)
        before = self.nginx_bytes(port)
        _, result = timed(["wine", self.fetch_setup, "--stop-after-bytes", str(size // 2)])
        answer = json_line(result.stdout)
        if not answer or not answer.get("stopped"):
            raise RuntimeError("fetch_setup did not stop: %r" % answer)
        _, result = timed(["wine", self.fetch_setup])
        answer = json_line(result.stdout)
        if not answer or answer.get("state") != 4 or answer.get("md5", "").lower() != md5:
            raise RuntimeError("fetch_setup did not resume: %r" % answer)
        time.sleep(0.5)  # nginx logs a request when its connection has ended
        return (self.nginx_bytes(port) - before) / size

    def aria2c_resumed(self, port, file):
        """aria2c -x2 -s2 interrupted (SIGINT, so it keeps its control file) at about half the time a
        whole download takes, then aria2c -c: bytes nginx sent / size."""
        name, size, md5 = file
        url = self.url(port, name)
        target = os.path.join(self.out, "aria2c.bin")
        whole = self.aria2c(url, size)
        for leftover in (target, target + ".aria2"):
            if os.path.exists(leftover):
                os.remove(leftover)
        command = ["aria2c", "-x2", "-s2", "-k1M", "-q", "--file-allocation=none", "--auto-file-renaming=false",
                   "-d", self.out, "-o", "aria2c.bin", url]
        time.sleep(0.5)
        before = self.nginx_bytes(port)
        first = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        time.sleep(whole / 2)
        first.send_signal(2)
        first.wait(timeout=RUN_TIMEOUT)
        _, result = timed(command[:1] + ["-c"] + command[1:])
        if result.returncode != 0 or md5_of(target) != md5:
            raise RuntimeError("aria2c -c failed: %d" % result.returncode)
        time.sleep(0.5)
        return (self.nginx_bytes(port) - before) / size

    def resume_figures(self, port, file):
        """{"fetch": ratio or text, "aria2c": ratio or text, "size": bytes}."""
        name, size, md5 = file
        figures = {"size": size, "rate": SERVERS[port]}
        try:
            figures["aria2c"] = self.median(lambda: self.aria2c_resumed(port, file))
        except (RuntimeError, subprocess.TimeoutExpired) as failure:
            print("bench: %s" % failure, file=sys.stderr)
            figures["aria2c"] = "failed"
        if not os.path.exists(self.fetch_setup):
            figures["fetch"] = "not built"
            return figures
        server = self.package_server(port, name, size, md5)
        try:
            figures["fetch"] = self.median(lambda: self.fetch_resumed(port, file))
        except (RuntimeError, subprocess.TimeoutExpired) as failure:
            print("bench: %s" % failure, file=sys.stderr)
            figures["fetch"] = "failed"
        finally:
            server.stop()
        return figures

    def package_server(self, port, name, size, md5):
        description = {"info": {"package_name": "bench", "version": "9.9.9.9", "size": size,
                                "origin_size": size, "md5": md5},
                       "urls": [{"id": 1, "url": self.url(port, name), "rank": 5}]}
        # The key pair is the build tree's (BRISOL_BUILD may move it out of the repository).
        key = os.path.join(os.path.dirname(self.bin), "keys", "private.b64")
        return Peer(os.path.join(self.work, "package"), "package_server.py",
                    {"address": PACKAGE_ADDRESS, "port": 80, "package": description, "lifetime": 3600,
                     "private_key_file": key})

    # --- figures ---

    def median(self, measure):
        return statistics.median(measure() for _ in range(self.runs))

    def download_row(self, port, file, with_fetch=True):
        name, size, md5 = file
        url = self.url(port, name)
        row = {"size": size, "rate": SERVERS.get(port)}
        row["curl"] = self.median(lambda: self.curl(url, size))
        row["aria2c"] = self.median(lambda: self.aria2c(url, size))
        # The bare loops speak plain HTTP only.
        row["loops"] = "-" if port == TLS_PORT else self.median(lambda: self.recv_loops(port, name, size))
        if with_fetch:
            row["fetch"], row["peak"] = self.fetch_figures(port, file, self.runs)
        return row

    def fetch_figures(self, port, file, runs):
        if not os.path.exists(self.fetch_setup):
            return "not built", "not built"
        name, size, md5 = file
        server = self.package_server(port, name, size, md5)
        try:
            results = [self.fetch(md5) for _ in range(runs)]
        except (RuntimeError, subprocess.TimeoutExpired) as failure:
            # The other figures of the table still count.
            print("bench: %s" % failure, file=sys.stderr)
            return "failed", "failed"
        finally:
            server.stop()
        return statistics.median(r[0] for r in results), max(r[1] for r in results)

    def first_paint(self, program):
        """Milliseconds from the start of program to its first paint, timed by first_paint.exe, and the
        times of the marks an instrumented build sends before it ([[name, ms], ...])."""
        _, result = timed(["wine", os.path.join(self.bin, "first_paint.exe"), windows_path(program)])
        answer = json_line(result.stdout)
        if not answer or "first_paint_ms" not in answer:
            raise RuntimeError("%s: %r" % (os.path.basename(program), answer))
        return answer["first_paint_ms"], answer.get("marks", [])

    def start_figures(self):
        """Start-up of bare_window.exe and of the installer, runs interleaved, the first of each untimed
        (it also starts Wine's services): {"bare": [ms...], "installer": [ms...]}, or "failed"."""
        with open(os.path.join(os.path.dirname(self.bin), "installer-name.txt")) as f:
            self.installer_name = f.read().strip()
        programs = {"bare": os.path.join(self.bin, "bare_window.exe"),
                    "installer": os.path.join(self.bin, self.installer_name)}
        # The installer starts as a user's does: its package and telemetry servers answer.
        setup = os.path.join(self.bin, "demo_setup.exe")
        size = os.path.getsize(setup)
        server = self.package_server(8000, "demo_setup.exe", size, md5_of(setup))
        collector = Peer(os.path.join(self.work, "telemetry"), "collector.py",
                         {"address": TELEMETRY_ADDRESS, "port": 80, "lifetime": 3600})
        # No setup program remembered from a download row: the installer would hash it while it starts.
        shutil.rmtree(self.cache, ignore_errors=True)
        times = {name: [] for name in programs}
        times["marks"] = []
        try:
            for run in range(STARTUP_WARMUPS + max(self.runs, STARTUP_RUNS)):
                for name, program in programs.items():
                    paint, marks = self.first_paint(program)
                    if run >= STARTUP_WARMUPS:
                        times[name].append(paint)
                        if name == "installer" and marks:
                            times["marks"].append(marks)
                    if name == "installer":
                        self.remove_work_folders()
        except (RuntimeError, subprocess.TimeoutExpired) as failure:
            print("bench: start-up: %s" % failure, file=sys.stderr)
            return "failed"
        finally:
            collector.stop()
            server.stop()
        return times

    def remove_work_folders(self):
        """The installer ends by a kill here, so its work folder stays behind; the next start must not
        find more of them than the first."""
        for drive in INSTALL_ROOT_DRIVES:
            root = os.path.join(os.environ["WINEPREFIX"], "dosdevices", drive)
            for name in os.listdir(root) if os.path.isdir(root) else []:
                if name.startswith("BrisolPkg_"):
                    shutil.rmtree(os.path.join(root, name), ignore_errors=True)

    def run(self):
        # First, while the session's display and desktop are fresh.
        starts = self.start_figures()
        sizes = size_rows(os.path.dirname(self.bin), self.installer_name)
        if self.startup_only:
            text = start_table_text(starts, self.installer_name) + size_text(sizes)
            print("\n" + text, end="")
            return
        files = {mib: make_file(self.files, mib) for mib in (8, 38, 190)}
        servers = [Peer(os.path.join(self.work, "nginx-%d" % port), "nginx_fixture.py",
                        dict({"address": DOWNLOAD_ADDRESS, "port": port, "root": self.files, "lifetime": 3600},
                             **({"limit_rate": "%dm" % rate} if rate else {})))
                   for port, rate in SERVERS.items()]
        servers.append(Peer(os.path.join(self.work, "nginx-%d" % TLS_PORT), "nginx_fixture.py",
                            {"address": "127.0.0.1", "port": TLS_PORT, "root": self.files, "lifetime": 3600,
                             "tls": {"certificate": os.path.join(self.pki, "server.pem"),
                                     "key": os.path.join(self.pki, "server.key")}}))
        try:
            capped1 = self.download_row(8001, files[8])
            capped5 = self.download_row(8005, files[38])
            uncapped = self.download_row(8000, files[38])
            uncapped["https"] = self.download_row(TLS_PORT, files[38])
            peak190 = self.fetch_figures(8000, files[190], 1)[1]
            resumed = self.resume_figures(8005, files[38])
        finally:
            for server in servers:
                server.stop()
        text = table_text(self.runs, capped1, capped5, uncapped, peak190, starts, self.installer_name)
        text += size_text(sizes)
        text += resume_text(resumed)
        with open(os.path.join(self.work, "table.txt"), "w") as f:
            f.write(text)
        print("\n" + text, end="")


def seconds(value):
    return value if isinstance(value, str) else "%.2f s" % value


def ratio(numerator, denominator):
    if isinstance(numerator, str) or isinstance(denominator, str):
        return "-"
    return "%.2f" % (numerator / denominator)


def speed(size, value):
    return value if isinstance(value, str) else "%.2f s, %.1f MB/s" % (value, size / MIB / value)


def megabytes(value):
    return value if isinstance(value, str) else "%.1f MB" % (value / MIB)


HEADINGS = ("row", "fetch_setup.exe", "curl", "aria2c -x2 -s2", "2 x 1 KiB recv loop", "limit",
            "fetch_setup / limit", "aria2c / limit", "fetch_setup / aria2c", "fetch_setup speed / 2 loops")


def start_rows(starts, installer):
    """The start-up rows: each program's median, their ratio against the goal."""
    if isinstance(starts, str):
        return [("start to first paint", starts)]
    bare = statistics.median(starts["bare"])
    own = statistics.median(starts["installer"])
    verdict = "met" if own <= STARTUP_GOAL * bare else "not met"
    return [("start to first paint: bare_window.exe", "%.0f ms" % bare),
            ("start to first paint: %s" % installer, "%.0f ms" % own),
            ("first paint %s / bare_window.exe" % installer,
             "%.2f (goal <= %.1f: %s)" % (own / bare, STARTUP_GOAL, verdict))]


def table_rows(capped1, capped5, uncapped, peak190, starts, installer):
    rows = []
    for title, row in (("1 MB/s per connection, 8 MB", capped1), ("5 MB/s per connection, 38 MB", capped5)):
        # Two connections, each at the cap, each with half the file.
        limit = row["size"] / 2 / (row["rate"] * MIB)
        rows.append((title, seconds(row["fetch"]), seconds(row["curl"]), seconds(row["aria2c"]),
                     seconds(row["loops"]), seconds(limit), ratio(row["fetch"], limit),
                     ratio(row["aria2c"], limit), ratio(row["fetch"], row["aria2c"]),
                     ratio(row["loops"], row["fetch"])))
    size = uncapped["size"]
    rows.append(("uncapped, 38 MB", speed(size, uncapped["fetch"]), speed(size, uncapped["curl"]),
                 speed(size, uncapped["aria2c"]), speed(size, uncapped["loops"]), "-", "-", "-",
                 ratio(uncapped["fetch"], uncapped["aria2c"]), ratio(uncapped["loops"], uncapped["fetch"])))
    https = uncapped["https"]
    rows.append(("uncapped, 38 MB, https", speed(size, https["fetch"]), speed(size, https["curl"]),
                 speed(size, https["aria2c"]), "-", "-", "-", "-", ratio(https["fetch"], https["aria2c"]), "-"))
    blank = ("",) * (len(HEADINGS) - 2)
    # Speed over https against plain: the plain seconds over the https ones.
    verdict = "-"
    if not isinstance(https["fetch"], str) and not isinstance(uncapped["fetch"], str):
        share = uncapped["fetch"] / https["fetch"]
        verdict = "%.2f (goal >= %.1f: %s)" % (share, HTTPS_GOAL, "met" if share >= HTTPS_GOAL else "not met")
    rows.append(("fetch_setup speed, https / plain http", verdict) + blank)
    rows.append(("peak working set, 38 MB", megabytes(uncapped["peak"])) + blank)
    rows.append(("peak working set, 190 MB (one run)", megabytes(peak190)) + blank)
    rows.extend(row + blank for row in start_rows(starts, installer))
    return rows


def table_text(runs, capped1, capped5, uncapped, peak190, starts, installer):
    rows = table_rows(capped1, capped5, uncapped, peak190, starts, installer)
    widths = [max(len(r[i]) for r in rows + [HEADINGS]) for i in range(len(HEADINGS))]
    rule = "+-" + "-+-".join("-" * w for w in widths) + "-+"
    wine = subprocess.run(["wine", "--version"], capture_output=True, text=True).stdout.strip()
    lines = ["bench: medians of %d runs; MB = MiB; nginx on %s; %s" % (runs, DOWNLOAD_ADDRESS, wine), rule]
    for i, r in enumerate([HEADINGS] + rows):
        lines.append("| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |")
        if i == 0:
            lines.append(rule)
    lines.append(rule)
    lines.append("limit: size / 2 / rate. nginx's limit_rate lets one second's worth through at once on each\n"
                 "connection, so a paced download can end up to 1 s before it; aria2c shows what two connections\n"
                 "reach against this server. 2 x 1 KiB recv loop: two bare connections under Wine, the ceiling of\n"
                 "1 KiB receives here. fetch_setup.exe seconds are its own JSON figure (without Wine's start).")
    lines.extend(start_notes(starts, installer))
    return "\n".join(lines) + "\n"


def start_notes(starts, installer):
    """How the start-up rows are measured, and every run's figure."""
    if isinstance(starts, str):
        return []
    lines = ["start to first paint: tools/bench/first_paint.exe starts each program as its debugger and\n"
             "times CreateProcessW to the program's \"first paint\" debug string, then kills it; the two\n"
             "programs alternate, %d timed runs each after one untimed start; the installer's package\n"
             "server and telemetry collector answer. Runs in ms:" % len(starts["bare"])]
    for name, key in (("bare_window.exe", "bare"), (installer, "installer")):
        lines.append("  %s: %s" % (name, " ".join("%.0f" % ms for ms in starts[key])))
    lines.extend(mark_lines(starts.get("marks", []), statistics.median(starts["installer"])))
    return lines


def mark_lines(runs, paint):
    """Where the installer's start goes, from the marks of an instrumented build: each mark's median time
    since the process was created, in the order of those medians (marks of two threads may come in either
    order), and the step to it from the mark before; the last step ends at the median first paint. Only
    marks that every run sent count."""
    if not runs:
        return []
    times = {}
    for marks in runs:
        for name, ms in marks:
            times.setdefault(name, []).append(ms)
    medians = sorted((statistics.median(values), name) for name, values in times.items() if len(values) == len(runs))
    width = max(len(name) for name in list(times) + ["first paint"])
    lines = ["breakdown (medians of %d instrumented runs, ms since CreateProcessW, and the step to it):" % len(runs)]
    previous = 0.0
    for name, ms in [(name, ms) for ms, name in medians] + [("first paint", paint)]:
        lines.append("  %s  %6.0f  %+6.0f" % (name.ljust(width), ms, ms - previous))
        previous = ms
    return lines


def size_rows(cross, installer):
    """(what, bytes) of the installer and of each archive it embeds, as built."""
    generated = os.path.join(cross, "generated")
    files = [("installer %s" % installer, os.path.join(cross, "bin", installer)),
             ("embedded SDK archive Zel.zip", os.path.join(generated, "Zel.zip")),
             ("embedded skin archive Resource.zip", os.path.join(generated, "Resource.zip"))]
    return [(what, os.path.getsize(path) if os.path.exists(path) else None) for what, path in files]


def size_text(rows):
    width = max(len(what) for what, _ in rows)
    lines = ["sizes:"]
    for what, size in rows:
        figure = "not built" if size is None else "%d bytes (%.2f MB)" % (size, size / MIB)
        lines.append("  %s  %s" % (what.ljust(width), figure))
    return "\n".join(lines) + "\n"


def resume_text(figures):
    """The resumption row: a download stopped at half and started again, bytes sent / file size."""
    goal = 1.0 + 2.0 * MIB / figures["size"]
    def shown(value):
        return value if isinstance(value, str) else "%.3f" % value
    def verdict(value):
        return "-" if isinstance(value, str) else ("ok" if value <= goal else "above the goal")
    return ("stopped at half, started again (%d MB at %d MB/s per connection): bytes nginx sent / size\n"
            "  fetch_setup.exe --stop-after-bytes, then again: %s (goal <= %.3f: %s)\n"
            "  aria2c -x2 -s2 interrupted, then -c:           %s\n"
            % (figures["size"] // MIB, figures["rate"], shown(figures["fetch"]), goal, verdict(figures["fetch"]),
               shown(figures["aria2c"])))


def start_table_text(starts, installer):
    """The start-up rows alone (bench.py ... startup)."""
    rows = start_rows(starts, installer)
    width = max(len(title) for title, _ in rows)
    lines = ["%s  %s" % (title.ljust(width), value) for title, value in rows]
    return "\n".join(lines + start_notes(starts, installer)) + "\n"


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    Bench(sys.argv[1], sys.argv[2], runs, startup_only=sys.argv[4:5] == ["startup"]).run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
