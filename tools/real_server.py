#!/usr/bin/python3
"""Runs a real server from Debian's packages for the download tests: nginx (nginx-light) or
vsftpd, on loopback, from a configuration folder of the test's own.

    real_server.py nginx  --dir DIR [--tls NAME] [--tls-version 1.2|1.3] [--route PATH=ACTION ...]
                          [--second ADDRESS]
    real_server.py vsftpd --dir DIR [--refuse passive|active] [--host ADDRESS]

DIR is the test's folder: everything the server writes (its configuration, pid file, logs and
temporary files) goes below it, and no system service or file outside it is touched. The files
served lie below DIR/root (nginx: DIR/root for the first host, DIR/root2 for the second).
Prints the port the server listens on as its first line of output once it accepts connections,
then runs until SIGTERM, which stops the server. A missing program prints "ERROR <why>" instead.

nginx listens on 127.0.0.1 and on 127.0.0.2 or --second's address (::1 for IPv6; the second
host, its port in DIR/port2), each
with its own root, plain HTTP or, with --tls NAME, HTTPS with $Q3_TEST_CERTS/NAME.pem (made by
tools/make_test_certs.py) limited to one TLS version (1.3 unless given). HTTP/2 is offered over
TLS. A --route PATH=ACTION on the first host: "302 URL" redirects there ({port2} in URL is the
second host's port), "404" answers 404. The access log DIR/logs/access.log has one line per
request: "<server address>:<port> <connection number> <protocol> <tls version> "<request line>"
<status> <body bytes>".

vsftpd serves DIR/root to anonymous logins (user "anonymous" or "ftp", any password), read-only,
on 127.0.0.1 unless --host gives another address (::1 for IPv6). --refuse passive turns passive
mode off (pasv_enable=NO), --refuse active turns active mode off (port_enable=NO). Every FTP
command and reply goes to DIR/vsftpd.log (log_ftp_protocol; vsftpd leaves PASS out).
Run with /usr/bin/python3.
"""
import argparse
import ctypes
import os
import signal
import socket
import subprocess
import sys
import time

NGINX = "/usr/sbin/nginx"
VSFTPD = "/usr/sbin/vsftpd"


def die_with_parent():
    # The server gets SIGTERM when this process ends, however it ends (a test killed hard).
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def free_port(host):
    family = socket.AF_INET6 if ":" in host else socket.AF_INET
    with socket.socket(family, socket.SOCK_STREAM) as s:
        s.bind((host, 0))
        return s.getsockname()[1]


def accepts(host, port):
    family = socket.AF_INET6 if ":" in host else socket.AF_INET
    try:
        with socket.socket(family, socket.SOCK_STREAM) as s:
            s.settimeout(0.5)
            s.connect((host, port))
            return True
    except OSError:
        return False


def nginx_config(args, d, port, port2):
    certs = os.environ.get("Q3_TEST_CERTS", "")
    tls = ""
    ssl = ""
    if args.tls:
        pem = os.path.join(certs, args.tls + ".pem")
        ssl = " ssl http2"
        tls = ("    ssl_certificate %s;\n    ssl_certificate_key %s;\n"
               "    ssl_protocols TLSv%s;\n" % (pem, pem, args.tls_version))
    routes = ""
    for route in args.route:
        path, _, action = route.partition("=")
        action = action.replace("{port2}", str(port2))
        if action.startswith("302 "):
            routes += "    location = %s { return 302 \"%s\"; }\n" % (path, action[4:])
        elif action == "404":
            routes += "    location = %s { return 404; }\n" % path
        else:
            raise SystemExit("unknown route action: " + action)
    servers = ""
    for host, p, root, extra in (("127.0.0.1", port, "root", routes),
                                 (args.second, port2, "root2", "")):
        listen = "[%s]" % host if ":" in host else host
        servers += ("  server {\n    listen %s:%d%s;\n    server_name _;\n%s"
                    "    root %s;\n%s    location / { }\n  }\n"
                    % (listen, p, ssl, tls, os.path.join(d, root), extra))
    # One process, as the tester: it reads the files the test wrote wherever its folder lies.
    return ("pid %s;\nerror_log %s info;\n"
            "events { worker_connections 64; }\n"
            "http {\n"
            "  log_format q3 '$server_addr:$server_port $connection $server_protocol "
            "$ssl_protocol \"$request\" $status $body_bytes_sent';\n"
            "  access_log %s q3;\n"
            "  client_body_temp_path %s;\n  proxy_temp_path %s;\n  fastcgi_temp_path %s;\n"
            "  uwsgi_temp_path %s;\n  scgi_temp_path %s;\n"
            "  default_type application/octet-stream;\n  sendfile on;\n  keepalive_timeout 30;\n"
            "  keepalive_requests 100000;\n"
            "%s}\n" % (os.path.join(d, "nginx.pid"), os.path.join(d, "logs", "error.log"),
                       os.path.join(d, "logs", "access.log"),
                       *[os.path.join(d, "temp", t) for t in ("body", "proxy", "fastcgi", "uwsgi", "scgi")],
                       servers))


def vsftpd_config(args, d, port):
    empty = os.path.join(d, "empty")
    os.makedirs(empty, exist_ok=True)
    os.chmod(empty, 0o755)
    lines = {
        "listen": "YES" if ":" not in args.host else "NO",
        "listen_ipv6": "YES" if ":" in args.host else "NO",
        "listen_address" if ":" not in args.host else "listen_address6": args.host,
        "listen_port": str(port),
        "background": "NO",
        "anonymous_enable": "YES",
        "anon_root": os.path.join(d, "root"),
        "no_anon_password": "YES",
        "local_enable": "NO",
        "write_enable": "NO",
        "anon_upload_enable": "NO",
        "secure_chroot_dir": empty,
        "seccomp_sandbox": "NO",
        "pasv_enable": "NO" if args.refuse == "passive" else "YES",
        "port_enable": "NO" if args.refuse == "active" else "YES",
        "pasv_address": "",
        "connect_from_port_20": "NO",
        "xferlog_enable": "YES",
        "xferlog_std_format": "NO",
        "log_ftp_protocol": "YES",
        "vsftpd_log_file": os.path.join(d, "vsftpd.log"),
        "dirmessage_enable": "NO",
        "use_localtime": "NO",
        "max_clients": "32",
        "idle_session_timeout": "60",
        "data_connection_timeout": "60",
    }
    if os.geteuid() != 0:
        # Without root there is no chroot and no change of user: the server runs as the tester.
        lines["run_as_launching_user"] = "YES"
    del lines["pasv_address"]
    return "".join("%s=%s\n" % (k, v) for k, v in lines.items())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("server", choices=["nginx", "vsftpd"])
    parser.add_argument("--dir", required=True)
    parser.add_argument("--tls")
    parser.add_argument("--tls-version", default="1.3", choices=["1.2", "1.3"])
    parser.add_argument("--route", action="append", default=[])
    parser.add_argument("--refuse", choices=["passive", "active"])
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--second", default="127.0.0.2")
    args = parser.parse_args()

    program = NGINX if args.server == "nginx" else VSFTPD
    if not os.access(program, os.X_OK):
        print("ERROR %s is not installed (Debian: %s)" % (
            program, "nginx-light" if args.server == "nginx" else "vsftpd"), flush=True)
        return 1

    d = os.path.abspath(args.dir)
    for sub in ("root", "root2", "logs", "temp"):
        os.makedirs(os.path.join(d, sub), exist_ok=True)
    # vsftpd's anonymous user ("ftp") reads the files served, inside its chroot to DIR/root.
    os.chmod(os.path.join(d, "root"), 0o755)

    child = None
    for _ in range(5):
        port = free_port(args.host)
        if args.server == "nginx":
            port2 = free_port(args.second)
            with open(os.path.join(d, "port2"), "w") as f:
                f.write("%d\n" % port2)
            conf = os.path.join(d, "nginx.conf")
            with open(conf, "w") as f:
                f.write(nginx_config(args, d, port, port2))
            argv = [program, "-p", d + "/", "-c", conf, "-e", os.path.join(d, "logs", "error.log"),
                    "-g", "daemon off; master_process off;"]
        else:
            conf = os.path.join(d, "vsftpd.conf")
            with open(conf, "w") as f:
                f.write(vsftpd_config(args, d, port))
            argv = [program, conf]
        log = open(os.path.join(d, "logs", "server.out"), "ab")
        child = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                 preexec_fn=die_with_parent)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and child.poll() is None and not accepts(args.host, port):
            time.sleep(0.05)
        if child.poll() is None and accepts(args.host, port):
            break
        if child.poll() is None:
            child.kill()
        child.wait()
        child = None
    if child is None:
        with open(os.path.join(d, "logs", "server.out"), "rb") as f:
            why = f.read().decode("utf-8", "replace").strip().splitlines()
        print("ERROR %s did not start: %s" % (args.server, why[-1] if why else "no output"), flush=True)
        return 1

    # SIGTERM is passed on to the server; this process ends when the server has.
    def stop(*_):
        if child.poll() is None:
            child.send_signal(signal.SIGTERM)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    print(port, flush=True)
    try:
        child.wait(timeout=600)  # no test runs this long: a forgotten server stops by itself
    except subprocess.TimeoutExpired:
        child.kill()
        child.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())
