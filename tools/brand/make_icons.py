#!/usr/bin/env python3
"""Makes the product's icon files from the mark public/brand/vellumry-icon.svg.

Writes public/favicon.svg (the same bytes), public/brand/vellumry-favicon.ico (seven 32-bit
PNG images, 16 to 256 px) and public/brand/vellumry-icon-512.png. The results are committed;
run this again after changing the mark. Needs rsvg-convert (Debian: librsvg2-bin).
"""
import pathlib
import shutil
import struct
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[2]
MARK = ROOT / "public/brand/vellumry-icon.svg"
FAVICON_SVG = ROOT / "public/favicon.svg"
ICO = ROOT / "public/brand/vellumry-favicon.ico"
LARGE_PNG = ROOT / "public/brand/vellumry-icon-512.png"
ICO_SIZES = (16, 24, 32, 48, 64, 128, 256)


def render(size: int, folder: pathlib.Path) -> bytes:
    out = folder / f"{size}.png"
    subprocess.run(["rsvg-convert", "--width", str(size), "--height", str(size),
                    "--format", "png", "--output", str(out), str(MARK)], check=True)
    png = out.read_bytes()
    # IHDR: width, height, bit depth, colour type (6 = RGBA); an ICO entry says 32 bits per pixel.
    if png[:8] != b"\x89PNG\r\n\x1a\n" or png[12:16] != b"IHDR":
        sys.exit(f"rsvg-convert did not write a PNG for {size} px.")
    width, height, depth, colour = struct.unpack(">IIBB", png[16:26])
    if (width, height, depth, colour) != (size, size, 8, 6):
        sys.exit(f"The {size} px image is {width}x{height}, depth {depth}, colour type {colour}; "
                 "an 8-bit RGBA image was expected.")
    return png


def ico(images: list[tuple[int, bytes]]) -> bytes:
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries, bodies = b"", b""
    for size, png in images:
        side = 0 if size == 256 else size  # 0 stands for 256 in an ICO directory
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(png), offset)
        bodies += png
        offset += len(png)
    return header + entries + bodies


def main() -> None:
    if shutil.which("rsvg-convert") is None:
        sys.exit("rsvg-convert is missing; install it with: apt-get install librsvg2-bin")
    FAVICON_SVG.write_bytes(MARK.read_bytes())
    with tempfile.TemporaryDirectory() as temp:
        folder = pathlib.Path(temp)
        ICO.write_bytes(ico([(size, render(size, folder)) for size in ICO_SIZES]))
        LARGE_PNG.write_bytes(render(512, folder))
    for path in (FAVICON_SVG, ICO, LARGE_PNG):
        print(f"wrote {path.relative_to(ROOT)} ({path.stat().st_size} bytes)")


if __name__ == "__main__":
    main()
