#!/usr/bin/python3
"""A small scripted HTTP/1.0 server for the download tests and the benchmark.

Serves the files below --root on --host (127.0.0.1 unless given) and prints the port it is
bound to on its first line of output. Every response closes the connection. A path's behaviour
comes from the routes file (--routes), read afresh for every request; one route per line:
"<path> <behaviour> [argument]".

    ok              200 with Content-Length and the whole file (the default for an existing file;
                    a missing file gets 404)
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
headers, up to and including the blank line) and "\n", before the server answers.

With --tls NAME it speaks HTTPS with the certificate and key of $Q3_TEST_CERTS/NAME.pem (made by
tools/make_test_certs.py; tools/test-ca sets Q3_TEST_CERTS). A client that refuses the
certificate ends the handshake: the connection is logged, no request.
"""
import argparse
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
            sock = self.request
            log(b"CONNECT\n")
            raw = b""
            while b"\r\n\r\n" not in raw and len(raw) < 65536:
                chunk = sock.recv(4096)
                if not chunk:
                    break
                raw += chunk
            end = raw.find(b"\r\n\r\n")
            request = raw[: end + 4] if end >= 0 else raw
            log(b"REQUEST %d\n" % len(request) + request + b"\n")
            if end < 0:
                return
            try:
                target = request.split(b"\r\n", 1)[0].split(b" ")[1].decode("latin-1")
            except IndexError:
                return
            path = target.split("?", 1)[0]
            route = routes().get(path)
            local = os.path.realpath(os.path.join(root, urllib.parse.unquote(path).lstrip("/")))
            exists = local.startswith(root + os.sep) and os.path.isfile(local)
            if route is None:
                route = ["ok"] if exists else ["status", "404"]
            kind = route[0]
            arg = int(route[1]) if len(route) > 1 else 0

            if kind == "status":
                self.status_only(arg)
                return
            if kind == "redirect":
                body = b"moved\n"
                self.head(arg, len(body), ["Location: " + route[2]])
                sock.sendall(body)
                return
            if kind == "silent":
                self.wait_for_close()
                return
            if not exists:
                self.status_only(404)
                return
            size = os.path.getsize(local)
            with open(local, "rb") as f:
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
            lines = ["HTTP/1.0 %d %s" % (status, reason), "Server: q3-test"]
            if length is not None:
                lines.append("Content-Length: %d" % length)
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
