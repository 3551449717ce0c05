#!/usr/bin/python3
"""The seal both ways between Zel.dll (under Wine, through seal_tool.exe)
and the Python fixture the package server uses, and the tamper cases.

    seal_exchange_test.py BIN_DIR APP_ID APP_KEY
"""
import base64
import os
import subprocess
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "fixtures"))
import telemetry_seal as seal  # noqa: E402

BIN, APP_ID, APP_KEY = sys.argv[1:4]
del sys.argv[1:4]


def tool(*args):
    """(exit code, bytes printed in hex) of seal_tool.exe."""
    run = subprocess.run(["wine", os.path.join(BIN, "seal_tool.exe"), os.path.join(BIN, "zel", "Zel.dll")] + list(args),
                         stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=60)
    out = run.stdout.decode().strip()
    return run.returncode, bytes.fromhex(out) if run.returncode == 0 else b""


class SealExchange(unittest.TestCase):
    def test_library_request_opens_in_python(self):
        body = '{\n   "app_id" : "84296733",\n   "version" : "3.1.3.177"\n}\n'.encode()
        code, request = tool("build", "/installer/package/index", body.hex())
        self.assertEqual(code, 0)
        line, plain = seal.open_request(APP_ID, APP_KEY, request)
        self.assertEqual(line, b"POST /v1.1/installer/package/index HTTP/1.0")
        self.assertEqual(plain, body)
        self.assertIsNone(seal.open_request(APP_ID, "0" * 32, request)[1], "another key")

    def test_python_answer_opens_in_the_library(self):
        for text in ['{"info":{"version":"3.1.4"},"urls":[]}', "澄明数据恢复专家", "x"]:
            sealed = seal.seal(APP_ID, APP_KEY, seal.RESPONSE, text.encode())
            code, plain = tool("open", sealed)
            self.assertEqual(code, 0, text)
            self.assertEqual(plain, text.encode())

    def test_tampered_or_foreign_answers_open_to_nothing(self):
        good = seal.seal(APP_ID, APP_KEY, seal.RESPONSE, b'{"info":{},"urls":[]}')
        raw = bytearray(base64.b64decode(good))
        cases = {}
        for name, index in (("version", 0), ("nonce", 5), ("ciphertext", 14), ("tag", len(raw) - 1)):
            flipped = bytearray(raw)
            flipped[index] ^= 0x01
            cases[name] = base64.b64encode(bytes(flipped)).decode()
        cases["truncated"] = base64.b64encode(bytes(raw[:-1])).decode()
        cases["other key"] = seal.seal(APP_ID, "f" * 32, seal.RESPONSE, b"{}")
        cases["other app"] = seal.seal("12345678", APP_KEY, seal.RESPONSE, b"{}")
        cases["a request, not an answer"] = seal.seal(APP_ID, APP_KEY, seal.REQUEST, b"{}")
        cases["not base64"] = "%%%%"
        # The same bytes in a text that is not canonical: the unused low bits
        # of the last character set, or a line break inside.
        short = seal.seal(APP_ID, APP_KEY, seal.RESPONSE, b'{"info":{},"urls":[]}')
        self.assertTrue(short.endswith("=") and not short.endswith("=="), short)
        alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
        last = alphabet.index(short[-2])
        self.assertEqual(last & 3, 0)
        cases["unused bits set"] = short[:-2] + alphabet[last | 1] + "="
        cases["line break inside"] = short[:8] + "\r\n" + short[8:]
        self.assertEqual(base64.b64decode(cases["unused bits set"]), base64.b64decode(short))
        for name, text in cases.items():
            code, plain = tool("open", text)
            self.assertEqual((code, plain), (1, b""), name)
        self.assertEqual(tool("open", good)[0], 0, "the untouched one still opens")


    def test_the_key_tells_where_the_id_ends(self):
        # Joined with a separator alone, these two pairs gave one key.
        self.assertNotEqual(seal.key_of("a|b", "c"), seal.key_of("a", "b|c"))
        self.assertNotEqual(seal.key_of("ab", "c"), seal.key_of("a", "bc"))


if __name__ == "__main__":
    unittest.main()
