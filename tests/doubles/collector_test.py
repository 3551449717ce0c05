#!/usr/bin/python3
"""The telemetry collector fixture against the real delivery of the SDK
library: Zel.exe (under Wine) sends an outbox to it, and the collector logs
every record in order with its properties.

    collector_test.py BIN_DIR
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "peers")

BIN = sys.argv[1]
del sys.argv[1:2]


def record(kind, seq, **extra):
    line = {"v": 1, "record": kind, "kind": 6 if kind == "event" else 4, "time_ms": 1766073600000 + seq,
            "pid": 77, "app_id": "84296733", "app": "win_installer", "mid": "0" * 32}
    line.update(extra)
    return line


OUTBOX = [
    record("start", 1, fields=[{"tag": 50, "int": 1}]),
    record("event", 2, event="vSoftInstall", event_id=1, properties=[
        {"key": "is_first_install", "bool": True}, {"key": "soft_package_name", "string": "BrisolPkg"},
        {"key": "download_time", "int": 3}, {"key": "parent_app_name", "string_base64": "QzpcxOMuZXhl"}]),
    record("event", 3, event="vSoftDownloadResult", event_id=2, properties=[
        {"key": "soft_download_status", "string": "下载失败"}, {"key": "download_time", "int": -1}]),
    record("event", 4, event="vSoftInstallError", event_id=3, properties=[
        {"key": "error_status", "string": "start:2"}]),
    record("event", 5, event="vSoftQuit", event_id=4, properties=[{"key": "event_name", "string": "软件退出"}]),
]


class Collector:
    def __init__(self, status=200):
        self.dir = tempfile.mkdtemp(prefix="collector-")
        config = os.path.join(self.dir, "config.json")
        with open(config, "w") as f:
            json.dump({"dir": self.dir, "address": "127.0.0.1", "port": 0, "status": status,
                       "lifetime": 60}, f)
        self.process = subprocess.Popen(["/usr/bin/python3", os.path.join(FIXTURES, "collector.py"), config],
                                        stdin=subprocess.DEVNULL)
        ready = os.path.join(self.dir, "ready")
        for _ in range(200):
            if os.path.exists(ready):
                break
            time.sleep(0.05)
        with open(ready) as f:
            self.port = int(f.read())

    def entries(self):
        with open(os.path.join(self.dir, "events.jsonl"), encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.strip()]

    def close(self):
        open(os.path.join(self.dir, "stop"), "w").close()
        self.process.wait(timeout=10)
        shutil.rmtree(self.dir, ignore_errors=True)


class CollectorDelivery(unittest.TestCase):
    def setUp(self):
        # A library folder of its own: Zel.exe delivers the outbox beside it,
        # through the Zel.dll beside it, as the archive unpacks them.
        self.folder = tempfile.mkdtemp(prefix="zel-outbox-")
        for name in ("Zel.exe", "Zel.dll"):
            shutil.copy(os.path.join(BIN, "zel", name), self.folder)
        with open(self.outbox(), "w", encoding="utf-8") as f:
            for line in OUTBOX:
                f.write(json.dumps(line, ensure_ascii=False) + "\n")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def outbox(self):
        return os.path.join(self.folder, "zel_outbox.jsonl")

    def send(self, port):
        return subprocess.run(["wine", os.path.join(self.folder, "Zel.exe"), "send", "127.0.0.1", str(port),
                               "/sa?project=production"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              timeout=60).returncode

    def test_every_record_arrives_in_order_with_its_properties(self):
        collector = Collector()
        try:
            self.assertEqual(self.send(collector.port), 0)
            entries = collector.entries()
        finally:
            collector.close()
        self.assertEqual([e["seq"] for e in entries], [1, 2, 3, 4, 5])
        self.assertEqual([e["record"] for e in entries], ["start", "event", "event", "event", "event"])
        self.assertEqual([e["event"] for e in entries],
                         [None, "vSoftInstall", "vSoftDownloadResult", "vSoftInstallError", "vSoftQuit"])
        self.assertNotIn("properties", entries[0])
        self.assertEqual(list(entries[1]["properties"].items()),
                         [("is_first_install", True), ("soft_package_name", "BrisolPkg"), ("download_time", 3),
                          ("parent_app_name", {"base64": "QzpcxOMuZXhl"})])
        self.assertEqual(entries[2]["properties"], {"soft_download_status": "下载失败", "download_time": -1})
        self.assertEqual(entries[3]["properties"], {"error_status": "start:2"})
        self.assertEqual([e["line"] for e in entries], OUTBOX)
        with open(self.outbox(), encoding="utf-8") as f:
            self.assertEqual(f.read().strip(), "", "delivered lines leave the outbox")

    def test_a_failing_collector_logs_nothing_and_the_lines_stay(self):
        collector = Collector(status=500)
        try:
            self.send(collector.port)
            entries = collector.entries()
        finally:
            collector.close()
        self.assertEqual(entries, [])
        with open(self.outbox(), encoding="utf-8") as f:
            self.assertEqual([json.loads(line) for line in f if line.strip()], OUTBOX)


if __name__ == "__main__":
    unittest.main()
