#!/usr/bin/python3
"""A small RFC 3161 time-stamping server for the signing test.

    tsa_server.py --certs DIR [--host 127.0.0.1] [--port 0]

Answers every POST (a DER time-stamp request, application/timestamp-query) with a time-stamp
response signed by DIR/tsa.crt and DIR/tsa.key (tools/make_signing_certs.py), made by
`openssl ts -reply`. Prints the port it is bound to on its first line of output, and "STAMP"
on standard error for each request it stamped.
"""
import argparse
import http.server
import os
import signal
import subprocess
import sys
import tempfile
import threading

CONFIG = """
[tsa]
default_tsa = tsa_config
[tsa_config]
dir = {work}
serial = $dir/serial
crypto_device = builtin
signer_digest = sha256
default_policy = 1.3.6.1.4.1.4146.2.3
other_policies = 1.3.6.1.4.1.4146.2.2
digests = sha1, sha256, sha384, sha512
accuracy = secs:1
ordering = no
tsa_name = yes
ess_cert_id_chain = no
ess_cert_id_alg = sha256
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--certs", required=True)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="q3tsa.")
    with open(os.path.join(work, "serial"), "w") as f:
        f.write("01\n")
    config = os.path.join(work, "tsa.cnf")
    with open(config, "w") as f:
        f.write(CONFIG.format(work=work))
    lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
            with lock:
                query = os.path.join(work, "query.tsq")
                reply = os.path.join(work, "reply.tsr")
                with open(query, "wb") as f:
                    f.write(body)
                done = subprocess.run(
                    ["openssl", "ts", "-reply", "-config", config, "-queryfile", query,
                     "-signer", os.path.join(args.certs, "tsa.crt"),
                     "-inkey", os.path.join(args.certs, "tsa.key"), "-out", reply],
                    capture_output=True)
                data = open(reply, "rb").read() if done.returncode == 0 else b""
            if not data:
                sys.stderr.write(done.stderr.decode(errors="replace"))
                self.send_error(500)
                return
            sys.stderr.write("STAMP\n")
            sys.stderr.flush()
            self.send_response(200)
            self.send_header("Content-Type", "application/timestamp-reply")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def log_message(self, *_):
            pass

    def stop(*_):
        raise KeyboardInterrupt

    signal.signal(signal.SIGTERM, stop)
    server = http.server.ThreadingHTTPServer((args.host, args.port), Handler)
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
        for name in os.listdir(work):
            os.remove(os.path.join(work, name))
        os.rmdir(work)


if __name__ == "__main__":
    sys.exit(main())
