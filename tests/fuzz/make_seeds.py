#!/usr/bin/env python3
"""Writes the fuzzer's seed corpus: small saved states, with and without a capture."""
import math
import pathlib
import struct

ALPHABET = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
PARAMETERS = [("sensitivity", "50.0"), ("swellMs", "1500.0"), ("swellSync", "0.0"), ("swellNote", "2.0"),
              ("reverbType", "0.0"), ("preDelayMs", "0.0"), ("decaySec", "1.5"), ("reverbTone", "0.0"),
              ("srcMs", "1200.0"), ("lowCutOn", "0.0"), ("lowCutHz", "100.0"), ("lowCutSlope", "1.0"),
              ("highCutOn", "0.0"), ("highCutHz", "10000.0"), ("highCutSlope", "1.0"), ("gapMs", "0.0"),
              ("fadeShape", "0.0"), ("offsetMs", "0.0"), ("mode", "0.0"), ("swellGainDb", "0.0")]


def base64_variant(data: bytes) -> str:
    value = int.from_bytes(data, "little")
    count = math.ceil(len(data) * 8 / 6)
    return f"{len(data)}." + "".join(ALPHABET[(value >> (6 * i)) & 63] for i in range(count))


def capture(channels, length, rate, start, omit=()):
    frames = []
    for i in range(length):
        for c in range(channels):
            level = 0.0 if i < length // 4 else 0.5 * math.sin(0.3 * i + c)
            frames.append(struct.pack("<f", level))
    attributes = [("channels", str(channels)), ("length", str(length)), ("sr", rate),
                  ("startTL", str(start)), ("data", base64_variant(b"".join(frames)))]
    return "<CAPTURE " + " ".join(f'{k}="{v}"' for k, v in attributes if k not in omit) + "/>"


def blob(root="PARAMETERS", extra=""):
    params = "".join(f'<PARAM id="{i}" value="{v}"/>' for i, v in PARAMETERS)
    text = f'<?xml version="1.0" encoding="UTF-8"?><{root}>{params}{extra}</{root}>'.encode()
    return struct.pack("<II", 0x21324356, len(text)) + text + b"\0"


seeds = {
    "parameters_only": blob(),
    "stereo_capture_44k": blob(extra=capture(2, 64, "44100.0", 1000)),
    "mono_capture_48k_negative_start": blob(extra=capture(1, 100, "48000.0", -5)),
    "capture_without_rate": blob(extra=capture(2, 40, "", 0, omit=("sr",))),
    "lower_case_root": blob("parameters", capture(2, 16, "22050.0", 7)),
}

folder = pathlib.Path(__file__).parent / "corpus" / "state"
folder.mkdir(parents=True, exist_ok=True)
for name, content in seeds.items():
    (folder / name).write_bytes(content)
