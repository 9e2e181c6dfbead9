#!/usr/bin/python3
"""A MIFARE Classic 1K card on the virtual PC/SC reader (vpcd), for the card-reader tests.

It answers the pseudo-APDUs that contactless PC/SC readers understand: GET DATA (UID), LOAD KEYS,
GENERAL AUTHENTICATE and READ BINARY. What it does is read, at every command, from a scenario
file that the test writes (lines "<word> <value>"; a missing file or word takes the default):

    uid  0705C811        the UID the card answers (any length: a seven-byte UID is possible)
    load ok|fail         "fail": the reader cannot load a key (63 00)
    key  FFFFFFFFFFFF    key A of sector 8; authenticating with another key is refused (63 00)

Only sector 8 opens with that key, and only as key A: every other sector and key B have keys of
their own, so a reader that authenticates the wrong sector or key type is refused.

Usage: mifare_card.py <scenario file> [port]   (connects to vpcd on 127.0.0.1, default 35963)
Prints "connected" once vpcd has the card.
"""
import socket
import sys
import time
import types

# Debian installs the library outside sys.path. Its crypto helpers fall back to a Python 2 module
# "sha" when PyCrypto is missing (as on Debian 12); this card uses no crypto, so an empty stand-in
# lets the module load.
sys.path.insert(0, "/usr/lib/python3/site-packages/virtualsmartcard")
sys.modules.setdefault("sha", types.ModuleType("sha"))
from virtualsmartcard.VirtualSmartcard import SmartcardOS, VirtualICC  # noqa: E402

# PC/SC storage-card ATR of a MIFARE Classic 1K.
ATR = bytes.fromhex("3B8F8001804F0CA000000306030001000000006A")
SW_OK = b"\x90\x00"
SW_FAILED = b"\x63\x00"
SW_NOT_ALLOWED = b"\x69\x86"
SW_NOT_AUTHENTICATED = b"\x69\x82"
SW_WRONG_P1P2 = b"\x6A\x86"
SW_WRONG_LENGTH = b"\x67\x00"
SW_INS_UNKNOWN = b"\x6D\x00"
SW_CLA_UNKNOWN = b"\x6E\x00"

OPEN_SECTOR = 8
OTHER_KEY = bytes.fromhex("A0A1A2A3A4A5")
KEY_B = bytes.fromhex("B0B1B2B3B4B5")


def read_scenario(path):
    scenario = {"uid": "01020304", "load": "ok", "key": "FFFFFFFFFFFF"}
    try:
        with open(path, encoding="ascii") as f:
            for line in f:
                words = line.split()
                if len(words) == 2:
                    scenario[words[0]] = words[1]
    except FileNotFoundError:
        pass
    return scenario


def block_data(block):
    return bytes((block * 16 + i) & 0xFF for i in range(16))


class MifareClassic(SmartcardOS):
    def __init__(self, scenario_path):
        self.scenario_path = scenario_path
        self.reset()

    def getATR(self):
        return ATR

    def powerUp(self):
        self.reset()

    def powerDown(self):
        self.reset()

    def reset(self):
        self.slots = {}
        self.authenticated = None

    def sector_key(self, sector, key_type, scenario):
        if key_type == 0x61:
            return KEY_B
        if sector == OPEN_SECTOR:
            return bytes.fromhex(scenario["key"])
        return OTHER_KEY

    def execute(self, msg):
        scenario = read_scenario(self.scenario_path)
        if len(msg) < 4:
            return SW_WRONG_LENGTH
        cla, ins, p1, p2 = msg[0], msg[1], msg[2], msg[3]
        body = msg[5:] if len(msg) > 5 else b""
        if cla != 0xFF:
            return SW_CLA_UNKNOWN
        if ins == 0xCA:  # GET DATA
            if p1 != 0x00 or p2 != 0x00:
                return SW_WRONG_P1P2
            return bytes.fromhex(scenario["uid"]) + SW_OK
        if ins == 0x82:  # LOAD KEYS
            if len(msg) != 11 or msg[4] != 6:
                return SW_WRONG_LENGTH
            if scenario["load"] != "ok":
                return SW_FAILED
            self.slots[p2] = bytes(body)
            return SW_OK
        if ins == 0x86:  # GENERAL AUTHENTICATE
            if len(msg) != 10 or msg[4] != 5 or body[0] != 0x01:
                return SW_WRONG_LENGTH
            block, key_type, slot = body[2], body[3], body[4]
            if slot not in self.slots or key_type not in (0x60, 0x61):
                return SW_NOT_ALLOWED
            self.authenticated = None
            if self.slots[slot] != self.sector_key(block // 4, key_type, scenario):
                return SW_FAILED
            self.authenticated = block // 4
            return SW_OK
        if ins == 0xB0:  # READ BINARY
            block = p2
            if self.authenticated != block // 4:
                return SW_NOT_AUTHENTICATED
            return block_data(block) + SW_OK
        return SW_INS_UNKNOWN


class Card(VirtualICC):
    # vpcd writes the length and the command in two writes: acknowledge at once, or every
    # command waits for the delayed ACK (about 40 ms).
    def _VirtualICC__recvFromVPICC(self):
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_QUICKACK, 1)
        return VirtualICC._VirtualICC__recvFromVPICC(self)


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: mifare_card.py <scenario file> [port]")
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 35963
    # VirtualICC.__init__ would build an ISO card with crypto; this card needs only the loop.
    card = Card.__new__(Card)
    card.os = MifareClassic(sys.argv[1])
    card.type = "mifare"
    card.host = "127.0.0.1"
    card.port = port
    card.server_sock = None
    # vpcd listens once pcscd has loaded it: try for a few seconds.
    for attempt in range(50):
        try:
            card.sock = VirtualICC.connectToPort(card.host, port)
            break
        except OSError:
            if attempt == 49:
                raise
            time.sleep(0.1)
    card.sock.settimeout(None)
    print("connected", flush=True)
    card.run()


if __name__ == "__main__":
    main()
