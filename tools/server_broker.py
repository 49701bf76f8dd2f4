#!/usr/bin/python3
"""Starts the local test servers for test programs that cannot start Linux processes themselves
(the Windows build's tests under wine).

Listens on 127.0.0.1 (a free port, printed on the first line of output, or written to
--port-file). A client connects, sends one line: the server's script name (ftp_server.py,
http_server.py or real_server.py, nothing else) and its arguments, separated by tabs, with paths already in Linux
form. The broker starts the script from tools/ with /usr/bin/python3, answers with the port the
server reports (or "ERROR <text>"), and stops the server (SIGTERM, then SIGKILL) as soon as the
client closes the connection. Every server still running is stopped when the broker ends.
"""
import argparse
import os
import signal
import socket
import subprocess
import sys
import threading

TOOLS = os.path.dirname(os.path.abspath(__file__))
ALLOWED = {"ftp_server.py", "http_server.py", "real_server.py"}
children = set()
children_lock = threading.Lock()


def stop(proc):
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout=2)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def serve(conn):
    proc = None
    try:
        data = b""
        while b"\n" not in data:
            chunk = conn.recv(65536)
            if not chunk:
                return
            data += chunk
        fields = data.split(b"\n", 1)[0].decode("utf-8").rstrip("\r").split("\t")
        if not fields or fields[0] not in ALLOWED:
            conn.sendall(b"ERROR unknown server\n")
            return
        proc = subprocess.Popen(["/usr/bin/python3", os.path.join(TOOLS, fields[0])] + fields[1:],
                                stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
        with children_lock:
            children.add(proc)
        port = proc.stdout.readline().decode("ascii", "replace").strip()
        if not port.isdigit():
            conn.sendall(b"ERROR the server did not start\n")
            return
        conn.sendall(port.encode("ascii") + b"\n")
        while conn.recv(4096):
            pass
    except OSError:
        pass
    finally:
        if proc is not None:
            stop(proc)
            with children_lock:
                children.discard(proc)
        conn.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file")
    args = parser.parse_args()
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    port = listener.getsockname()[1]
    if args.port_file:
        with open(args.port_file + ".tmp", "w") as f:
            f.write("%d\n" % port)
        os.rename(args.port_file + ".tmp", args.port_file)
    print(port, flush=True)

    def finish(*_):
        with children_lock:
            for proc in list(children):
                stop(proc)
        os._exit(0)

    signal.signal(signal.SIGTERM, finish)
    signal.signal(signal.SIGINT, finish)
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    sys.exit(main())
