#!/usr/bin/python3
"""Prints what a ./run demo run did, from what its peers saw: the pages
(screenshots), the download (the download server's log and the telemetry),
the setup program (its recorded command line and result), the installed
files and uninstall key (the prefix's registry file, read after the
wineserver ended) and every telemetry event received, in order.

    outcome.py --out DIR --prefix WINEPREFIX --facts demo_setup.json
               --nginx NGINX_DIR --exit-code N
"""
import argparse
import glob
import json
import os
import re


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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--facts", required=True)
    parser.add_argument("--nginx", required=True)
    parser.add_argument("--exit-code", required=True)
    args = parser.parse_args()
    with open(args.facts, encoding="utf-8") as f:
        facts = json.load(f)

    print("== outcome")
    print("installer exit code: %s" % args.exit_code)
    shots = sorted(glob.glob(os.path.join(args.out, "page-*.png")))
    print("pages seen: %d screenshot(s)%s" % (len(shots), "".join("\n  " + s for s in shots)))

    events = read_jsonl(os.path.join(args.out, "telemetry.jsonl"))
    named = [e for e in events if e.get("record") == "event"]

    access = os.path.join(args.nginx, "access.log")
    requests = open(access, encoding="utf-8", errors="replace").read().splitlines() if os.path.exists(access) else []
    sent = 0
    for line in requests:
        last = line.rsplit(" ", 1)[-1]
        sent += int(last) if last.isdigit() else 0
    print("download server: %d request(s), %d body bytes sent" % (len(requests), sent))
    for line in requests:
        print("  " + line)
    for e in named:
        if e["event"] == "vSoftDownloadResult":
            print("download result: %s, %s s" % (e["properties"].get("soft_download_status"),
                                                 e["properties"].get("download_time")))

    recorded = glob.glob(os.path.join(args.prefix, "drive_c", "users", "*", "AppData", "Roaming", "BrisolPkg",
                                      "TELMAR", "*.command-line.txt"))
    for path in recorded:
        with open(path, encoding="utf-8") as f:
            for line in f.read().splitlines():
                print("setup program started (this run or an earlier one) as: %s" % line)
    if not recorded:
        print("setup program: not started")
    failures = [e["properties"].get("error_status") for e in named if e["event"] == "vSoftInstallError"]
    finished = [e for e in named if e["event"] == "vSoftInstallResult"]
    if failures:
        print("setup program failed: error_status %s" % ", ".join(str(f) for f in failures))
    if finished:
        print("setup program ended with exit code 0 (finished page reached)")

    key = uninstall_key(args.prefix, facts["setup_id"])
    if key is None:
        print("uninstall key: absent (the product is not installed)")
    else:
        print("uninstall key %s_is1:" % facts["setup_id"])
        for name in ("DisplayName", "DisplayVersion", "DisplayIcon", "InstallLocation", "UninstallString"):
            print("  %s = %s" % (name, key.get(name, "(missing)")))
        folder = prefix_path(args.prefix, key.get("InstallLocation", ""))
        if folder and os.path.isdir(folder):
            print("installed files in %s:" % key["InstallLocation"])
            for name in sorted(os.listdir(folder)):
                print("  %s (%d bytes)" % (name, os.path.getsize(os.path.join(folder, name))))

    print("telemetry received: %d record(s), %d event(s), in order:" % (len(events), len(named)))
    for e in events:
        if e.get("record") == "event":
            print("  %s %s" % (e["event"], json.dumps(e.get("properties", {}), ensure_ascii=False)))
        else:
            print("  (%s record)" % e.get("record"))


if __name__ == "__main__":
    main()
