#!/usr/bin/env python3
"""Draws a take and its swells as one waveform picture (PNG), for the README and for a quick look.

    scripts/waveform-png.py take.wav take_swells.wav picture.png [--width 900] [--height 220]
                            [--lead-in SAMPLES]

The swells file starts a lead-in before the take (quorvane-render --every-phrase reports it, and
writes it into <name>_phrases.csv as the earliest swell start): the take is drawn from the lead-in
on, so both line up. Without --lead-in it is read from the phrase table beside the swells file.
Only Python's standard library is used.
"""
import argparse
import csv
import os
import struct
import sys
import wave
import zlib

BACKGROUND = (24, 26, 31)
TAKE = (120, 170, 220)
SWELL = (255, 150, 60)
AXIS = (70, 74, 84)


def read_mono(path):
    """The file's samples as floats in -1..1, channels averaged, and its sample rate."""
    try:
        with wave.open(path, "rb") as f:
            width, channels, frames, rate = f.getsampwidth(), f.getnchannels(), f.getnframes(), f.getframerate()
            data = f.readframes(frames)
    except (OSError, EOFError, wave.Error) as error:
        sys.exit(f"waveform-png: cannot read {path}: {error}")
    if width not in (2, 3, 4):
        sys.exit(f"{path}: {8 * width}-bit samples are not read here (16, 24 or 32-bit PCM)")
    scale = float(1 << (8 * width - 1))
    step = width * channels
    samples = []
    for i in range(0, len(data) - step + 1, step):
        total = 0
        for c in range(channels):
            chunk = data[i + c * width:i + (c + 1) * width]
            if width == 3:
                chunk += b"\xff" if chunk[2] & 0x80 else b"\x00"
            total += int.from_bytes(chunk, "little", signed=True)
        samples.append(total / channels / scale)
    return samples, rate


def lead_in_from_table(swells_path, rate):
    """The lead-in in samples, from the phrase table beside the swells file; None without one."""
    suffix = "_swells.wav"
    if not swells_path.endswith(suffix):
        return None
    table = swells_path[: -len(suffix)] + "_phrases.csv"
    if not os.path.exists(table):
        return None
    with open(table, newline="") as f:
        starts = [float(row["swell_start_s"]) for row in csv.DictReader(f) if row.get("swell_start_s")]
    return max(0, round(-min(starts) * rate)) if starts else 0


def columns(samples, offset, total, width):
    """Per pixel column, the lowest and highest sample it covers; the samples start at `offset`."""
    result = []
    for x in range(width):
        first = x * total // width - offset
        last = (x + 1) * total // width - offset
        part = samples[max(0, first):max(0, last)]
        result.append((min(part), max(part)) if part else None)
    return result


def write_png(path, pixels, width, height):
    rows = b"".join(b"\x00" + bytes(c for p in pixels[y * width:(y + 1) * width] for c in p) for y in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(rows, 9)))
        f.write(chunk(b"IEND", b""))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("take")
    parser.add_argument("swells")
    parser.add_argument("picture")
    parser.add_argument("--width", type=int, default=900)
    parser.add_argument("--height", type=int, default=220)
    parser.add_argument("--lead-in", type=int, help="samples of the swells file before the take")
    args = parser.parse_args()
    if args.width < 16 or args.height < 16 or args.width * args.height > 100_000_000:
        sys.exit("waveform-png: the picture needs a width and a height of at least 16 pixels")

    (take, take_rate), (swells, rate) = read_mono(args.take), read_mono(args.swells)
    if take_rate != rate:
        sys.exit("waveform-png: the take and the swells file have different sample rates")
    lead_in = args.lead_in if args.lead_in is not None else lead_in_from_table(args.swells, rate)
    if lead_in is None:
        lead_in = max(0, len(swells) - len(take))  # exact unless a swell outlasts the take

    width, height = args.width, args.height
    middle = height // 2
    pixels = [BACKGROUND] * (width * height)
    for x in range(width):
        pixels[middle * width + x] = AXIS

    def draw(cols, colour):
        for x, col in enumerate(cols):
            if col is None or col == (0.0, 0.0):
                continue  # silence leaves the axis showing
            low, high = col
            top = max(0, min(height - 1, int(middle - high * (middle - 2))))
            bottom = max(0, min(height - 1, int(middle - low * (middle - 2))))
            for y in range(top, bottom + 1):
                pixels[y * width + x] = colour

    total = max(len(swells), lead_in + len(take))
    draw(columns(take, lead_in, total, width), TAKE)
    draw(columns(swells, 0, total, width), SWELL)
    write_png(args.picture, pixels, width, height)


if __name__ == "__main__":
    main()
