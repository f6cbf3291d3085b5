#!/usr/bin/python3
"""Writes the seed corpus of the fuzz targets into fuzz/corpus/TARGET/seed-*.

The seeds are made here, byte by byte, so that the corpus owes nothing to
files from elsewhere: every event kind, running status, 0 and 64 tracks,
tempo changes, broken headers and chunks, and every truncation point of a
few small files. Findings (finding-*) are kept beside them and never
rewritten. Run it again after changing it; the result is deterministic.
"""
import os
import struct
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def vlq(value):
    groups = [value & 0x7F]
    value >>= 7
    while value:
        groups.append((value & 0x7F) | 0x80)
        value >>= 7
    return bytes(reversed(groups))


def track(events):
    """events: (delta, bytes) pairs."""
    return b"".join(vlq(d) + bytes(e) for d, e in events)


def chunk(kind, body, length=None):
    return kind + struct.pack(">I", len(body) if length is None else length) + body


def smf(tracks, division=480, fmt=1, count=None, header_length=6, extra_header=b""):
    n = len(tracks) if count is None else count
    head = b"MThd" + struct.pack(">IHHH", header_length, fmt, n, division) + extra_header
    return head + b"".join(chunk(b"MTrk", t) for t in tracks)


EOT = (0, [0xFF, 0x2F, 0x00])


def on(d, key, vel, ch=0):
    return (d, [0x90 | ch, key, vel])


def off(d, key, vel=0, ch=0):
    return (d, [0x80 | ch, key, vel])


def tempo(d, us):
    return (d, [0xFF, 0x51, 0x03, (us >> 16) & 0xFF, (us >> 8) & 0xFF, us & 0xFF])


# Every kind of event a file can hold, each once, on selected channels.
EVERY_KIND = track([
    (0, [0xFF, 0x03, 0x04, ord("S"), ord("o"), ord("n"), ord("g")]),
    (0, [0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08]),
    (0, [0xFF, 0x59, 0x02, 0x00, 0x00]),
    tempo(0, 500000),
    (0, [0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7]),
    (0, [0xB0, 7, 100]),
    (0, [0xB0, 10, 0]),
    (0, [0xB0, 11, 90]),
    (0, [0xB0, 64, 127]),
    (0, [0xC0, 5]),
    on(0, 60, 100),
    (10, [0xA0, 60, 40]),
    (10, [0xD0, 30]),
    (10, [0xE0, 0x00, 0x40]),
    on(10, 60, 80),
    on(5, 62, 90, ch=1),
    (5, [0x91, 62, 0]),
    off(460, 60),
    on(20, 60, 70),
    (0, [0xF1, 0x10]),
    (0, [0xF2, 0x01, 0x02]),
    (0, [0xF3, 0x03]),
    (0, [0xF6]),
    (0, [0xF8]),
    (0, [0xFE]),
    (0, [0xFF, 0x7F, 0x03, 0x00, 0x00, 0x41]),
    off(5000, 60, 64),
    (0, [0xB0, 64, 0]),
    (0, [0x99, 36, 100]),
    EOT,
    on(10, 64, 100),  # after End of Track: still merged
    off(10, 64),
])

# Running status through notes, controllers and a system message.
RUNNING = track([
    (0, [0x90, 60, 100]), (10, [62, 90]), (10, [64, 80]),
    (100, [60, 0]), (0, [62, 0]), (0, [64, 0]),
    (0, [0xB0, 7, 90]), (10, [7, 120]), (0, [64, 127]),
    (0, [0xF0, 0x01, 0xF7]), (10, [65, 0]),  # data after a sysex
    (0, [0x80, 60, 0]), (30, [61, 0]),
    EOT,
])

# Tempo changes around overlapping notes: the early note-off lead grows
# while notes are re-struck, so early note-offs come out of order.
TEMPI = track([
    on(0, 60, 100), tempo(100, 250000), on(0, 60, 100), tempo(40, 2000000),
    on(1, 60, 100), on(1, 62, 90), tempo(1, 0), on(1, 60, 100), off(1, 62),
    tempo(0, 0xFFFFFF), on(1, 60, 50), off(4000, 60), EOT,
])

# Two tracks sharing keys and channels, with track volumes and pans.
TWO = [
    track([(0, [0xB0, 7, 120]), on(0, 60, 100), off(480, 60), (0, [0xB0, 7, 90]),
           on(20, 62, 100), off(480, 62), EOT]),
    track([(0, [0xB1, 7, 110]), (0, [0xB1, 10, 127]), on(0, 60, 100, 1), on(10, 60, 80, 1),
           off(480, 60, 0, 1), (0, [0xB1, 7, 100]), on(0, 67, 127, 1), off(9000, 67, 0, 1), EOT]),
]

NOTE_SHAPES = track([
    on(0, 60, 60), on(10, 60, 40), (5, [0x90, 60, 0]), on(5, 60, 40),  # folds
    off(100, 60), off(0, 60), off(0, 60),
    on(0, 61, 100), on(40, 61, 100), off(400, 61), off(0, 61),  # close re-strike
    on(0, 62, 100), on(480, 62, 100), off(20, 62), off(400, 62),  # early note-off
    on(0, 63, 100), on(4000, 64, 1), off(1000, 63), off(0, 64),  # forced note-off
    EOT,
])


def defaults():
    return b"\x00"


def overrides(*pairs):
    """(index, value) pairs; index over the rows of ConversionTable, then
    VolumeTable (settings/settings_table.cpp)."""
    out = bytes([len(pairs)])
    for index, value in pairs:
        out += bytes([index]) + struct.pack("<I", value & 0xFFFFFFFF)
    return out


CHG = 0  # ChgSet CH01 .. CH16
ENDT_F, DIF_TT, DIF_DEL, DIF_MAX, DIF_MIN, DIF_VOL, DIF_CH, END_TIME = range(16, 24)
VOL, CH_FM, CHV = 24, 40, 41  # VolSet CH01 .. CH16, CH_FM, CH01V .. CH16V
CH_VM, CH_BPH, CH_MUL = 57, 58, 59

SETTING_VARIANTS = {
    "defaults": defaults(),
    "channel16-ch10-on": overrides((DIF_CH, 16), (CHG + 9, 1)),
    "channel-wraps": overrides((DIF_CH, 0), (DIF_VOL, 128), (DIF_TT, 1024)),
    "max-note-0": overrides((DIF_MAX, 0), (DIF_DEL, 0)),
    "close-restrike": overrides((DIF_DEL, 60), (DIF_TT, 5)),
    "end-time-added": overrides((ENDT_F, 1), (END_TIME, 0x3FFF)),
    "percentages-huge": overrides((CH_FM, 1), (CH_VM, 0x7FFFFFFF), (VOL, 1), (CHV, 0x7FFFFFFF)),
    "percentages-negative": overrides((CH_FM, -1), (CH_VM, -100), (VOL, 7), (CHV, -2 ** 31)),
    "volume-0-no-mul-no-pan": overrides((DIF_VOL, 0), (CH_MUL, 0), (CH_BPH, 0)),
    "extremes": overrides((DIF_TT, 2 ** 31 - 1), (DIF_DEL, -2 ** 31), (DIF_MAX, -1),
                          (END_TIME, 2 ** 31 - 1), (DIF_CH, -2 ** 31), (ENDT_F, -1)),
    "nothing-selected": overrides(*[(CHG + n, 0) for n in range(16)]),
}

SMALL = [
    ("one-note", smf([track([on(0, 60, 100), off(480, 60), EOT])])),
    ("running", smf([RUNNING])),
    ("tempi", smf([TEMPI], division=96)),
]


def convert_seeds():
    seeds = {}
    files = {
        "every-kind": smf([EVERY_KIND]),
        "running-status": smf([RUNNING]),
        "tempo-changes": smf([TEMPI]),
        "two-tracks": smf(TWO, fmt=2),
        "note-shapes": smf([NOTE_SHAPES]),
        "zero-tracks": smf([]),
        "tracks-64": smf([track([on(i, i, 64 + i % 64, i % 16), off(10, i, 0, i % 16)])
                          for i in range(64)]),
        "tracks-65": smf([track([EOT])] * 65),
        "empty-and-one-byte-tracks": smf([b"", b"\x00", track([on(0, 60, 1), off(1, 60)])]),
        "header-length-high-byte": smf([track([EOT])], header_length=0x01000006),
        "header-length-10": smf([track([on(0, 60, 100), EOT])], header_length=10,
                                extra_header=b"\0\0\0\0"),
        "not-mthd": b"MThx" + smf([track([EOT])])[4:],
        "chunk-before-track": smf([])[:10] + b"\x00\x01\x01\xE0" +
                              chunk(b"XFIH", b"abc") + chunk(b"MTrk", track([EOT])),
        "smpte-division": smf([track([on(0, 60, 100), off(25, 60), EOT])], division=0xE728),
        "division-0": smf([track([on(0, 60, 100), off(25, 60), EOT])], division=0),
        "long-delta-and-meta": smf([track([(0x0FFFFFFF, [0x90, 60, 100]),
                                           (0, [0xFF, 0x01, 0x81, 0x48] + [0x41] * 200),
                                           (0, [0xFF, 0x51, 0x80, 0x80, 0x80, 0x80, 0x03, 7, 0xA1, 0x20]),
                                           (0x0FFFFFFF, [0x80, 60, 0])])]),
        "data-before-status": smf([b"\x00\x3C\x40\x00\x90\x3C\x40"]),
        "high-data-bytes": smf([track([(0, [0x90, 0xC0, 100]), (0, [0xB0, 7, 0x80]),
                                       on(0, 60, 100), off(10, 60)])]),
    }
    # Chunk length larger than the bytes that follow.
    t = track([on(0, 60, 100), off(480, 60), EOT])
    files["track-claims-more"] = smf([])[:10] + b"\x00\x02\x01\xE0" + chunk(b"MTrk", t, 4096)
    for name, data in files.items():
        seeds["seed-" + name] = defaults() + data
    for variant, prefix in SETTING_VARIANTS.items():
        if variant == "defaults":
            continue
        for name in ("every-kind", "note-shapes", "two-tracks", "tempo-changes"):
            seeds["seed-%s-%s" % (name, variant)] = prefix + files[name]
    for name, data in SMALL:
        for cut in range(len(data)):
            seeds["seed-cut-%s-%03d" % (name, cut)] = defaults() + data[:cut]
    return seeds


# The settings file: row index over the four tables in order (OutputTable 0-5,
# ConversionTable 6-29, VolumeTable 30-65, WindowTable 66-67).
TOPNAME, SECNAME, OUTDIR, SORTNUL = 0, 1, 2, 3
INI_CH01, INI_DIF_TT, INI_DIF_CH, INI_ENDTIME = 6, 23, 28, 29
INI_CH_VM, INI_XPOS, INI_YPOS = 63, 66, 67


def full_ini(eol="\r\n"):
    lines = ["[OutSet]", "TopName=AB123", "SecName=.fem", "OutDir=out", "SortNul=UNCHECKED",
             "SortUp=CHECKED", "SortDwn=UNCHECKED", "EndTime=0", "[ChgSet]"]
    lines += ["CH%02d=%s" % (n, "UNCHECKED" if n == 10 else "CHECKED") for n in range(1, 17)]
    lines += ["EndT_F=UNCHECKED", "Dif_tt=30", "Dif_del=30", "Dif_max=4000", "Dif_min=100",
              "Dif_vol=127", "Dif_ch=1", "[VolSet]"]
    lines += ["CH%02d=UNCHECKED" % n for n in range(1, 17)] + ["CH_FM=UNCHECKED"]
    lines += ["CH%02dV=100" % n for n in range(1, 17)]
    lines += ["CH_VM=100", "CH_BPH=CHECKED", "CH_MUL=CHECKED", "[MainSet]", "Xpos=120", "Ypos=-8"]
    return (eol.join(lines) + eol).encode()


INI_FILES = {
    "windows": full_ini(),
    "unix": full_ini("\n"),
    "bom-no-final-newline": b"\xEF\xBB\xBF" + full_ini("\n").rstrip(b"\n"),
    "empty": b"",
    "odd-spelling": b"; written by hand\r\n  [ outset ]  \r\ntopname =  \"AB 12\"  \r\n"
                    b"secname=\"\"\r\n[ChgSet]\r\ndif_TT=4000.5\r\nDif_del=  -17abc\r\n"
                    b"Dif_max=99999999999\r\nDif_min=\r\nDif_vol=Err!\r\nEndTime=5\r\n"
                    b"CH10=CHECKED\r\nCH01=checked\r\n[OutSet]\r\nTopName=second\r\n"
                    b"junk line\r\n=novalue\r\n[broken\r\n",
    "long-values": b"[OutSet]\nTopName=ABCDEFGHIJKLMNOPQRSTUVWXYZ\nOutDir=\x82\xa0\x82\xa2\\dir\n"
                   b"[MainSet]\nXpos=-2147483648\nYpos=2147483647\n",
    "binary": bytes(range(256)),
}

INI_CHANGES = [
    (TOPNAME, b"AB001"), (TOPNAME, b" AB 1 "), (TOPNAME, b'"quoted"'), (TOPNAME, b"Err!"),
    (SECNAME, b".fem"), (SECNAME, b""), (OUTDIR, b"a\r\nb"), (SORTNUL, b"CHECKED"),
    (INI_CH01, b"UNCHECKED"), (INI_DIF_TT, b"-2147483648"), (INI_DIF_CH, b"17"),
    (INI_ENDTIME, b"16383"), (INI_CH_VM, b"+200"), (INI_XPOS, b"-8"), (INI_YPOS, b"x"),
]


def ini_seeds():
    seeds = {}
    for name, data in INI_FILES.items():
        for i, (row, value) in enumerate(INI_CHANGES):
            if name in ("windows", "odd-spelling") or i % 4 == 0:
                seeds["seed-%s-%02d" % (name, i)] = bytes([row, len(value)]) + value + data
    return seeds


# The batch: a flags byte (1 SortNul, 2 SortDwn, 4 answer Yes), then TopName,
# SecName, OutDir and the dropped paths, each ended by a NUL. The case's
# directory holds song.mid, keep.mid, keep.fem and sub/b.mid.
def batch(flags, top, sec, outdir, *paths):
    fields = [top, sec, outdir] + list(paths)
    return bytes([flags]) + b"\0".join(f.encode("latin-1") if isinstance(f, str) else f
                                       for f in fields)


def batch_seeds():
    long_dir = "d" * 250 + "/"
    return {
        "seed-numbered-wraps": batch(0, "AB998", "", "", "x.mid", "y.mid", "z.mid", "song.mid"),
        "seed-secname": batch(0, "", ".fem", "", "song.mid", "sub/b.mid"),
        "seed-outdir-created": batch(4, "AB123", ".fem", "out", "song.mid", "sub/b.mid", "keep.mid"),
        "seed-outdir-fails": batch(0, "AB123", "", "a/b", "song.mid", "keep.mid"),
        "seed-ascending": batch(0, "X0000", "", "", "zeta.mid", "Alpha.mid", "_x.mid", "beta.mid",
                                "alpha.mid"),
        "seed-descending": batch(2, "X0000", "", "", "zeta.mid", "Alpha.mid", "_x.mid", "beta.mid"),
        "seed-as-dropped": batch(3, "X0000", "", "", "zeta.mid", "Alpha.mid", "_x.mid"),
        "seed-no-digits": batch(0, "ABCDE", "", "", "song.mid"),
        "seed-short-topname": batch(0, "AB", ".mid", "", "song.mid"),
        "seed-all-empty": batch(4, "", "", "", "song.mid", "sub/b.mid", "sub", "."),
        "seed-all-digits": batch(0, "99999", "", "", "song.mid", "keep.mid"),
        "seed-overwrite-yes": batch(4, "", ".fem", "", "keep.mid"),
        "seed-overwrite-no": batch(0, "", ".fem", "", "keep.mid"),
        "seed-dotted-names": batch(0, "A1B23", "", "", "sub/.hidden", "sub.d/file", "a.b.c",
                                   "noext"),
        "seed-paths-too-long": batch(0, "AB001", ".fem", "out", "p" * 300, long_dir + "e.mid",
                                     long_dir + "song.mid", "song.mid"),
        "seed-windows-spellings": batch(0, "AB001", ".fem", "", "C:\\m\\x.mid", "sub\\b.mid",
                                        "D:file.mid", "C:", "\\root.mid", "sub/b.mid"),
        "seed-code-page-932": batch(0, "\x95\x5c0001", ".fem", "\x83\x5c", "\x95\x5c.mid",
                                    "sub\\\x83\x5c\\b.mid", "\x81\x5c\x81.x", "\x82"),
    }


def converted(events, channel=0, division=480):
    """A file as the converter writes it: format 0, one track, program 0."""
    body = bytes([0, 0xC0 | channel, 0]) + track(events) + bytes([0, 0xFF, 0x2F, 0])
    return b"MThd" + struct.pack(">IHHH", 6, 0, 1, division) + chunk(b"MTrk", body)


def dump_seeds():
    seeds = {}
    for name, data in convert_seeds().items():
        if name.startswith("seed-cut-"):
            continue
        if data[:1] == b"\0":  # no setting overrides: the file itself
            seeds[name] = data[1:]
    seeds["seed-converted"] = converted([tempo(0, 400000), on(0, 60, 100), (0, [0xB0, 7, 90]),
                                         (0, [0xB0, 64, 127]), off(452, 60),
                                         (0, [0xFF, 0x58, 4, 4, 2, 24, 8]),
                                         (0, [0xFF, 0x59, 2, 0xFD, 1]), (0x0FFFFFFF, [0x90, 61, 0])],
                                        channel=15)
    seeds["seed-sysex-and-escape"] = smf([track([(0, [0xF0, 0x03, 1, 2, 0xF7]),
                                                 (0, [0xF7, 0x02, 0xF8, 0xFA]), EOT])])
    seeds["seed-running-after-meta"] = smf([b"\x00\x90\x3C\x40\x00\xFF\x01\x00\x00\x3C\x00" +
                                            bytes([0, 0xFF, 0x2F, 0])])
    seeds["seed-odd-meta-lengths"] = smf([track([(0, [0xFF, 0x51, 0x00]), (0, [0xFF, 0x58, 0x01, 4]),
                                                 (0, [0xFF, 0x00, 0x02, 0, 1]), (0, [0xFF, 0x20, 0x01, 9]),
                                                 (0, [0xFF, 0x21, 0x01, 1]),
                                                 (0, [0xFF, 0x54, 0x05, 0x61, 1, 2, 3, 4]),
                                                 (0, [0xFF, 0x7F, 0x01, 0x41]), EOT])])
    seeds["seed-header-short"] = smf([track([EOT])], header_length=4)
    seeds["seed-header-past-end"] = smf([], header_length=100)
    seeds["seed-chunks-after-tracks"] = smf([track([EOT])]) + chunk(b"XTRA", b"\x01\x02") + b"MTr"
    return seeds


def writers_seeds():
    """A range byte, the name's length, the name, then a song of the dump seeds."""
    names = {"ascii": b"song.mid", "latin-1": b"caf\xe9.mid", "cp932": b"\x83e\x83X\x83g.mid",
             "noncharacters": "\ufffe\uffff\ufdd0.mid".encode(), "controls": b"a\x01\t\"<&>'b",
             "empty": b""}
    songs = dump_seeds()
    seeds = {}
    for i, (label, name) in enumerate(sorted(names.items())):
        for j, song in enumerate(("seed-converted", "seed-every-kind", "seed-note-shapes")):
            song_bytes = songs.get(song)
            if song_bytes is None:
                continue
            flags = (i * 3 + j) % 4 | ((i * 17 + j * 5) % 64) << 2
            seeds["seed-%s-%d" % (label, j)] = bytes([flags, len(name)]) + name + song_bytes
    seeds["seed-texts-of-any-bytes"] = bytes([0, 4]) + b"t\xe9\x82x" + smf([track([
        (0, [0xFF, 0x01, 4, 0x63, 0x61, 0x66, 0xE9]), (0, [0xFF, 0x03, 2, 0x83, 0x65]),
        (0, [0xFF, 0x05, 3, 0xEF, 0xBF, 0xBE]), (0, [0xFF, 0x06, 3, 0x00, 0x1F, 0x7F]),
        on(0, 60, 100), off(96, 60), EOT])])
    seeds["seed-not-a-song"] = bytes([1, 3]) + b"x\xffy" + b"RIFF...."
    return seeds


def write(target, seeds):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    for old in os.listdir(folder):
        if old.startswith("seed-"):
            os.remove(os.path.join(folder, old))
    for name, data in sorted(seeds.items()):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    return len(seeds), sum(len(d) for d in seeds.values())


def main():
    targets = {"convert": convert_seeds, "ini": ini_seeds, "batch": batch_seeds,
               "batch_win32": batch_seeds, "dump": dump_seeds, "writers": writers_seeds}
    for target, make in targets.items():
        count, size = write(target, make())
        print("%s: %d seeds, %d bytes" % (target, count, size))
    return 0


if __name__ == "__main__":
    sys.exit(main())
