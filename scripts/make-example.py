#!/usr/bin/env python3
"""Writes examples/example.mid: a short three-track song that exercises what
the converter does: tempo, time and key signature, program changes, volume
and pan per track, running status, sustain, a drum track on channel 10, close re-strikes,
overlapping notes, a long held note, a sysex and a text event."""
import os
import struct
import sys


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, (n & 0x7F) | 0x80)
        n >>= 7
    return bytes(out)


def track(events):
    """events: (absolute tick, bytes), in time order."""
    body, last = b"", 0
    for tick, data in events:
        body += vlq(tick - last) + bytes(data)
        last = tick
    body += vlq(0) + b"\xFF\x2F\x00"
    return b"MTrk" + struct.pack(">I", len(body)) + body


def song():
    q = 480
    conductor = [
        (0, b"\xFF\x03\x07Example"),
        (0, b"\xFF\x58\x04\x04\x02\x18\x08"),
        (0, b"\xFF\x59\x02\x00\x00"),
        (0, b"\xFF\x51\x03\x07\xA1\x20"),           # 120 bpm
        (8 * q, b"\xFF\x51\x03\x06\x1A\x80"),       # 150 bpm
    ]
    melody = [
        (0, b"\xF0\x05\x7E\x7F\x09\x01\xF7"),
        (0, b"\xC0\x05"),
        (0, b"\xB0\x07\x64"),
        (0, b"\xB0\x0A\x40"),
    ]
    keys = [60, 62, 64, 65, 67, 69, 71, 72]
    for i, k in enumerate(keys):
        t = i * q
        melody.append((t, bytes([0x90, k, 96 + i * 4])))
        melody.append((t + q - 10, bytes([0x80, k, 0x40])))
    # a quick re-strike and a strike folded into the note before it
    melody += [(8 * q, b"\x90\x3C\x50"), (8 * q + 10, b"\x90\x3C\x30"),
               (8 * q + 200, b"\x80\x3C\x00"), (8 * q + 210, b"\x80\x3C\x00"),
               (8 * q + 220, b"\x90\x3C\x60"), (9 * q, b"\x80\x3C\x00")]
    # a note held far beyond the longest note the device gets
    melody += [(10 * q, b"\x90\x30\x70"), (20 * q, b"\x80\x30\x00")]
    melody.sort(key=lambda e: e[0])

    bass = [(0, b"\xC1\x21"), (0, b"\xB1\x07\x78"), (0, b"\xB1\x0A\x20")]
    for bar in range(5):
        t = bar * 2 * q
        # running status: only the first event of a bar carries 0x91
        bass += [(t, b"\x91\x24\x5A"), (t + q, b"\x24\x00"), (t + q, b"\x2B\x50"),
                 (t + 2 * q - 5, b"\x2B\x00")]
    # pedal, pitch bend and a softer volume for the bass channel, on a track
    # of their own so that the bass keeps its running status
    pedal = [(2 * q, b"\xB1\x40\x7F"), (4 * q, b"\xB1\x40\x00"), (6 * q, b"\xE1\x00\x50"),
             (7 * q, b"\xB1\x07\x50")]

    drums = []
    for beat in range(16):
        t = beat * q // 2
        drums += [(t, b"\x99\x2A\x50"), (t + 30, b"\x89\x2A\x00")]
        if beat % 4 == 0:
            drums += [(t, b"\x99\x24\x70"), (t + 60, b"\x89\x24\x00")]
    drums.sort(key=lambda e: e[0])

    tracks = [track(conductor), track(melody), track(bass), track(pedal), track(drums)]
    head = b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), q)
    return head + b"".join(tracks)


if __name__ == "__main__":
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "examples", "example.mid")
    with open(path, "wb") as f:
        f.write(song())
