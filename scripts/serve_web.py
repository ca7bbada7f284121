#!/usr/bin/env python3
"""Serves the phone version's page: exactly the files the build lists in
site.txt (nothing else of the build folder, no listings), each with its
precompressed copy (.br, .gz) when the browser takes it.

  serve_web.py DIR [--port N] [--lan]
  serve_web.py DIR --dist OUT

DIR holds the page (build-web/, or a folder made by scripts/web --dist) and
its site.txt. --port 0 takes a free port; the line "serving on PORT" says
which. --lan binds every interface, so a phone on the same network can open
the page, and prints the addresses it can use; the default is 127.0.0.1 only.
--dist copies exactly the page's files (and their list) into OUT, a new or
empty folder, for any static https host.
"""
import argparse
import errno
import http.server
import os
import shutil
import socket
import subprocess
import sys

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".webmanifest": "application/manifest+json",
    ".png": "image/png",
    ".css": "text/css; charset=utf-8",
    ".txt": "text/plain; charset=utf-8",
}
# Best first: what the build writes beside each file, by the encoding's name.
ENCODINGS = (("br", ".br"), ("gzip", ".gz"))


def read_site(root):
    """The page's files, as URL paths, from the build's own list."""
    listed = os.path.join(root, "site.txt")
    try:
        with open(listed, encoding="utf-8") as f:
            names = [line.strip() for line in f if line.strip()]
    except OSError as e:
        sys.exit(f"serve_web: {listed}: {e.strerror} (scripts/web builds the page and its list)")
    site = {}
    for name in names:
        # The list is the build's, but a name that leaves the folder is refused all the same.
        if name.startswith("/") or ".." in name.split("/"):
            sys.exit(f"serve_web: {listed}: '{name}' is not a file of the page")
        site["/" + name] = name
    site["/"] = "index.html"
    return site


def accepted(header):
    """The encodings an Accept-Encoding header allows (q=0 refuses one)."""
    out = set()
    for part in (header or "").split(","):
        bits = [b.strip() for b in part.split(";")]
        name = bits[0].lower()
        q = 1.0
        for b in bits[1:]:
            if b.startswith("q="):
                try:
                    q = float(b[2:])
                except ValueError:
                    q = 0.0
        if name and q > 0:
            out.add(name)
    return out


def handler_for(root, site):
    class Page(http.server.BaseHTTPRequestHandler):
        server_version = "farm-page"
        sys_version = ""
        # HTTP/1.1: browsers revalidate by ETag only on it (every answer has its length).
        protocol_version = "HTTP/1.1"

        def do_GET(self):
            self.answer(body=True)

        def do_HEAD(self):
            self.answer(body=False)

        def answer(self, body):
            path = self.path.split("?", 1)[0].split("#", 1)[0]
            name = site.get(path)
            if name is None:
                self.refuse(404, "not a file of the page")
                return
            file = os.path.join(root, name)
            encoding = None
            take = accepted(self.headers.get("Accept-Encoding"))
            for enc, suffix in ENCODINGS:
                if enc in take and os.path.isfile(file + suffix):
                    encoding, file = enc, file + suffix
                    break
            try:
                with open(file, "rb") as f:
                    st = os.fstat(f.fileno())
                    data = f.read()
            except OSError:
                self.refuse(404, "not built")
                return
            # Asked again each time (no-cache), answered "not modified" when the
            # browser has this very copy: the offline worker's install takes
            # what the page has just downloaded without a second download.
            etag = f'"{st.st_size:x}-{st.st_mtime_ns:x}-{encoding or "identity"}"'
            fresh = etag in [t.strip() for t in (self.headers.get("If-None-Match") or "").split(",")]
            self.sent = 0 if fresh else len(data)
            self.send_response(304 if fresh else 200)
            self.send_header("ETag", etag)
            self.send_header("Vary", "Accept-Encoding")
            self.send_header("Cache-Control", "no-cache")
            if not fresh:
                self.send_header("Content-Type", TYPES.get(os.path.splitext(name)[1], "application/octet-stream"))
                self.send_header("Content-Length", str(len(data)))
                if encoding:
                    self.send_header("Content-Encoding", encoding)
                self.send_header("X-Content-Type-Options", "nosniff")
            self.end_headers()
            if body and not fresh:
                self.wfile.write(data)

        def refuse(self, code, why):
            text = f"{code}: {why}\n".encode()
            self.send_response(code)
            self.send_header("Content-Type", "text/plain; charset=utf-8")
            self.send_header("Content-Length", str(len(text)))
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(text)

        def log_request(self, code="-", size="-"):
            # The bytes of the body sent, for whoever measures a visit.
            super().log_request(code, getattr(self, "sent", size))

        def log_message(self, fmt, *args):
            if os.environ.get("FARM_SERVE_QUIET") != "1":
                sys.stderr.write("%s %s\n" % (self.address_string(), fmt % args))

    return Page


def lan_addresses():
    """IPv4 addresses of this machine that another device may reach, the one the default route uses first."""
    found = []
    try:
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            s.connect(("192.0.2.1", 9))  # no packet is sent: this only picks the outgoing interface
            found.append(s.getsockname()[0])
    except OSError:
        pass
    try:
        out = subprocess.run(["hostname", "-I"], capture_output=True, text=True, timeout=5).stdout
        found += [a for a in out.split() if "." in a]
    except (OSError, subprocess.SubprocessError):
        pass
    seen = []
    for a in found:
        if a not in seen and not a.startswith("127."):
            seen.append(a)
    return seen


def dist(root, site, out):
    if os.path.lexists(out) and (not os.path.isdir(out) or os.listdir(out)):
        sys.exit(f"serve_web: {out}: not a new or empty folder (the page's files go into a clean one)")
    names = sorted(set(site.values())) + ["site.txt"]
    for name in names:
        target = os.path.join(out, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        try:
            shutil.copyfile(os.path.join(root, name), target)
        except OSError as e:
            sys.exit(f"serve_web: cannot copy {name}: {e.strerror}")
    print(f"The page's {len(names) - 1} files are in {out}: put them on an https host.")


def main():
    ap = argparse.ArgumentParser(description="Serves the phone version's page.")
    ap.add_argument("root")
    ap.add_argument("--port", type=int, default=8080)
    ap.add_argument("--lan", action="store_true")
    ap.add_argument("--dist", metavar="OUT")
    args = ap.parse_args()
    if not 0 <= args.port <= 65535:
        sys.exit(f"serve_web: {args.port} is not a port number")
    root = os.path.abspath(args.root)
    site = read_site(root)
    if args.dist:
        dist(root, site, args.dist)
        return
    host = "0.0.0.0" if args.lan else "127.0.0.1"
    try:
        server = http.server.ThreadingHTTPServer((host, args.port), handler_for(root, site))
    except OSError as e:
        if e.errno == errno.EADDRINUSE:
            sys.exit(f"serve_web: port {args.port} is taken (another server runs there); "
                     f"stop it or pick another port, for example {args.port + 1 if args.port < 65535 else 8080}")
        if e.errno == errno.EACCES:
            sys.exit(f"serve_web: port {args.port} needs more rights than this account has; pick one above 1023")
        sys.exit(f"serve_web: cannot listen on {host} port {args.port}: {e.strerror}")
    port = server.server_address[1]
    print(f"serving on {port}", flush=True)
    print(f"The phone version: http://127.0.0.1:{port}/  (Ctrl-C stops the server)", flush=True)
    if args.lan:
        addrs = lan_addresses()
        if not addrs:
            print("No network address found: is this machine on a network?", flush=True)
        for a in addrs:
            print(f"  on this network: http://{a}:{port}/", flush=True)
        if addrs:
            print("Over plain http a phone plays the page; installing it and playing offline need https"
                  " (scripts/web --dist DIR makes a folder for any https host).", flush=True)
            try:
                subprocess.run(["qrencode", "-t", "ANSIUTF8", f"http://{addrs[0]}:{port}/"], check=False, timeout=10)
            except (OSError, subprocess.SubprocessError):
                print("(qrencode is missing: scripts/setup installs it)", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
