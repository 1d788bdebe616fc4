#!/usr/bin/env python3
"""Writes the fuzzers' seed corpora: saved states (with and without a capture, and with costly
XML), impulse-response files and preset files."""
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


def many_attributes(count):
    names = "".join(f' a{i}="0"' for i in range(count))
    return f'<PARAM id="sensitivity" value="3"{names}/>'


def wav(channels, samples):
    data = b"".join(struct.pack("<h", int(8000 * math.sin(0.2 * i + c))) for i in range(samples) for c in range(channels))
    fmt = struct.pack("<HHIIHH", 1, channels, 48000, 48000 * channels * 2, channels * 2, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def aiff(channels, samples):
    data = b"".join(struct.pack(">h", int(8000 * math.sin(0.2 * i + c))) for i in range(samples) for c in range(channels))
    rate = bytes([0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0])  # 48000 as an 80-bit float
    comm = struct.pack(">hIh", channels, samples, 16) + rate
    ssnd = struct.pack(">II", 0, 0) + data
    body = b"AIFF" + b"COMM" + struct.pack(">I", len(comm)) + comm + b"SSND" + struct.pack(">I", len(ssnd)) + ssnd
    return b"FORM" + struct.pack(">I", len(body)) + body


seeds = {
    "parameters_only": blob(),
    "many_attributes": blob(extra=many_attributes(3000)),
    "deep_nesting": blob(extra="<a>" * 40 + "</a>" * 40),
    "many_captures": blob(extra='<CAPTURE channels="1"/>' * 2000),
    "stereo_capture_44k": blob(extra=capture(2, 64, "44100.0", 1000)),
    "mono_capture_48k_negative_start": blob(extra=capture(1, 100, "48000.0", -5)),
    "capture_without_rate": blob(extra=capture(2, 40, "", 0, omit=("sr",))),
    "lower_case_root": blob("parameters", capture(2, 16, "22050.0", 7)),
}

# The impulse-response harness takes the extension from the first byte: 0 WAV, 1 AIFF, 2 AIF.
impulse_responses = {
    "mono_wav": b"\x00" + wav(1, 64),
    "stereo_wav": b"\x00" + wav(2, 64),
    "mono_aiff": b"\x01" + aiff(1, 64),
    "stereo_aif": b"\x02" + aiff(2, 64),
}

params = "".join(f'<PARAM id="{i}" value="{v}"/>' for i, v in PARAMETERS)
presets = {
    "factory_like": f'<?xml version="1.0" encoding="UTF-8"?>\n<PARAMETERS>{params}</PARAMETERS>\n'.encode(),
    "lower_case_root": f"<parameters>{params}</parameters>".encode(),
    "with_capture": f"<PARAMETERS>{params}{capture(1, 16, '48000.0', 0)}</PARAMETERS>".encode(),
    "many_attributes": f"<PARAMETERS>{many_attributes(3000)}</PARAMETERS>".encode(),
}

for corpus, files in (("state", seeds), ("impulse_response", impulse_responses), ("preset", presets)):
    folder = pathlib.Path(__file__).parent / "corpus" / corpus
    folder.mkdir(parents=True, exist_ok=True)
    for name, content in files.items():
        (folder / name).write_bytes(content)
