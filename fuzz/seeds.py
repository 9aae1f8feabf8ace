#!/usr/bin/env python3
"""Writes the fuzz targets' seeds, each in its target's own input form, from transport stream
files: whole streams (with the layout bytes the targets read first), their sections' descriptor
loops, PES headers and DVB texts, plus a few made-up inputs for the report and hex edit targets.
    fuzz/seeds.py [--only TARGET] OUTPUT_DIR FILE_OR_DIR...   (writes OUTPUT_DIR/<target>/<name>)"""
import itertools
import os
import sys

STREAM_TARGETS = ["fuzz_browse", "fuzz_dump", "fuzz_sections", "fuzz_demux", "fuzz_scan",
                  "fuzz_tr101290", "fuzz_analyser", "fuzz_tables"]
LENGTH_CODES = {188: 0, 192: 1, 204: 2}
MAX_STREAM = 64 * 1024


def layout(data):
    """(packet length, junk) where at least four sync bytes line up, or None."""
    for length in (188, 192, 204):
        for junk in range(min(length, len(data))):
            starts = range(junk, min(len(data), junk + 4 * length), length)
            if len(starts) >= 2 and all(data[s] == 0x47 for s in starts):
                return length, junk
    return None


def packets(data, length, junk):
    for at in range(junk, len(data) - 187, length):
        yield data[at:at + 188]


def payload(packet):
    control = packet[3] >> 4 & 3
    at = 4
    if control & 2:
        at += 1 + packet[4]
    return packet[at:188] if control & 1 and at < 188 else b""


def sections(data, length, junk):
    """Sections that start and end in one payload, per PID: (table_id, bytes)."""
    for packet in packets(data, length, junk):
        if not packet[1] & 0x40:
            continue
        body = payload(packet)
        if len(body) < 4:
            continue
        at = 1 + body[0]
        while at + 3 <= len(body) and body[at] != 0xFF:
            size = 3 + ((body[at + 1] & 0x0F) << 8 | body[at + 2])
            if at + size > len(body):
                break
            yield body[at:at + size]
            at += size


def descriptor_loops(section):
    """The descriptor loops of PMT, NIT/BAT, SDT and EIT sections."""
    tid, end = section[0], len(section) - 4

    def loop(at):
        size = (section[at] & 0x0F) << 8 | section[at + 1]
        return at + 2 + size, section[at + 2:at + 2 + size]

    try:
        if tid == 0x02:
            at, first = loop(10)
            yield 0, first
            while at + 5 <= end:
                at, es = loop(at + 3)
                yield 0, es
        elif tid in (0x40, 0x41, 0x4A):
            at, first = loop(8)
            yield 1, first
            at += 2
            while at + 6 <= end:
                at, ts = loop(at + 4)
                yield 1, ts
        elif tid in (0x42, 0x46):
            at = 11
            while at + 5 <= end:
                at, service = loop(at + 3)
                yield 1, service
        elif 0x4E <= tid <= 0x6F:
            at = 14
            while at + 12 <= end:
                at, event = loop(at + 10)
                yield 1, event
    except IndexError:
        return


def texts(loop):
    """Text fields of name descriptors: network, service provider and service, short event."""
    at = 0
    while at + 2 <= len(loop):
        tag, size = loop[at], loop[at + 1]
        body = loop[at + 2:at + 2 + size]
        if tag == 0x40:
            yield body
        elif tag == 0x48 and len(body) >= 2:
            provider = body[2:2 + body[1]]
            yield provider
            rest = body[2 + body[1]:]
            if rest:
                yield rest[1:1 + rest[0]]
        elif tag == 0x4D and len(body) >= 4:
            yield body[4:4 + body[3]]
        at += 2 + size


class Writer:
    def __init__(self, root, only):
        self.root = root
        self.only = only
        self.seen = set()

    def put(self, target, name, data):
        if self.only and target != self.only:
            return
        if not data or (target, bytes(data)) in self.seen:
            return
        self.seen.add((target, bytes(data)))
        folder = os.path.join(self.root, target)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def es_starts(data, length, junk):
    """Per PES start: its stream_id and its payload after the header, read on into the next
    packets of its PID up to 2 KB."""
    open_units = {}
    for packet in packets(data, length, junk):
        pid = (packet[1] & 0x1F) << 8 | packet[2]
        body = payload(packet)
        if packet[1] & 0x40:
            if pid in open_units:
                yield open_units.pop(pid)
            if body[:3] == b"\x00\x00\x01" and len(body) > 9 and 9 + body[8] < len(body):
                open_units[pid] = (body[3], bytearray(body[9 + body[8]:]))
        elif pid in open_units and not packet[3] & 0xC0:
            open_units[pid][1].extend(body)
            if len(open_units[pid][1]) >= 2048:
                yield open_units.pop(pid)
    yield from open_units.values()


def seed_file(out, path):
    with open(path, "rb") as f:
        data = f.read(MAX_STREAM)
    found = layout(data)
    if not found or found[1] >= 64:
        return
    length, junk = found
    name = os.path.basename(path)
    stream = bytes([LENGTH_CODES[length], junk]) + data
    for target in STREAM_TARGETS:
        out.put(target, name, stream)
    # Filter: include the PAT, SDT and first PMT-ish PIDs; extraction of program 1 on PMT 0x1000.
    out.put("fuzz_filter", name + ".include", bytes([0, 40, 0, 0, 0, 0x11, 0x10, 0]) + stream)
    out.put("fuzz_filter", name + ".exclude", bytes([2, 3, 0x1F, 0xFF, 0, 0x12, 0, 0]) + stream)
    out.put("fuzz_filter", name + ".program", bytes([1, 200, 0x10, 0, 0, 1, 0x01, 0]) + stream)
    for n, packet in enumerate(packets(data, length, junk)):
        body = payload(packet)
        if packet[1] & 0x40 and body[:3] == b"\x00\x00\x01":
            out.put("fuzz_pes", "%s.%d" % (name, n), body)
    for n, (stream_id, es) in enumerate(itertools.islice(es_starts(data, length, junk), 64)):
        # Recognised from the payload (selector 255), the first packet's share about a tenth.
        out.put("fuzz_es", "%s.%d" % (name, n), bytes([255, stream_id, 24]) + bytes(es[:2048]))
    for n, section in enumerate(sections(data, length, junk)):
        if section[0] == 0xFC:
            out.put("fuzz_scte35", "%s.%d" % (name, n), section)
        for k, (dvb, loop) in enumerate(descriptor_loops(section)):
            out.put("fuzz_descriptors", "%s.%d.%d" % (name, n, k), bytes([dvb]) + loop)
            for t, text in enumerate(texts(loop)):
                out.put("fuzz_dvbtext", "%s.%d.%d.%d" % (name, n, k, t), text)
    # Hex edit: three changes, no failure and a failure after the second write.
    body = data[:2048]
    changes = bytes([0, 0, 0x48, 0, 5, 0x00, 0x07, 0xD0, 0xFF])
    out.put("fuzz_hexsave", name + ".saved", bytes([0xFF, 3]) + changes + body)
    out.put("fuzz_hexsave", name + ".failed", bytes([2, 3]) + changes + body)


def made_up(out):
    every = bytes(range(1, 256))
    for fmt in range(4):
        out.put("fuzz_reports", "every-byte.%d" % fmt,
                bytes([fmt]) + b"capture <&>\"'.ts\0" + every + b"\0PID 0x0100: CC error\0\xc3\xa9")
    out.put("fuzz_dvbtext", "selector-10", b"\x10\x00\x02Caf\xe9")
    out.put("fuzz_dvbtext", "utf8", b"\x15Caf\xc3\xa9 \xe2\x82\xac")
    out.put("fuzz_descriptors", "empty", b"\x00")
    # A splice_insert without its command length, and a time_signal with a segmentation
    # descriptor whose MID UPID holds an Ad-ID.
    out.put("fuzz_scte35", "insert-fff", bytes.fromhex(
        "fc302500003481322300ffffff0562001c7e7fefffdac6e9a9fe005265c0000000000000e8676571"))
    out.put("fuzz_scte35", "segmentation-mid", bytes.fromhex(
        "fc303700000000000000fff00506fe000000010021021f435545494800008e7fff0d0e030c41424344"
        "30313233343536483401020304d77f2d53"))


def main():
    args = sys.argv[1:]
    only = None
    if args[:1] == ["--only"]:
        only, args = args[1], args[2:]
    if len(args) < 2:
        sys.exit(__doc__)
    out = Writer(args[0], only)
    for source in args[1:]:
        files = [source] if os.path.isfile(source) else sorted(
            os.path.join(d, f) for d, _, fs in os.walk(source) for f in fs)
        for path in files:
            if path.endswith((".ts", ".m2ts", ".mts", ".trp")):
                seed_file(out, path)
    made_up(out)


if __name__ == "__main__":
    main()
