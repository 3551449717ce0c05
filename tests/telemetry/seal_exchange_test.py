#!/usr/bin/python3
"""The package exchange between Zel.dll (under Wine, through seal_tool.exe)
and the Python side the package server uses: the seal both ways, the signed
answer bound to its request, and every way an answer must fail to open.

    seal_exchange_test.py BIN_DIR APP_ID APP_KEY PRIVATE_KEY_FILE
"""
import base64
import os
import subprocess
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "doubles", "peers"))
import telemetry_seal as seal  # noqa: E402

BIN, APP_ID, APP_KEY, KEY_FILE = sys.argv[1:5]
del sys.argv[1:5]
with open(KEY_FILE, encoding="ascii") as f:
    SERVER_KEY = seal.load_private_key(f.read())
BODY = '{\n   "app_id" : "84296733",\n   "version" : "3.1.3.177"\n}\n'.encode()
PAYLOAD = '{"info":{"version":"3.1.4","md5":"00112233445566778899aabbccddeeff"},"urls":[]}'.encode()


def tool_command(*args):
    return ["wine", os.path.join(BIN, "seal_tool.exe"), os.path.join(BIN, "zel", "Zel.dll")] + list(args)


def exchange(answers_for, nokey=False, body=BODY):
    """One library instance: builds a request for body, hands it to
    answers_for, feeds the answers back (hex, one a line); (request bytes,
    [plain or None])."""
    args = ["exchange", "/installer/package/index", body.hex()] + (["nokey"] if nokey else [])
    tool = subprocess.Popen(tool_command(*args), stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    try:
        request = bytes.fromhex(tool.stdout.readline().decode().strip())
        answers = answers_for(request)
        out, _ = tool.communicate("".join(a.encode().hex() + "\n" for a in answers).encode(), timeout=60)
    finally:
        if tool.poll() is None:
            tool.kill()
    results = [None if line == "-" else bytes.fromhex(line) for line in out.decode().split()]
    return request, results


def challenge_and_body(request):
    _, body, challenge = seal.open_request_envelope(APP_ID, APP_KEY, request)
    return challenge, body


def sealed(plain):
    return seal.seal(APP_ID, APP_KEY, seal.RESPONSE, plain)


ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"


def single_padded(challenge, body):
    """A genuine answer whose sealed text ends in exactly one "="."""
    payload = PAYLOAD
    while True:
        text = sealed(seal.signed_answer(SERVER_KEY, challenge, body, payload))
        if text.endswith("=") and not text.endswith("=="):
            return text
        payload += b" "


def genuine(request, payload=PAYLOAD):
    challenge, body = challenge_and_body(request)
    return sealed(seal.signed_answer(SERVER_KEY, challenge, body, payload))


class SealExchange(unittest.TestCase):
    def test_library_request_opens_in_python_with_a_fresh_challenge(self):
        challenges = set()
        for _ in range(2):
            request, _ = exchange(lambda r: [])
            line, body, challenge = seal.open_request_envelope(APP_ID, APP_KEY, request)
            self.assertEqual(line, b"POST /v1.1/installer/package/index HTTP/1.0")
            self.assertEqual(body, BODY)
            self.assertIsNotNone(challenge)
            challenges.add(challenge)
            self.assertIsNone(seal.open_request(APP_ID, "0" * 32, request)[1], "another key")
        self.assertEqual(len(challenges), 2, "every request has its own challenge")

    def test_a_signed_answer_opens_once(self):
        texts = ['{"info":{"version":"3.1.4"},"urls":[]}', "澄明数据恢复专家", "x"]
        for text in texts:
            _, results = exchange(lambda r: [genuine(r, text.encode())] * 2)
            self.assertEqual(results, [text.encode(), None], text + ": a replay in the same run fails")

    def test_forged_replayed_foreign_and_truncated_answers_open_to_nothing(self):
        other_key = seal.new_private_key()

        def forgeries(request):
            challenge, body = challenge_and_body(request)
            good = seal.signed_answer(SERVER_KEY, challenge, body, PAYLOAD)
            signature_end = 19 + int.from_bytes(good[17:19], "big")
            raw = bytearray(base64.b64decode(sealed(good)))
            cases = {
                "unsigned (the seal alone)": sealed(PAYLOAD),
                "signed by another key": sealed(seal.signed_answer(other_key, challenge, body, PAYLOAD)),
                "for another request": sealed(seal.signed_answer(SERVER_KEY, os.urandom(16), body, PAYLOAD)),
                "for another request body": sealed(seal.signed_answer(SERVER_KEY, challenge, body + b" ",
                                                                      PAYLOAD)),
                "payload changed after signing": sealed(good[:-2] + b"1}"),
                "truncated by one byte": sealed(good[:-1]),
                "signature truncated": sealed(good[:signature_end - 1]),
                "only the head": sealed(good[:19]),
                "empty": sealed(b""),
                "another format": sealed(b"\x02" + good[1:]),
                "seal truncated": base64.b64encode(bytes(raw[:-1])).decode(),
                "a request, not an answer": seal.seal(APP_ID, APP_KEY, seal.REQUEST, good),
                "sealed for another app": seal.seal("12345678", APP_KEY, seal.RESPONSE, good),
                "not base64": "%%%%",
            }
            for name, index in (("version", 0), ("nonce", 5), ("ciphertext", 14), ("tag", len(raw) - 1)):
                flipped = bytearray(raw)
                flipped[index] ^= 0x01
                cases["seal " + name + " flipped"] = base64.b64encode(bytes(flipped)).decode()
            # The same bytes in a text that is not canonical: the unused low
            # bits of the last character set, or a line break inside.
            short = single_padded(challenge, body)
            last = ALPHABET.index(short[-2])
            self.assertEqual(last & 3, 0)
            cases["unused bits set"] = short[:-2] + ALPHABET[last | 1] + "="
            self.assertEqual(base64.b64decode(cases["unused bits set"]), base64.b64decode(short))
            cases["line break inside"] = short[:8] + "\r\n" + short[8:]
            self.names = list(cases)
            # The genuine answer comes last: no forgery used up its challenge.
            return list(cases.values()) + [sealed(good)]

        _, results = exchange(forgeries)
        self.assertEqual(len(results), len(self.names) + 1)
        for name, plain in zip(self.names, results):
            self.assertIsNone(plain, name)
        self.assertEqual(results[-1], PAYLOAD, "the genuine answer still opens")

    def test_an_answer_recorded_from_another_run_does_not_open(self):
        recorded = []
        exchange(lambda r: recorded.append(genuine(r)) or [])
        _, results = exchange(lambda r: [recorded[0], genuine(r)])
        self.assertEqual(results, [None, PAYLOAD])

    def test_without_the_public_key_nothing_opens(self):
        _, results = exchange(lambda r: [genuine(r)], nokey=True)
        self.assertEqual(results, [None])


    def test_the_key_tells_where_the_id_ends(self):
        # Joined with a separator alone, these two pairs gave one key.
        self.assertNotEqual(seal.key_of("a|b", "c"), seal.key_of("a", "b|c"))
        self.assertNotEqual(seal.key_of("ab", "c"), seal.key_of("a", "bc"))


if __name__ == "__main__":
    unittest.main()
