#!/usr/bin/python3
"""Makes the certificates of the HTTPS tests in one folder (python3-cryptography).

    make_test_certs.py DIR

DIR/ca.crt is a certificate authority made for this run alone (its key is not kept). Each
server certificate comes as NAME.pem, the certificate followed by its key, for
tools/http_server.py --tls NAME:

    good        signed by the CA, for 127.0.0.1, 127.0.0.2, ::1 and localhost (DNS and IP names,
                and [::1] as a DNS name: wine's WinInet matches the host, brackets and all,
                against DNS names only)
    expired     the same, but its dates ended yesterday
    otherhost   signed by the CA, for other.invalid only
    selfsigned  for the same names, signed by itself
"""
import datetime
import ipaddress
import os
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID


def name(text):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, text)])


def key():
    return ec.generate_private_key(ec.SECP256R1())


def write_pem(path, cert, private):
    with open(path, "wb") as f:
        f.write(cert.public_bytes(serialization.Encoding.PEM))
        if private is not None:
            f.write(private.private_bytes(serialization.Encoding.PEM,
                                          serialization.PrivateFormat.PKCS8,
                                          serialization.NoEncryption()))


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    now = datetime.datetime.now(datetime.timezone.utc)
    day = datetime.timedelta(days=1)

    ca_key = key()
    ca_name = name("q3setup test CA %d" % os.getpid())
    ca = (x509.CertificateBuilder().subject_name(ca_name).issuer_name(ca_name)
          .public_key(ca_key.public_key()).serial_number(x509.random_serial_number())
          .not_valid_before(now - day).not_valid_after(now + 30 * day)
          .add_extension(x509.BasicConstraints(ca=True, path_length=0), critical=True)
          .add_extension(x509.KeyUsage(digital_signature=True, key_cert_sign=True, crl_sign=True,
                                       content_commitment=False, key_encipherment=False,
                                       data_encipherment=False, key_agreement=False,
                                       encipher_only=False, decipher_only=False), critical=True)
          .add_extension(x509.SubjectKeyIdentifier.from_public_key(ca_key.public_key()),
                         critical=False)
          .sign(ca_key, hashes.SHA256()))
    write_pem(os.path.join(out, "ca.crt"), ca, None)

    local = [x509.DNSName("127.0.0.1"), x509.DNSName("127.0.0.2"), x509.DNSName("localhost"),
             x509.IPAddress(ipaddress.ip_address("127.0.0.1")),
             x509.IPAddress(ipaddress.ip_address("127.0.0.2")),
             x509.DNSName("::1"), x509.DNSName("[::1]"),
             x509.IPAddress(ipaddress.ip_address("::1"))]

    def server(file, names, start, end, self_signed=False):
        k = key()
        issuer_key = k if self_signed else ca_key
        b = (x509.CertificateBuilder().subject_name(name(file))
             .issuer_name(name(file) if self_signed else ca_name)
             .public_key(k.public_key()).serial_number(x509.random_serial_number())
             .not_valid_before(start).not_valid_after(end)
             .add_extension(x509.SubjectAlternativeName(names), critical=False)
             .add_extension(x509.ExtendedKeyUsage([x509.oid.ExtendedKeyUsageOID.SERVER_AUTH]),
                            critical=False))
        if not self_signed:
            b = b.add_extension(x509.AuthorityKeyIdentifier.from_issuer_public_key(
                ca_key.public_key()), critical=False)
        write_pem(os.path.join(out, file + ".pem"), b.sign(issuer_key, hashes.SHA256()), k)

    server("good", local, now - day, now + 30 * day)
    server("expired", local, now - 30 * day, now - day)
    server("otherhost", [x509.DNSName("other.invalid")], now - day, now + 30 * day)
    server("selfsigned", local, now - day, now + 30 * day, self_signed=True)


if __name__ == "__main__":
    sys.exit(main())
