#!/usr/bin/env python3
"""Writes the library's BLACK.bmp (one opaque black pixel, 32 bits) and SND.wav (the
new-mail chime: PCM, mono, 11025 Hz, 8 bits, about 1.7 s) into the given folder."""
import math
import struct
import sys
import wave


def black_pixel(path):
    pixels = bytes([0, 0, 0, 255])  # blue, green, red, alpha
    info = struct.pack('<IiiHHIIiiII', 40, 1, 1, 1, 32, 0, len(pixels), 2835, 2835, 0, 0)
    header = b'BM' + struct.pack('<IHHI', 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    with open(path, 'wb') as f:
        f.write(header + info + pixels)


def chime(path):
    rate = 11025
    seconds = 1.7
    # Two bell-like notes (a rising major sixth), each with a soft attack, a long decay
    # and a quiet octave partial.
    notes = [(0.00, 659.25), (0.16, 1046.5)]
    frames = bytearray()
    for n in range(int(rate * seconds)):
        t = n / rate
        v = 0.0
        for start, freq in notes:
            if t < start:
                continue
            u = t - start
            envelope = min(1.0, u / 0.008) * math.exp(-u * 3.2)
            v += envelope * (math.sin(2 * math.pi * freq * u) + 0.3 * math.sin(2 * math.pi * 2 * freq * u))
        v *= 0.36
        fade = min(1.0, (seconds - t) / 0.05)  # no click at the end
        frames.append(max(0, min(255, int(round(128 + 127 * v * fade)))))
    with wave.open(path, 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(1)
        w.setframerate(rate)
        w.writeframes(bytes(frames))


if __name__ == '__main__':
    folder = sys.argv[1] if len(sys.argv) > 1 else '.'
    black_pixel(folder + '/BLACK.bmp')
    chime(folder + '/SND.wav')
