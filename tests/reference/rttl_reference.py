#!/usr/bin/env python3
"""A second, independent RTTL-to-RE converter, written only to cross-check tunewright-cli.

It follows the notation byte by byte as the converter must read it, with these rules kept:
upper-case note letters read as lower case, "h" is b, "e#" is f and "b#" (or "h#") the c of
the next octave, any other name with no pitch fails,
more than 2500 table entries fail, an empty source or a zero duration product fails, and all
integer arithmetic wraps as signed 32-bit.

Usage:
    rttl_reference.py --first-id N SOURCE OUTPUT   write the RE file; exit 1 (nothing written)
                                                    when SOURCE does not fit the notation
    rttl_reference.py --first-id N --into DIR SOURCE...
                                                    a batch in one process: DIR/NAME.re for each
                                                    source that fits, the identifier counting up
                                                    from N for converted files only; exit 1 when
                                                    any source did not fit
    rttl_reference.py --self-test                  check the worked examples
    rttl_reference.py --write-cases DIR            write their sources as DIR/case-NNN.txt
"""

import argparse
import os
import sys
import tempfile

MAX_ENTRIES = 2500
PAUSE = 64
LOWEST_PITCH = 119
HIGHEST_PITCH = 164

SEMITONES = {
    b"c": 0, b"c#": 1, b"d": 2, b"d#": 3, b"e": 4, b"f": 5, b"f#": 6,
    b"g": 7, b"g#": 8, b"a": 9, b"a#": 10, b"b": 11,
    b"h": 11,  # the German name of b
    # Sharps that read as they sound: e# is f, b# (h#) the c above, so b#8 is out of range.
    b"e#": 5, b"b#": 12, b"h#": 12,
}

# Characters that may open a note: duration digits, note letters a..h and the pause.
NOTE_START = frozenset(b"12348abcdefghp")


def Wrap32(value):
    """The value as a signed 32-bit integer, wrapping like two's complement hardware."""
    value &= 0xFFFFFFFF
    return value - 0x100000000 if value >= 0x80000000 else value


class NotFitting(Exception):
    """The source does not fit the notation; the reason says where reading stopped."""


class Tune:
    def __init__(self, name, code, notes):
        self.name = name    # bytes, 0..12
        self.code = code    # bytes, exactly 4
        self.notes = notes  # list of (pitch code, duration byte)


class Scanner:
    """Reads the source one byte at a time and keeps the current character."""

    def __init__(self, data):
        self.data = data
        self.pos = 0
        self.current = 0

    def AtEnd(self):
        return self.pos >= len(self.data)

    def ReadRawByte(self):
        byte = self.data[self.pos]
        self.pos += 1
        return byte

    def NextChar(self):
        """True at the end (current unchanged); otherwise reads one byte, folded to lower case."""
        if self.AtEnd():
            return True
        byte = self.ReadRawByte()
        if ord("A") <= byte <= ord("Z"):
            byte += 0x20
        self.current = byte
        return False

    def SkipPast(self, wanted):
        """False only when a byte equal to wanted was read and more bytes follow it."""
        if self.AtEnd():
            return True
        while True:
            byte = self.ReadRawByte()
            if byte == wanted or self.AtEnd():
                break
        return not (byte == wanted and not self.AtEnd())

    def ReadNumber(self):
        """Gives (value, at end); the character that ends the number is consumed."""
        value = 0
        while True:
            self.NextChar()
            if not IsDigit(self.current):
                break
            value = Wrap32(value * 10 + (self.current - ord("0")))
            if self.AtEnd():
                break
        return value, self.AtEnd()


def IsDigit(byte):
    return ord("0") <= byte <= ord("9")


def ReadTitle(scanner):
    name = bytearray()
    code = bytearray()
    if scanner.AtEnd():
        raise NotFitting("the source is empty")
    while True:
        byte = scanner.ReadRawByte()
        if scanner.AtEnd():
            raise NotFitting("the source ends in the title or right after its ':'")
        scanner.current = byte
        if 0x20 <= byte <= 0x7F and byte != ord(":"):
            if len(code) < 4:
                code.append(byte & 0xDF)
            if len(name) < 12:
                name.append(byte)
        if byte == ord(":"):
            break
    while len(code) < 4:
        code.append(0x20)
    return bytes(name), bytes(code)


def ReadHeader(scanner):
    """The first three values after an '=' are duration, octave and tempo, keys unread."""
    values = []
    for label in ("default duration", "default octave", "tempo"):
        if scanner.SkipPast(ord("=")):
            raise NotFitting("no '=' with something after it for the " + label)
        value, atEnd = scanner.ReadNumber()
        values.append(value)
    if atEnd:
        raise NotFitting("the source ends right after the tempo")
    return values


def NextOrFail(scanner, where):
    if scanner.NextChar():
        raise NotFitting("the source ends inside the duration prefix " + where)


def ReadDurationPrefix(scanner, duration):
    """The five prefix tests, each on the character current at that moment."""
    letter = scanner.current
    if scanner.current == ord("1"):
        NextOrFail(scanner, "'1'")
        if scanner.current == ord("6"):
            NextOrFail(scanner, "'16'")
            duration = 16
        else:
            duration = 1
        letter = scanner.current
    for digit, value in ((ord("2"), 2), (ord("4"), 4), (ord("8"), 8)):
        if scanner.current == digit:
            NextOrFail(scanner, "'%d'" % value)
            duration = value
            letter = scanner.current
    if scanner.current == ord("3"):
        NextOrFail(scanner, "'3'")
        if scanner.current != ord("2"):
            raise NotFitting("'3' is not followed by '2'")
        duration = 32
        NextOrFail(scanner, "'32'")
        letter = scanner.current
    return duration, letter


def ReadNoteBody(scanner, octave):
    """What follows the name letter: an optional '#', an optional dot, an optional octave digit
    4..8, each ended early by the end of the source. Gives (sharp, dotted, octave)."""
    sharp = b""
    dotted = False
    if scanner.NextChar():
        return sharp, dotted, octave
    if scanner.current == ord("#"):
        sharp = b"#"
        if scanner.NextChar():
            return sharp, dotted, octave
    if scanner.current == ord("."):
        dotted = True
        if scanner.NextChar():
            return sharp, dotted, octave
    if ord("4") <= scanner.current <= ord("8"):
        octave = scanner.current - ord("0")
        scanner.NextChar()
    return sharp, dotted, octave


def PitchCode(name, octave):
    if name == b"p":
        return PAUSE
    if name not in SEMITONES:
        raise NotFitting("no pitch for the note name %r" % name.decode("latin-1"))
    pitch = (SEMITONES[name] + 12 * (octave - 4) + 114) & 0xFF
    if not LOWEST_PITCH <= pitch <= HIGHEST_PITCH:
        raise NotFitting("pitch code %d is outside %d..%d" % (pitch, LOWEST_PITCH, HIGHEST_PITCH))
    return pitch


def DurationByte(tempo, duration, dotted):
    product = Wrap32(tempo * duration)
    if product == 0:
        raise NotFitting("the duration product tempo x %d is zero" % duration)
    quotient = int((45000.0 if dotted else 30000.0) / product)  # int() truncates toward zero
    return (quotient & 0xFF) or 1


def Append(notes, entry):
    if len(notes) >= MAX_ENTRIES:
        raise NotFitting("the tune needs more than %d entries" % MAX_ENTRIES)
    notes.append(entry)


def ReadRttl(data):
    """Gives the Tune read from data, or raises NotFitting."""
    scanner = Scanner(data)
    name, code = ReadTitle(scanner)
    defaultDuration, defaultOctave, tempo = ReadHeader(scanner)
    notes = []
    while True:
        while scanner.current not in NOTE_START:
            if scanner.NextChar():
                return Tune(name, code, notes)
        duration, letter = ReadDurationPrefix(scanner, defaultDuration)
        sharp, dotted, octave = ReadNoteBody(scanner, defaultOctave)
        noteName = bytes([letter]) + sharp
        if octave < 4 or octave > 8:
            raise NotFitting("octave %d is outside 4..8" % octave)
        pitch = PitchCode(noteName, octave)
        length = DurationByte(tempo, duration, dotted)
        if notes and pitch != PAUSE and notes[-1][0] == pitch:
            Append(notes, (PAUSE, 1))
        Append(notes, (pitch, length))
        if scanner.AtEnd():
            return Tune(name, code, notes)


MARK_OPEN = b"\x0a\x01"
MARK_FULL = b"\x0a\xfe"
CLOSING = b"\x0a\x0a\x40\x2d\x07\x0b\xff"


def WriteReFile(tune, currentId):
    """Gives the bytes of the RE file for tune, with identifier currentId."""
    out = bytearray()
    out += (currentId & 0xFFFFFFFF).to_bytes(4, "big")
    out += bytes(4)  # the length, patched at the end
    out += tune.code
    out += bytes(4)
    out.append(len(tune.name) + 1)
    out += tune.name
    out.append(0)
    out += b"\x00\x02\xfc\x09"
    out += MARK_OPEN

    entries = list(tune.notes)
    if entries and entries[-1][0] == PAUSE:
        entries.pop()
    runningSum = 0
    pending = True
    for k, (pitch, length) in enumerate(entries):
        runningSum += length
        if runningSum >= 200 and k < len(entries) - 1:
            out += MARK_OPEN
            pending = True
            runningSum = 0
        if runningSum >= 120 and pending:
            out += MARK_FULL
            pending = False
        out += bytes([pitch, length])
    if pending:
        out += MARK_FULL

    out += CLOSING
    while len(out) % 4 != 0:
        out.append(0xFF)
    out[4:8] = len(out).to_bytes(4, "big")
    return bytes(out)


def Convert(data, currentId):
    """The RE bytes for an RTTL source, or None when it does not fit."""
    try:
        tune = ReadRttl(data)
    except NotFitting:
        return None
    return WriteReFile(tune, currentId)


# ---------------------------------------------------------------------------------------------
# Worked examples: each a source and what reading or writing it must give.

def H(text):
    return bytes.fromhex(text)


FOUR_62 = [(126, 62), (128, 62), (130, 62), (131, 62)]
AT_63 = b"T:d=4,o=5,b=63:"

NOTE_CASES = [
    # (source, expected entries, or None when the source does not fit)
    (b"Test:d=4,o=5,b=120:c,d,e,f\n", FOUR_62),
    (b"Test:d=4,o=5,b=120:c,d,e,f", FOUR_62),
    (b"R:d=8,o=5,b=100:c,c,c,d,d,p,p,e",
     [(126, 37), (64, 1), (126, 37), (64, 1), (126, 37), (128, 37), (64, 1), (128, 37),
      (64, 37), (64, 37), (130, 37)]),
    (b"Sw:o=6,d=8,b=100:c", [(162, 50)]),
    (AT_63 + b"1c", [(126, 220)]),
    (AT_63 + b"2c", [(126, 238)]),
    (AT_63 + b"4c", [(126, 119)]),
    (AT_63 + b"8c", [(126, 59)]),
    (AT_63 + b"16c", [(126, 29)]),
    (AT_63 + b"32c", [(126, 14)]),
    (b"T:d=4,o=4,b=100:c", None),
    (b"T:d=4,o=4,b=100:e", None),
    (b"T:d=4,o=4,b=100:f", [(119, 75)]),
    (b"T:d=4,o=5,b=100:d#8", None),
    (b"T:d=4,o=3,b=100:c5", [(126, 75)]),
    (b"T:d=4,o=3,b=100:c5,d", None),
    (b"T:d=4,o=3,b=100:\n", []),
    (b"T:d=4,o=5,b=100:3c", None),
    (b"T:d=4,o=5,b=100:8", None),
    (b"abc:d=4,o=5,b=100:", None),
    (b"abc:d=4,o=5,b=100:\n", []),
    (b"T:d=4,o=5,b=100", None),
    (b"T:d=4,o=5", None),
    (b"T:d=4,o=5,b=", None),
    (b"T:d=4,o=5,b100:c", None),
    (b"T:d=4,o=5,b=100=", None),
    (b"no colon at all", None),
    (b"T:", None),
    (b"T:d=4,o=5,b=100:4c.", [(126, 112)]),
    (b"T:d=4,o=5,b=100:4c5.", [(126, 75)]),
    (b"T:d=4,o=5,b=100:c9", [(126, 75)]),
    (b"T:d=4,o=5,b=100:c3,", None),
    (b"T:d=4,o=5,b=100:12c", [(126, 150)]),
    (b"T:d=4,o=5,b=100:24c", [(126, 75)]),
    (b"T:d=4,o=5,b=100:48c", [(126, 37)]),
    (b"T:d=4,o=5,b=100:84c", None),
    (b"T:d=4,o=5,b=100:42c", None),
    (b"T:d=4,o=5,b=100:162c", [(126, 150)]),
    (b"T:d=4,o=5,b=100:c#", [(127, 75)]),
    (b"T:d=4,o=5,b=100:p5,p", [(64, 75), (64, 75)]),
    (b"T:d=4,o=9,b=100:p", None),
    (b"T:d= 4,o=5,b=100:8c", [(126, 37)]),
    (b"T:d= 4,o=5,b=100:c", None),
    # A dotted quarter at 100 and the quotient 476 that wraps to 220.
    (b"T:d=4,o=5,b=100:c.", [(126, 112)]),
    (b"T:d=4,o=5,b=63:1c", [(126, 220)]),
    # Zero duration product and the empty source read as not fitting.
    (b"T:d=4,o=5,b=0:c", None),
    (b"T:d=4,o=5,b=0:\n", []),
    (b"T:d=0,o=5,b=100:c", None),
    (b"T:d=0,o=5,b=100:8c", [(126, 37)]),
    (b"T:d=4,o=5,b=1073741824:c", None),  # 2^30 x 4 wraps to 0
    (b"", None),
    # A product that wraps to a negative number: 30000 / -2^31 truncates to 0, then 1.
    (b"T:d=4,o=5,b=536870912:c", [(126, 1)]),
    # A tempo that wraps: 4294967396 is 100 in 32 bits.
    (b"T:d=4,o=5,b=4294967396:c", [(126, 75)]),
    # Upper-case note letters read as lower case.
    (b"X:d=4,o=5,b=100:C,D\n", [(126, 75), (128, 75)]),
    (b"X:d=4,o=5,b=100:8D#6,P", [(141, 37), (64, 75)]),
    # "h" is b; "e#" is f and "b#" ("h#") the c above; every other name without a pitch fails.
    (b"T:d=4,o=5,b=100:h", [(137, 75)]),
    (b"T:d=4,o=5,b=100:H5", [(137, 75)]),
    (b"T:d=4,o=5,b=100:e#", [(131, 75)]),
    (b"T:d=4,o=5,b=100:e#4,f4", [(119, 75), (64, 1), (119, 75)]),
    (b"T:d=4,o=5,b=100:b#", [(138, 75)]),
    (b"T:d=4,o=5,b=100:8h#.6,c7", [(150, 56), (64, 1), (150, 75)]),
    (b"T:d=4,o=5,b=100:b#7", [(162, 75)]),
    (b"T:d=4,o=5,b=100:b#8", None),
    (b"T:d=4,o=5,b=100:p#", None),
    (b"T:d=4,o=5,b=100:8,c", None),
    (b"T:d=4,o=5,b=100:11c", None),
    # 2500 entries fit, 2501 do not; separating pauses count.
    (b"T:d=4,o=5,b=100:" + b"c,d," * 1250, [(126, 75), (128, 75)] * 1250),
    (b"T:d=4,o=5,b=100:" + b"c,d," * 1250 + b"e", None),
    (b"T:d=4,o=5,b=100:" + b"c,d," * 1250 + b"d", None),  # the separating pause is 2501st
    (b"T:d=4,o=5,b=100:" + b"c," * 1250, ([(126, 75), (64, 1)] * 1250)[:-1]),
    (b"T:d=4,o=5,b=100:" + b"c," * 1250 + b"d", ([(126, 75), (64, 1)] * 1250)[:-1]
     + [(128, 75)]),
    (b"T:d=4,o=5,b=100:" + b"c," * 1251, None),
    # Wrapping and odd corners of the scanner.
    (b"T:d=4,o=5,b=2147483647:c,d", [(126, 180), (128, 180)]),  # product -4: -7500 & 0xFF
    (b"T:d=99999999999,o=5,b=100:c", [(126, 1)]),
    (b"T:d=4,o=5,b=-5:c", None),  # "-" ends the tempo at 0
    (b"T:b=4,o=5,d=100:c", [(126, 75)]),
    (b"T:d=4,o=5,b=100:a#.7,16p.", [(160, 112), (64, 28)]),
    (b"T:d=4,o=5,b=100:8c#.5,8C#.5,c#", [(127, 56), (64, 1), (127, 56), (64, 1), (127, 75)]),
    (b"T:d=4,o=5,b=100:\r\n8e,8E.,8e5.", [(130, 37), (64, 1), (130, 56), (64, 1), (130, 37)]),
    (b"T:d=4,o=5,b=100:c.#", [(126, 112)]),
    (b"T:d=4,o=5,b=100:16a9.5", [(135, 18)]),
    (b"T:d=4,o=5,b=100:h4,H#", [(125, 75), (138, 75)]),
    (b"T:d=4,o=5,b=100:16", None),
    (b"T:d=4,o=5,b=100:1", None),
    (b"A:d=1,o=8,b=7:d#8,32d8", None),
    (b"::", None),
    (b"\x00", None),
]


TITLE_CASES = [
    # (source, name, code)
    (b"ab:d=4,o=5,b=100:c", b"ab", b"AB  "),
    (b":d=4,o=5,b=100:c", b"", b"    "),
    (b"1 a9:d=4,o=5,b=100:c", b"1 a9", H("11004119")),
    (b"abcdefghijklmnopqrstuvwxyz0123:d=4,o=5,b=100:c", b"abcdefghijkl", b"ABCD"),
    (b"\xe9a\x01b\r\n:d=4,o=5,b=100:c", b"ab", b"AB  "),
    (b"Test:d=4,o=5,b=120:c,d,e,f", b"Test", b"TEST"),
]

FILE_CASES = [
    # (source, identifier, expected bytes)
    (b"Test:d=4,o=5,b=120:c,d,e,f", 100, H(
        "00000064 00000030 54455354 00000000 05 54657374 00 0002FC09 0A01"
        " 7E3E 0AFE 803E 823E 833E 0A0A402D070BFF FFFFFF")),
    (b"Six:d=4,o=5,b=100:c,d,e,f,g,a", 7, H(
        "00000007 00000034 53495820 00000000 04 536978 00 0002FC09 0A01"
        " 7E4B 0AFE 804B 0A01 824B 834B 0AFE 854B 874B 0A0A402D070BFF")),
    (b":d=4,o=5,b=100:\n", 0, H(
        "00000000 00000024 20202020 00000000 01 00 0002FC09 0A01 0AFE 0A0A402D070BFF FFFFFF")),
    (b":d=4,o=5,b=100:p", 0, H(
        "00000000 00000024 20202020 00000000 01 00 0002FC09 0A01 0AFE 0A0A402D070BFF FFFFFF")),
    (b":d=4,o=5,b=63:1c,d", -2, H(
        "FFFFFFFE 00000028 20202020 00000000 01 00 0002FC09 0A01"
        " 0A01 7EDC 8077 0AFE 0A0A402D070BFF FF")),
    (b":d=4,o=5,b=63:d,1c", 258, H(
        "00000102 00000028 20202020 00000000 01 00 0002FC09 0A01"
        " 8077 0AFE 7EDC 0A0A402D070BFF FFFFFF")),
    # Sums reaching exactly 120 and exactly 200.
    (b":d=4,o=5,b=125:c,d,e", 1, H(
        "00000001 00000028 20202020 00000000 01 00 0002FC09 0A01"
        " 7E3C 0AFE 803C 823C 0A0A402D070BFF FF")),
    (b":d=4,o=5,b=150:c,d,e,f,g", 1, H(
        "00000001 00000030 20202020 00000000 01 00 0002FC09 0A01"
        " 7E32 8032 0AFE 8232 0A01 8332 8532 0AFE 0A0A402D070BFF FF")),
    (b":d=4,o=5,b=100:c,p,p", 1, H(
        "00000001 00000028 20202020 00000000 01 00 0002FC09 0A01"
        " 7E4B 0AFE 404B 0A0A402D070BFF FFFFFF")),
]


def AllSources():
    """Every source of the worked examples, in table order."""
    return ([source for source, _ in NOTE_CASES] + [source for source, _, _ in TITLE_CASES]
            + [source for source, _, _ in FILE_CASES])


def SelfTest():
    failures = []

    def Check(label, actual, expected):
        if actual != expected:
            failures.append("%s\n    expected %r\n    actual   %r" % (label, expected, actual))

    for source, expected in NOTE_CASES:
        try:
            notes = ReadRttl(source).notes
        except NotFitting:
            notes = None
        Check("notes of %r" % source[:60], notes, expected)
    for source, name, code in TITLE_CASES:
        tune = ReadRttl(source)
        Check("name of %r" % source, tune.name, name)
        Check("code of %r" % source, tune.code, code)
    for source, currentId, expected in FILE_CASES:
        Check("RE file of %r, id %d" % (source, currentId), Convert(source, currentId), expected)
    for count in range(0, 60):
        data = Convert(b"T:d=4,o=5,b=100:" + b"c,d," * count + b"\n", 1)
        if len(data) % 4 != 0 or int.from_bytes(data[4:8], "big") != len(data):
            failures.append("length field or fill wrong for %d notes" % (2 * count))

    for failure in failures:
        print("FAILED: " + failure)
    total = len(NOTE_CASES) + len(TITLE_CASES) + len(FILE_CASES) + 60
    print("%d checks, %d failed" % (total, len(failures)))
    return 1 if failures else 0


def WriteCases(folder):
    """The worked examples' sources as files, so another converter can be run over them."""
    for number, source in enumerate(AllSources(), 1):
        with open(os.path.join(folder, "case-%03d.txt" % number), "wb") as caseFile:
            caseFile.write(source)
        print("case-%03d.txt" % number)
    return 0


def ParseId(text):
    try:
        value = int(text, 10)
    except ValueError:
        value = None
    if value is None or not -2**31 <= value < 2**31:
        raise argparse.ArgumentTypeError("'%s' is not a valid integer value" % text)
    return value


def WriteAtomically(path, data):
    """Written beside the target and renamed, so an interrupted run leaves no partial file."""
    folder = os.path.dirname(os.path.abspath(path))
    handle, temporary = tempfile.mkstemp(dir=folder, prefix=".reference-")
    try:
        with os.fdopen(handle, "wb") as outputFile:
            outputFile.write(data)
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


def ConvertPath(source, output, currentId):
    """True when source fitted and output was written."""
    with open(source, "rb") as sourceFile:
        data = sourceFile.read()
    re = Convert(data, currentId)
    if re is None:
        return False
    WriteAtomically(output, re)
    return True


def Main(argv):
    parser = argparse.ArgumentParser(description="Independent RTTL to RE converter.")
    parser.add_argument("--self-test", action="store_true", help="check the worked examples")
    parser.add_argument("--first-id", type=ParseId, default=100, help="identifier of the file")
    parser.add_argument("--into", metavar="DIR", help="convert every SOURCE into DIR")
    parser.add_argument("--write-cases", metavar="DIR", help="write the worked examples' sources")
    parser.add_argument("paths", nargs="*", metavar="SOURCE OUTPUT")
    args = parser.parse_args(argv)
    if args.self_test:
        return SelfTest()
    if args.write_cases is not None:
        return WriteCases(args.write_cases)
    if args.into is None:
        if len(args.paths) != 2:
            parser.error("expected SOURCE and OUTPUT")
        return 0 if ConvertPath(args.paths[0], args.paths[1], args.first_id) else 1
    currentId = args.first_id
    allConverted = True
    for source in args.paths:
        stem = os.path.splitext(os.path.basename(source))[0]
        if ConvertPath(source, os.path.join(args.into, stem + ".re"), currentId):
            currentId = Wrap32(currentId + 1)
        else:
            allConverted = False
    return 0 if allConverted else 1


if __name__ == "__main__":
    try:
        sys.exit(Main(sys.argv[1:]))
    except OSError as error:
        # Exit 1 means "does not fit"; a file fault must not pass for that.
        print("rttl_reference.py: %s" % error, file=sys.stderr)
        sys.exit(2)
