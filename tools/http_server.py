#!/usr/bin/python3
"""A small scripted HTTP server for the download tests and the benchmark.

Serves the files below --root on --host (127.0.0.1 unless given) and prints the port it is
bound to on its first line of output. An HTTP/1.0 request gets an HTTP/1.0 answer and the
connection closes after it; an HTTP/1.1 request (without "Connection: close") gets an HTTP/1.1
answer and, after a whole "ok" or "status" answer, the connection stays open for the next
request. A path's behaviour comes from the routes file (--routes), read afresh for every
request; one route per line: "<path> <behaviour> [argument]".

    ok              200 with Content-Length and the whole file (the default for an existing file;
                    a missing file gets 404), with an ETag and a Last-Modified. A request with
                    "Range: bytes=N-" gets 206 with the rest from N and its Content-Range, unless
                    its If-Range names neither validator (then 200 and the whole file)
    norange         as ok, but every Range is ignored: 200 and the whole file
    badrange        as ok, but a Range request gets 206 with the whole file and
                    "Content-Range: bytes 0-<last>/<length>"
    cut N[,N...] [norange|badrange]
                    as ok (or as norange, badrange), but the k-th request of the path ends its
                    body at byte N (the k-th number, counted from the file's start) and closes
                    the connection; the requests after the last number are answered whole
    cutthen N S     the first request as "cut N", every later one answered with status S
    nolength        200 without Content-Length; the end of the connection ends the body
    status N        answers N with a short body (a 3xx also names a Location)
    redirect N URL  answers N (a 3xx) with Location: URL
    short N         announces the file's length and sends N bytes less, then closes
    long N          announces the file's length and sends N bytes more
    drop N          announces the file's length, sends N bytes and, a second later, resets the
                    connection
    slow MS         sends the file in pieces of 1024 bytes, MS milliseconds apart
    drip MS         announces the file's length and sends it one byte at a time, MS milliseconds
                    apart
    stall N         announces the file's length, sends N bytes, then nothing more (the connection
                    stays open until the client closes it)
    endless         200 without Content-Length; the file, then "+" bytes without end
    silent          reads the request and never answers (the connection stays open until the
                    client closes it)

With --log FILE, each accepted connection writes "CONNECT\n" and each request
"REQUEST <n>\n" followed by the n raw bytes of the request as received (request line and
headers, up to and including the blank line) and "\n", before the server answers; after the
answers of ok, norange, badrange, cut and cutthen, "SENT <n>\n" with the bytes of the body sent.

With --tls NAME it speaks HTTPS with the certificate and key of $Q3_TEST_CERTS/NAME.pem (made by
tools/make_test_certs.py; tools/test-ca sets Q3_TEST_CERTS). A client that refuses the
certificate ends the handshake: the connection is logged, no request.
"""
import argparse
import email.utils
import http
import os
import socket
import socketserver
import ssl
import struct
import sys
import threading
import time
import urllib.parse


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--routes")
    parser.add_argument("--log")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--tls")
    args = parser.parse_args()
    context = None
    if args.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(os.environ["Q3_TEST_CERTS"], args.tls + ".pem"))

    root = os.path.realpath(args.root)
    log_lock = threading.Lock()
    seen_lock = threading.Lock()
    seen = {}  # path: requests answered so far

    def log(data):
        if not args.log:
            return
        with log_lock:
            with open(args.log, "ab") as f:
                f.write(data)

    def routes():
        table = {}
        if args.routes and os.path.exists(args.routes):
            with open(args.routes, encoding="utf-8") as f:
                for line in f:
                    parts = line.split()
                    if len(parts) >= 2:
                        table[parts[0]] = parts[1:]
        return table

    class Handler(socketserver.BaseRequestHandler):
        def setup(self):
            if context is not None:
                self.request.settimeout(30)
                try:
                    self.request = context.wrap_socket(self.request, server_side=True)
                except (ssl.SSLError, OSError):
                    self.request = None
                    log(b"CONNECT\n")

        def finish(self):
            if context is not None and self.request is not None:
                try:
                    self.request.close()
                except OSError:
                    pass

        def handle(self):
            if self.request is None:
                return  # the handshake failed
            log(b"CONNECT\n")
            self.pending = b""
            while self.answer_one():
                pass

        def answer_one(self):
            """Answers one request; true when the connection stays open for another."""
            sock = self.request
            raw = self.pending
            while b"\r\n\r\n" not in raw and len(raw) < 65536:
                try:
                    chunk = sock.recv(4096)
                except OSError:
                    chunk = b""
                if not chunk:
                    break
                raw += chunk
            end = raw.find(b"\r\n\r\n")
            if end < 0 and not raw and self.pending == b"" and getattr(self, "answered", False):
                return False  # the client closed a kept connection
            request = raw[: end + 4] if end >= 0 else raw
            self.pending = raw[end + 4 :] if end >= 0 else b""
            log(b"REQUEST %d\n" % len(request) + request + b"\n")
            if end < 0:
                return False
            self.answered = True
            first = request.split(b"\r\n", 1)[0].split(b" ")
            try:
                target = first[1].decode("latin-1")
            except IndexError:
                return False
            fields = {}
            for line in request.split(b"\r\n")[1:]:
                name, sep, value = line.decode("latin-1").partition(":")
                if sep:
                    fields.setdefault(name.strip().lower(), value.strip())
            self.version = "HTTP/1.1" if len(first) > 2 and first[2] == b"HTTP/1.1" else "HTTP/1.0"
            self.keep = self.version == "HTTP/1.1" and fields.get("connection", "").lower() != "close"
            path = target.split("?", 1)[0]
            route = routes().get(path)
            with seen_lock:
                nth = seen.get(path, 0)
                seen[path] = nth + 1
            local = os.path.realpath(os.path.join(root, urllib.parse.unquote(path).lstrip("/")))
            exists = local.startswith(root + os.sep) and os.path.isfile(local)
            if route is None:
                route = ["ok"] if exists else ["status", "404"]
            kind = route[0]
            arg = int(route[1].split(",")[0]) if len(route) > 1 and kind != "cut" else 0

            if kind == "cutthen" and nth > 0:
                kind, arg = "status", int(route[2])
            if kind == "status":
                self.status_only(arg)
                return self.keep
            if kind == "redirect":
                self.keep = False
                body = b"moved\n"
                self.head(arg, len(body), ["Location: " + route[2]])
                sock.sendall(body)
                return False
            if kind == "silent":
                self.wait_for_close()
                return False
            if not exists:
                self.status_only(404)
                return self.keep
            size = os.path.getsize(local)
            with open(local, "rb") as f:
                if kind in ("ok", "norange", "badrange", "cut", "cutthen"):
                    return self.ranged(f, local, size, kind, route, nth, fields)
                self.keep = False
                if kind == "nolength":
                    self.head(200, None)
                    sock.sendfile(f)
                elif kind == "short":
                    self.head(200, size)
                    sock.sendfile(f, 0, max(size - arg, 0))
                elif kind == "long":
                    self.head(200, size)
                    sock.sendfile(f)
                    sock.sendall(b"+" * arg)
                elif kind == "drop":
                    self.head(200, size)
                    sock.sendfile(f, 0, min(arg, size))
                    # A reset throws away what the client has not read yet: give it a moment to
                    # take the headers and the bytes first (a slow client, such as one under
                    # wine, would otherwise lose them).
                    time.sleep(1.0)
                    sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                elif kind == "drip":
                    self.head(200, size)
                    self.trickle(f, 1, arg)
                elif kind == "stall":
                    self.head(200, size)
                    sock.sendfile(f, 0, min(arg, size))
                    self.wait_for_close()
                elif kind == "endless":
                    self.head(200, None)
                    sock.sendfile(f)
                    try:
                        while True:
                            sock.sendall(b"+" * 4096)
                    except OSError:
                        pass  # the client has had enough
                elif kind == "slow":
                    self.head(200, size)
                    self.trickle(f, 1024, arg)
                else:
                    self.head(200, size)
                    sock.sendfile(f)
            return False

        def ranged(self, f, local, size, kind, route, nth, fields):
            """The answers that know ranges and validators; true when the connection stays."""
            stat = os.stat(local)
            etag = '"%x-%x"' % (size, stat.st_mtime_ns)
            modified = email.utils.formatdate(stat.st_mtime, usegmt=True)
            extra = ["ETag: " + etag, "Last-Modified: " + modified]
            mode = route[2] if kind == "cut" and len(route) > 2 else kind
            start = 0
            wanted = fields.get("range", "")
            if_range = fields.get("if-range")
            if (
                mode != "norange"
                and wanted.startswith("bytes=")
                and wanted.endswith("-")
                and wanted[6:-1].isdigit()
                and (if_range is None or if_range in (etag, modified))
            ):
                start = int(wanted[6:-1])
            if start >= size and start != 0:
                self.status_only(416)
                return self.keep
            stop = size
            if kind == "cut":
                cuts = [int(n) for n in route[1].split(",")]
                if nth < len(cuts):
                    stop = min(cuts[nth], size)
            elif kind == "cutthen":
                stop = min(int(route[1]), size)
            if start > 0 and mode == "badrange":
                self.head(206, size, extra + ["Content-Range: bytes 0-%d/%d" % (size - 1, size)])
                start = 0
            elif start > 0:
                extra.append("Content-Range: bytes %d-%d/%d" % (start, size - 1, size))
                self.head(206, size - start, extra)
            else:
                self.head(200, size, extra)
            sent = 0
            try:
                if stop > start:
                    sent = self.request.sendfile(f, start, stop - start) or 0
            except OSError:
                pass
            log(b"SENT %d\n" % sent)
            if stop < size:
                try:
                    self.request.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                return False
            return self.keep

        def trickle(self, f, piece_size, ms):
            """Sends the file in pieces of piece_size bytes, ms milliseconds apart."""
            while True:
                piece = f.read(piece_size)
                if not piece:
                    break
                self.request.sendall(piece)
                time.sleep(ms / 1000.0)

        def wait_for_close(self):
            try:
                while self.request.recv(4096):
                    pass
            except OSError:
                pass

        def head(self, status, length, extra=()):
            try:
                reason = http.HTTPStatus(status).phrase
            except ValueError:
                reason = "Status"
            version = getattr(self, "version", "HTTP/1.0")
            lines = ["%s %d %s" % (version, status, reason), "Server: q3-test"]
            if length is not None:
                lines.append("Content-Length: %d" % length)
            if version == "HTTP/1.1" and not getattr(self, "keep", False):
                lines.append("Connection: close")
            lines.extend(extra)
            self.request.sendall(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1"))

        def status_only(self, status):
            body = b"status %d\n" % status
            extra = ["Location: /moved"] if 300 <= status < 400 else []
            self.head(status, len(body), extra)
            self.request.sendall(body)

    class Server(socketserver.ThreadingTCPServer):
        daemon_threads = True
        allow_reuse_address = True

    server = Server((args.host, args.port), Handler)
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    sys.exit(main())
