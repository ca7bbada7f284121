#!/usr/bin/env python3
"""Makes the phone version's page around the linked game, in the build folder:
the icons (drawn here, in the game's colours), the app script and the
offline worker stamped with this build's name, the shipped pages, the list
of the page's files (site.txt: what --serve serves and --dist copies) and
the compressed copies the server sends.

  make_site.py SOURCE_WEB_DIR CONTENT_DIR BUILD_DIR

The build's name is derived from the content of every file of the page, so
a worker never mixes the wasm of one build with the data of another.
"""
import gzip
import hashlib
import json
import os
import shutil
import subprocess
import sys

# The game's colours: the menu's field green, its sky and the tractor's red.
FIELD = "#2d5a27"
FIELD_LIGHT = "#4f8a2b"
SKY = "#8fd3f4"
SUN = "#ffd23f"
RED = "#d23b2a"
TYRE = "#262626"
HUB = "#f2c230"

# Made by the link: the game itself.
GAME = ["farm.js", "farm.wasm", "farm.data", "index.html"]
# Written as they stand from src/web/ (app.js and sw.js are stamped).
STATIC = ["manifest.webmanifest", "record.js"]  # record.js: ?record only
PAGES_FROM_CONTENT = "pages"  # the menu's three addresses, their style and back link: content/pages/
ICONS = {"icons/icon-192.png": (192, False), "icons/icon-512.png": (512, False),
         "icons/icon-maskable-512.png": (512, True), "icons/favicon-32.png": (32, False)}
# Compressed copies of what compresses (the icons are PNG already).
COMPRESS = (".js", ".wasm", ".data", ".html", ".webmanifest", ".css")


def icon_drawing(size, maskable):
    """The icon: a red tractor on a ploughed field under a sun. Maskable: the
    field fills the square and the tractor keeps to the middle, where every
    phone's mask leaves it whole."""
    k = size / 512.0
    inner = 0.72 if maskable else 1.0
    # Picture coordinates are on 512; the tractor scales about the middle.
    def t(x, y):
        return (256 + (x - 256) * inner) * k, (256 + (y - 256) * inner) * k

    def pt(x, y):
        a, b = t(x, y)
        return f"{a:.2f},{b:.2f}"

    def r(v):
        return v * inner * k

    lines = [f"viewbox 0 0 {size} {size}", "stroke none",
             f"fill '{SKY}' rectangle 0,0 {size},{size}"]
    # The field: the lower part, furrows running to the horizon.
    hy = t(0, 300)[1]
    lines.append(f"fill '{FIELD}' rectangle 0,{hy:.2f} {size},{size}")
    for i in range(-6, 7):
        top, bottom = t(256 + i * 26, 300)[0], (256 + i * 120) * k
        lines.append(f"fill '{FIELD_LIGHT}' polygon {top - 6 * k:.2f},{hy:.2f} {top + 6 * k:.2f},{hy:.2f} "
                     f"{bottom + 18 * k:.2f},{size} {bottom - 18 * k:.2f},{size}")
    sx, sy = pt(390, 120), pt(390, 120 + 46)
    lines.append(f"fill '{SUN}' circle {sx} {sy}")
    # The tractor: bonnet, cab with its window, exhaust, two wheels.
    lines.append(f"fill '{RED}' roundrectangle {pt(120, 238)} {pt(318, 318)} {r(14):.2f},{r(14):.2f}")
    lines.append(f"fill '{RED}' roundrectangle {pt(284, 150)} {pt(392, 318)} {r(14):.2f},{r(14):.2f}")
    lines.append(f"fill '{SKY}' roundrectangle {pt(302, 170)} {pt(374, 236)} {r(8):.2f},{r(8):.2f}")
    lines.append(f"fill '{TYRE}' rectangle {pt(162, 188)} {pt(178, 240)}")
    lines.append(f"fill '{TYRE}' circle {pt(338, 330)} {pt(338, 330 + 82)}")
    lines.append(f"fill '{HUB}' circle {pt(338, 330)} {pt(338, 330 + 34)}")
    lines.append(f"fill '{TYRE}' circle {pt(168, 350)} {pt(168, 350 + 50)}")
    lines.append(f"fill '{HUB}' circle {pt(168, 350)} {pt(168, 350 + 20)}")
    return "\n".join(lines) + "\n"


def draw_icon(path, size, maskable):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    # ImageMagick (scripts/setup installs it) draws the vector picture; the
    # plain icons get rounded corners, the maskable one is left square for
    # the phone to cut.
    corner = 96 * size / 512
    shape = [] if maskable else [
        "(", "-size", f"{size}x{size}", "xc:none", "-fill", "white", "-draw",
        f"roundrectangle 0,0 {size - 1},{size - 1} {corner:.2f},{corner:.2f}", ")",
        "-compose", "DstIn", "-composite"]
    subprocess.run(["convert", "-size", f"{size}x{size}", "-background", "none", "mvg:-", *shape,
                    "-strip", "-depth", "8", "-define", "png:exclude-chunks=date,time", f"png:{path}"],
                   input=icon_drawing(size, maskable).encode(), check=True)


def write_if_changed(path, data):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except OSError:
        pass
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def compress(path):
    """path.gz always; path.br where the machine has brotli (scripts/setup installs it)."""
    data = read(path)
    gz = path + ".gz"
    if not os.path.exists(gz) or os.path.getmtime(gz) < os.path.getmtime(path):
        write_if_changed(gz, gzip.compress(data, compresslevel=9, mtime=0))
    br = path + ".br"
    if shutil.which("brotli"):
        if not os.path.exists(br) or os.path.getmtime(br) < os.path.getmtime(path):
            subprocess.run(["brotli", "-f", "-q", "11", "-o", br, path], check=True)
    elif os.path.exists(br):
        os.remove(br)  # a stale copy would be sent for a newer file


def main():
    src, content, out = sys.argv[1:4]
    pages = sorted("pages/" + n for n in os.listdir(os.path.join(content, PAGES_FROM_CONTENT)) if n.endswith((".html", ".css", ".js")))
    for name in STATIC:
        write_if_changed(os.path.join(out, name), read(os.path.join(src, name)))
    for name in pages:
        write_if_changed(os.path.join(out, name), read(os.path.join(content, name)))
    for name, (size, maskable) in ICONS.items():
        draw_icon(os.path.join(out, name), size, maskable)

    # The build's name, from everything the page is made of.
    files = GAME + STATIC + pages + sorted(ICONS)
    digest = {n: hashlib.sha256(read(os.path.join(out, n))).hexdigest() for n in files}
    # The page's storage names go above app.js, which every page loads first.
    app_src = read(os.path.join(src, "store_names.js")) + read(os.path.join(src, "app.js"))
    sw_src = read(os.path.join(src, "sw.js"))
    whole = hashlib.sha256()
    for n in files:
        whole.update(f"{n}\0{digest[n]}\n".encode())
    whole.update(hashlib.sha256(app_src).digest() + hashlib.sha256(sw_src).digest())
    build = whole.hexdigest()[:16]
    sizes = {n: os.path.getsize(os.path.join(out, n)) for n in ("farm.js", "farm.wasm", "farm.data")}
    stamp = json.dumps({"id": build, "sizes": sizes}, sort_keys=True)
    write_if_changed(os.path.join(out, "app.js"), f"var farmBuild = {stamp};\n".encode() + app_src)
    files.append("app.js")
    digest["app.js"] = hashlib.sha256(read(os.path.join(out, "app.js"))).hexdigest()
    precache = json.dumps({n: digest[n] for n in files}, indent=1, sort_keys=True)
    write_if_changed(os.path.join(out, "sw.js"),
                     f"const BUILD = '{build}';\nconst FILES = {precache};\n".encode() + sw_src)
    files.append("sw.js")
    for n in files:
        if n.endswith(COMPRESS):
            compress(os.path.join(out, n))
    write_if_changed(os.path.join(out, "site.txt"), ("\n".join(files) + "\n").encode())
    print(f"the page: {len(files)} files, build {build}")


if __name__ == "__main__":
    main()
