#!/usr/bin/env python3
"""Draw the product logos of main.db with ImageMagick.

  logo.png  200x64, a light card with rounded (transparent) corners: the main window's logo
  logo.gif  135x53, animated: played while a page loads (the quill writes)
  logo.bmp  160x40, 24-bit: the first entry of the tray menu

The mark is a teal disc with a white quill and an orange drop of ink; the word "Quillmart"
is set in DejaVu Sans Bold, "Quill" in ink blue and "mart" in the accent orange.

usage: gen_logo.py CONVERT OUT_DIR
"""
import math
import pathlib
import shutil
import subprocess
import sys
import tempfile

TEAL = "#12706a"
TEAL_LIGHT = "#1f9e8f"
INK = "#1d3557"
ACCENT = "#e76f51"
WHITE = "#ffffff"

# Output must not change from one build to the next: no time stamps, no comments.
STABLE = ["-strip", "-define", "png:exclude-chunks=date,time,tIME"]


def font_file():
    try:
        found = subprocess.run(["fc-match", "-f", "%{file}", "DejaVu Sans:bold"],
                               capture_output=True, text=True, check=True).stdout.strip()
        if found:
            return found
    except (OSError, subprocess.CalledProcessError):
        pass
    debian = pathlib.Path("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf")
    return str(debian) if debian.exists() else "DejaVu-Sans-Bold"


def quill_path(size, angle):
    """MVG drawing of the mark in a square of the given size; angle tilts the quill (degrees)."""
    s = size / 64.0
    c = 32 * s

    def pt(x, y):
        # rotate about the nib so the quill sways while it writes
        nx, ny = 17 * s, 50 * s
        a = math.radians(angle)
        dx, dy = x * s - nx, y * s - ny
        return f"{nx + dx * math.cos(a) - dy * math.sin(a):.2f},{ny + dx * math.sin(a) + dy * math.cos(a):.2f}"

    return " ".join([
        f"fill '{TEAL}' stroke none circle {c:.2f},{c:.2f} {c:.2f},{1 * s:.2f}",
        f"fill '{TEAL_LIGHT}' circle {c:.2f},{c:.2f} {c:.2f},{6 * s:.2f}",
        f"fill '{TEAL}' circle {c + 2 * s:.2f},{c + 2 * s:.2f} {c + 2 * s:.2f},{7.5 * s:.2f}",
        # the vane of the feather
        f"fill '{WHITE}' path 'M {pt(49, 8)} C {pt(34, 12)} {pt(22, 28)} {pt(19, 47)} "
        f"L {pt(23, 45)} C {pt(30, 40)} {pt(38, 36)} {pt(41, 30)} "
        f"L {pt(36, 30)} C {pt(42, 25)} {pt(46, 18)} {pt(49, 8)} Z'",
        # the shaft and the nib
        f"stroke '{WHITE}' stroke-width {max(1.0, 1.6 * s):.2f} stroke-linecap round fill none "
        f"line {pt(47, 11)} {pt(17, 50)}",
        f"stroke none fill '{ACCENT}' circle {pt(15, 53)} {pt(15, 53 - 3.2)}",
    ])


def run(convert, *args):
    subprocess.run([convert, *map(str, args)], check=True)


def word(convert, font, points, width, out):
    """'Quill' and 'mart' in their two colours, side by side on transparency, at most width wide."""
    run(convert, "-background", "none", "-font", font, "-pointsize", points,
        "(", "-fill", INK, "label:Quill", ")",
        "(", "-fill", ACCENT, "label:mart", ")",
        "+append", "-trim", "+repage", "-resize", f"{width}x>", out)


def mark(convert, size, angle, out):
    run(convert, "-size", f"{size}x{size}", "xc:none", "-draw", quill_path(size, angle), out)


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    convert = sys.argv[1]
    out = pathlib.Path(sys.argv[2])
    out.mkdir(parents=True, exist_ok=True)
    font = font_file()
    work = pathlib.Path(tempfile.mkdtemp(prefix="qmlogo"))
    try:
        # logo.png: mark, word and a line of tagline
        mark(convert, 56, 0, work / "mark56.png")
        word(convert, font, 30, 132, work / "word30.png")
        # a light card behind it keeps the ink-blue word readable on dark skins too
        run(convert, "-size", "200x64", "xc:none",
            "-fill", "rgba(255,255,255,0.93)", "-stroke", "#d8e2e0",
            "-draw", "roundrectangle 0,0 199,63 9,9", "-stroke", "none",
            work / "mark56.png", "-geometry", "+4+4", "-composite",
            work / "word30.png", "-geometry", "+64+10", "-composite",
            "-font", font, "-pointsize", "10.5", "-fill", TEAL, "-annotate", "+66+50", "BUSINESS BOARD",
            *STABLE, out / "logo.png")

        # logo.gif: the quill sways and writes a line under the word, on a white card
        mark(convert, 40, 0, work / "mark40.png")
        word(convert, font, 19, 82, work / "word19.png")
        frames = []
        steps = 12
        for i in range(steps):
            phase = i / steps
            angle = 9 * math.sin(2 * math.pi * phase)
            mark(convert, 40, angle, work / f"m{i}.png")
            length = int(round(80 * (0.5 - 0.5 * math.cos(2 * math.pi * phase))))
            frame = work / f"f{i:02d}.png"
            draw = f"stroke '{ACCENT}' stroke-width 2 stroke-linecap round line 49,38 {49 + max(length, 1)},38"
            run(convert, "-size", "135x53", f"xc:{WHITE}",
                "-fill", "none", "-stroke", "#d8e2e0", "-draw", "roundrectangle 0,0 134,52 6,6",
                work / f"m{i}.png", "-geometry", "+5+6", "-composite",
                work / "word19.png", "-geometry", "+49+13", "-composite",
                "-draw", draw, frame)
            frames.append(frame)
        run(convert, "-delay", "8", "-loop", "0", *frames, "-layers", "Optimize", *STABLE[:1], out / "logo.gif")

        # logo.bmp: 24-bit, white behind, for the tray menu
        mark(convert, 34, 0, work / "mark34.png")
        word(convert, font, 20, 110, work / "word20.png")
        run(convert, "-size", "160x40", f"xc:{WHITE}",
            work / "mark34.png", "-geometry", "+4+3", "-composite",
            work / "word20.png", "-geometry", "+44+10", "-composite",
            "-alpha", "off", "-type", "TrueColor", "-strip", f"BMP3:{out / 'logo.bmp'}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
