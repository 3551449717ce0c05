#!/usr/bin/python3
"""Prints what a ./run demo run did, from what its peers saw: the pages
(the installer's page events, the walk's notes and screenshots), the
download (the download server's log and the telemetry), the setup program
(the command line it recorded and how it ended, from the runner's events),
the installed files and uninstall key (the prefix's registry file, read
after the wineserver ended) and every telemetry event received, in order.
Ends with the verdict: exit 0 only when the run did what was expected (the
product installed by install now; or, installed already, the reinstall
page shown and closed), else 1 with what failed.

    outcome.py --out DIR --prefix WINEPREFIX --facts demo_setup.json
               --nginx NGINX_DIR --exit-code N --expect install|reinstall [--stopped]
"""
import argparse
import glob
import json
import os
import re
import sys


def read_jsonl(path):
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        return [json.loads(line) for line in f if line.strip()]


def unescape_reg(text):
    """A string value as Wine writes it into system.reg."""
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            n = text[i + 1]
            if n == "x":
                m = re.match(r"[0-9a-fA-F]{1,4}", text[i + 2:])
                out.append(chr(int(m.group(0), 16)))
                i += 2 + len(m.group(0))
                continue
            out.append({"n": "\n", "r": "\r", "t": "\t", "0": "\0"}.get(n, n))
            i += 2
            continue
        out.append(c)
        i += 1
    return "".join(out)


def uninstall_key(prefix, setup_id):
    """The values of the product's uninstall key (32-bit view), or None."""
    path = os.path.join(prefix, "system.reg")
    if not os.path.exists(path):
        return None
    wanted = "\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\%s_is1]" % setup_id
    values, inside = None, False
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            if line.startswith("["):
                inside = wanted in line and (line.startswith("[Software\\\\Wow6432Node") or
                                             line.startswith("[Software\\\\Microsoft"))
                if inside:
                    values = {}
                continue
            if inside:
                m = re.match(r'^"((?:[^"\\]|\\.)*)"="((?:[^"\\]|\\.)*)"$', line.rstrip("\n"))
                if m:
                    values[unescape_reg(m.group(1))] = unescape_reg(m.group(2))
    return values


def prefix_path(prefix, windows_path):
    """A C:\\ path of the prefix as a host path."""
    if not re.match(r"^[cC]:\\", windows_path):
        return None
    return os.path.join(prefix, "drive_c", *[p for p in windows_path[3:].split("\\") if p])


# The page each event tells of: the pages report their creation with
# "vInstallPage", the install starts on the progress page and
# "vSoftInstallResult" is sent when the finished page is reached.
PAGE_NAMES = {"立即安装": "begin", "自定义安装": "custom", "覆盖安装": "reinstall"}


def pages_of(events):
    pages = []
    for e in events:
        name = e["event"]
        if name == "vInstallPage":
            pages.append(PAGE_NAMES.get(e["properties"].get("windows_name"), "?"))
        elif name == "pConfirmInstall":
            pages.append("progress")
        elif name == "vSoftInstallError" or (name == "vSoftDownloadResult" and
                                             e["properties"].get("soft_download_status") == "下载失败"):
            pages.append("error dialog")
        elif name == "vSoftInstallResult":
            pages.append("finished")
    return pages


def first(events, name):
    return next((e for e in events if e["event"] == name), None)


def print_download(args, events):
    access = os.path.join(args.nginx, "access.log")
    requests = open(access, encoding="utf-8", errors="replace").read().splitlines() if os.path.exists(access) else []
    sent = 0
    for line in requests:
        last = line.rsplit(" ", 1)[-1]
        sent += int(last) if last.isdigit() else 0
    print("download server: %d request(s), %d body bytes sent" % (len(requests), sent))
    for line in requests:
        print("  " + line)
    start, result = first(events, "vSoftDownloadStart"), first(events, "vSoftDownloadResult")
    if result is None:
        print("download: no result")
        return None
    measured = ""
    if start is not None:
        measured = ", %.1f s from its start to its result" % (
            (result["line"]["time_ms"] - start["line"]["time_ms"]) / 1000.0)
    status = result["properties"].get("soft_download_status")
    # download_time is the file's last write minus its creation time; Wine
    # reports the creation time as min(mtime, ctime), so it reads 0 there.
    print("download: %s, download_time %s s (file times)%s" % (
        status, result["properties"].get("download_time"), measured))
    return status


def print_setup(args, events):
    """How the setup program ended, from the runner's events: it sends
    "vSoftInstallError" with the exit code (or the failed start) and the
    finished page's "vSoftInstallResult" only after exit code 0."""
    if first(events, "vSoftInstallStart") is None:
        print("setup program: not started in this run")
        return
    records = glob.glob(os.path.join(args.prefix, "drive_c", "users", "*", "AppData", "Roaming", "BrisolPkg",
                                     "TELMAR", "*.command-line.txt"))
    if records:
        newest = max(records, key=os.path.getmtime)
        with open(newest, encoding="utf-8") as f:
            lines = f.read().splitlines()
        print("setup program started as: %s" % (lines[-1] if lines else "(nothing recorded)"))
    for e in events:
        if e["event"] == "vSoftInstallError":
            print("setup program failed: error_status %s" % e["properties"].get("error_status"))
    if first(events, "vSoftInstallResult") is not None:
        print("setup program exit code: 0")


def print_installed(args, facts):
    """The uninstall key and the files in its folder; the key's values or None."""
    key = uninstall_key(args.prefix, facts["setup_id"])
    if key is None:
        print("uninstall key: absent (the product is not installed)")
        return None
    print("uninstall key %s_is1 (32-bit view):" % facts["setup_id"])
    for name in ("DisplayName", "DisplayVersion", "DisplayIcon", "InstallLocation", "UninstallString"):
        print("  %s = %s" % (name, key.get(name, "(missing)")))
    folder = prefix_path(args.prefix, key.get("InstallLocation", ""))
    if folder and os.path.isdir(folder):
        print("installed files in %s:" % key["InstallLocation"])
        for name in sorted(os.listdir(folder)):
            print("  %s (%d bytes)" % (name, os.path.getsize(os.path.join(folder, name))))
    return key


def failures_of(args, events, pages, key):
    """What the run failed to do, against what was expected of it."""
    failed = []
    if args.stopped:
        failed.append("the installer did not end by itself")
    elif args.exit_code != "0":
        failed.append("the installer ended with exit code %s" % args.exit_code)
    program = prefix_path(args.prefix, key.get("DisplayIcon", "")) if key else None
    if key is None:
        failed.append("the product is not installed (no uninstall key)")
    elif not (program and os.path.isfile(program)):
        failed.append("the installed program %s is missing" % key.get("DisplayIcon"))
    if args.expect == "reinstall":
        if "reinstall" not in pages:
            failed.append("the reinstall page did not show")
        return failed
    for page in ("begin", "progress", "finished"):
        if page not in pages:
            failed.append("the %s page was not reached" % page)
    for e in events:
        if e["event"] == "vSoftInstallError":
            failed.append("the setup program failed (error_status %s)" % e["properties"].get("error_status"))
        elif e["event"] == "vSoftDownloadResult" and e["properties"].get("soft_download_status") == "下载失败":
            failed.append("the download failed")
    result = first(events, "vSoftInstallResult")
    if result is not None and result["properties"].get("install_status") != "安装成功":
        failed.append("install_status %s" % result["properties"].get("install_status"))
    return failed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--facts", required=True)
    parser.add_argument("--nginx", required=True)
    parser.add_argument("--exit-code", required=True)
    parser.add_argument("--expect", choices=("install", "reinstall"), required=True)
    parser.add_argument("--stopped", action="store_true", help="the demo stopped the installer")
    args = parser.parse_args()
    with open(args.facts, encoding="utf-8") as f:
        facts = json.load(f)
    records = read_jsonl(os.path.join(args.out, "telemetry.jsonl"))
    events = [e for e in records if e.get("record") == "event"]
    pages = pages_of(events)

    print("== outcome (expected: %s)" % args.expect)
    print("installer exit code: %s%s" % (args.exit_code, " (stopped by the demo)" if args.stopped else ""))
    print("pages seen (the installer's events): %s" % (" -> ".join(pages) or "none"))
    walk = os.path.join(args.out, "walk.txt")
    if os.path.exists(walk) and os.path.getsize(walk):
        print("walk:")
        for line in open(walk, encoding="utf-8").read().splitlines():
            print("  " + line)
    shots = sorted(glob.glob(os.path.join(args.out, "page-*.png")))
    print("screenshots: %d%s" % (len(shots), "".join("\n  " + s for s in shots)))
    print_download(args, events)
    print_setup(args, events)
    key = print_installed(args, facts)

    print("telemetry received: %d record(s), %d event(s), in order:" % (len(records), len(events)))
    for e in records:
        if e.get("record") == "event":
            print("  %s %s" % (e["event"], json.dumps(e.get("properties", {}), ensure_ascii=False)))
        else:
            print("  (%s record)" % e.get("record"))
    package_log = os.path.join(args.out, "package", "requests.jsonl")
    print("package server: %d request(s)" % len(read_jsonl(package_log)))

    failed = failures_of(args, events, pages, key)
    if failed:
        print("demo: FAILED")
        for reason in failed:
            print("  - " + reason)
        return 1
    print("demo: %s" % ("install now installed the product" if args.expect == "install" else
                        "the reinstall page showed for the installed product"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
