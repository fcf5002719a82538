"""Independent reference pixels for the lossless corpus files, made with Pillow.

Usage: pil_oracle.py OUTDIR FILE...   For the i-th FILE writes OUTDIR/i.rgba:
uint32 width, uint32 height (little-endian), uint8 tolerance (255: no reference), then
width*height RGBA bytes, rows top to bottom, of the first frame. PNG gamma is applied the way
the engine's reader does (screen gamma 2.2), so those files get a small tolerance.
"""
import struct
import sys

from PIL import Image


def gamma_table(file_gamma):
    exponent = 1.0 / (file_gamma * 2.2)
    return [round(255.0 * (v / 255.0) ** exponent) for v in range(256)]


def reference(path):
    im = Image.open(path)
    im.seek(0)
    im.load()
    w, h = im.size
    tolerance = 0
    gamma = im.info.get("gamma") if im.format == "PNG" else None
    if gamma and abs(gamma * 2.2 - 1.0) <= 0.01:
        gamma = None
    if im.mode in ("I", "I;16", "I;16B"):
        # 16-bit grey: the reader corrects gamma before dropping the low byte.
        trns = im.info.get("transparency")
        exponent = 1.0 / (gamma * 2.2) if gamma else 1.0
        rgba = bytearray()
        for v16 in im.getdata():
            v8 = round(255.0 * (v16 / 65535.0) ** exponent) if gamma else v16 >> 8
            rgba += bytes([v8, v8, v8, 0 if trns is not None and v16 == trns else 255])
        return w, h, 3 if gamma else 0, bytes(rgba)
    else:
        if im.format == "PNG" and "transparency" in im.info and im.mode == "RGB" and \
                isinstance(im.info["transparency"], tuple) and max(im.info["transparency"]) > 255:
            return w, h, 255, b""
        data = im.convert("RGBA").tobytes()
    if gamma:
        table = gamma_table(gamma)
        buf = bytearray(data)
        for i in range(0, len(buf), 4):
            buf[i] = table[buf[i]]
            buf[i + 1] = table[buf[i + 1]]
            buf[i + 2] = table[buf[i + 2]]
        data = bytes(buf)
        tolerance = 3
    return w, h, tolerance, data


def main():
    out = sys.argv[1]
    for i, path in enumerate(sys.argv[2:]):
        try:
            w, h, tol, data = reference(path)
        except Exception:  # no reference for files Pillow cannot read
            w, h, tol, data = 0, 0, 255, b""
        with open(f"{out}/{i}.rgba", "wb") as f:
            f.write(struct.pack("<IIB", w, h, tol))
            f.write(data)


main()
