#!/usr/bin/python3
"""A local FTP server for the download tests and the benchmark (pyftpdlib).

Serves --root on --host (127.0.0.1 unless given), active and passive mode, to anonymous
(read-only) and to the users given with --user NAME:PASSWORD. Prints the port it is bound to
on its first line of output. With --log FILE, writes one line per event, flushed before the server answers:
    CONNECT <client port>
    CMD <command line>          (PASS is logged as "CMD PASS ****")
    LOGIN <user>
    LOGIN-FAILED <user>
    SENT <path>                 (a complete download)
    INCOMPLETE <path>
    DISCONNECT
--start-dir DIR places every login in DIR (relative to the root) instead of the root.
--refuse passive answers 550 to EPSV and PASV; --refuse active answers 550 to PORT and EPRT
(a server behind a firewall that allows one kind of data connection only); --refuse epsv
answers 550 to EPSV only (an older server).
--pasv-address ADDR names ADDR in PASV answers instead of the server's own (a server behind NAT
that names another address than the one the client reached).
--cut-after N ends the first download of each file at byte N of the file (a transfer that
breaks off: the data connection closes early); later downloads, from a restart point too, are
whole.
--silent makes it a server that never greets: it accepts every connection, logs CONNECT and
sends nothing, holding the connection until the client closes it.
Run with /usr/bin/python3 (where Debian's python3-pyftpdlib lives).
"""
import argparse
import logging
import os
import socket
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def never_greet(args):
    listener = socket.create_server((args.host, args.port))
    print(listener.getsockname()[1], flush=True)

    def hold(conn, port):
        if args.log:
            with open(args.log, "a") as log:
                log.write("CONNECT %d\n" % port)
        with conn:
            try:
                while conn.recv(4096):
                    pass
            except OSError:
                pass

    while True:
        conn, peer = listener.accept()
        threading.Thread(target=hold, args=(conn, peer[1]), daemon=True).start()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--log")
    parser.add_argument("--user", action="append", default=[])
    parser.add_argument("--no-anonymous", action="store_true")
    parser.add_argument("--start-dir", default="")
    parser.add_argument("--silent", action="store_true")
    parser.add_argument("--refuse", choices=["passive", "active", "epsv"])
    parser.add_argument("--pasv-address")
    parser.add_argument("--cut-after", type=int, default=0)
    args = parser.parse_args()
    if args.silent:
        return never_greet(args)

    root = os.path.abspath(args.root)
    authorizer = DummyAuthorizer()
    for entry in args.user:
        name, _, password = entry.partition(":")
        authorizer.add_user(name, password, root, perm="elr")
    if not args.no_anonymous:
        authorizer.add_anonymous(root, perm="elr")

    log = open(args.log, "a", buffering=1) if args.log else None

    def write(line):
        if log:
            log.write(line + "\n")
            log.flush()

    cut_done = set()

    class CutFile:
        """A file whose reads end at byte `end`."""

        def __init__(self, f, end):
            self.f, self.end = f, end

        def read(self, n=-1):
            left = max(self.end - self.f.tell(), 0)
            return self.f.read(left if n < 0 else min(n, left))

        def __getattr__(self, name):
            return getattr(self.f, name)

    class CutFS(AbstractedFS):
        def open(self, filename, mode):
            f = super().open(filename, mode)
            if args.cut_after and "r" in mode and filename not in cut_done:
                cut_done.add(filename)
                return CutFile(f, args.cut_after)
            return f

    class Handler(FTPHandler):
        def on_connect(self):
            write("CONNECT %d" % self.remote_port)

        def on_disconnect(self):
            write("DISCONNECT")

        def pre_process_command(self, line, cmd, arg):
            if cmd.upper() == "PASS":
                write("CMD PASS ****")
            else:
                write("CMD " + line)
            return super().pre_process_command(line, cmd, arg)

        def ftp_EPSV(self, line):
            if args.refuse in ("passive", "epsv"):
                return self.respond("550 Passive mode is not allowed here.")
            return super().ftp_EPSV(line)

        def ftp_PASV(self, line):
            if args.refuse == "passive":
                return self.respond("550 Passive mode is not allowed here.")
            return super().ftp_PASV(line)

        def ftp_PORT(self, line):
            if args.refuse == "active":
                return self.respond("550 Active mode is not allowed here.")
            return super().ftp_PORT(line)

        def ftp_EPRT(self, line):
            if args.refuse == "active":
                return self.respond("550 Active mode is not allowed here.")
            return super().ftp_EPRT(line)

        def on_login(self, username):
            write("LOGIN " + username)
            if args.start_dir:
                self.fs.cwd = "/" + args.start_dir.strip("/")

        def handle_auth_failed(self, msg, password):
            # Logged before the refusal goes out, so a client that has it finds the line.
            write("LOGIN-FAILED %s" % self.username)
            super().handle_auth_failed(msg, password)

        def on_file_sent(self, file):
            write("SENT " + os.path.relpath(file, root))

        def on_incomplete_file_sent(self, file):
            write("INCOMPLETE " + os.path.relpath(file, root))

    Handler.authorizer = authorizer
    if args.cut_after:
        Handler.abstracted_fs = CutFS
        Handler.use_sendfile = False  # the reads go through the file object
    Handler.banner = "q3 test server ready."
    Handler.permit_foreign_addresses = False
    if args.pasv_address:
        Handler.masquerade_address = args.pasv_address
    Handler.auth_failed_timeout = 0  # refuse a wrong password at once
    logging.basicConfig(level=logging.CRITICAL)

    server = FTPServer((args.host, args.port), Handler)
    server.max_cons = 64
    print(server.socket.getsockname()[1], flush=True)
    try:
        server.serve_forever(handle_exit=True)
    finally:
        server.close_all()


if __name__ == "__main__":
    sys.exit(main())
