#!/usr/bin/python3
"""Makes a throw-away code-signing setup in one folder, for the signing test (python3-cryptography).

    make_signing_certs.py DIR

    ca.crt             a certificate authority made for this run alone (its key is not kept)
    signer.crt         a code-signing certificate (extended key usage: code signing) of that CA
    signer.key         its key, PEM, not encrypted
    signer-locked.key  the same key, PEM, encrypted with the password of password.txt
    signer.p12         the key, the certificate and the CA in one PKCS#12 file, encrypted with the
                       same password
    password.txt       that password (random, one line)
    tsa.crt tsa.key    a time-stamping authority's certificate (extended key usage: time
                       stamping, critical) of the same CA, and its key, for tools/tsa_server.py
"""
import datetime
import os
import secrets
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import rsa
from cryptography.hazmat.primitives.serialization import pkcs12
from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID


def name(text):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, text),
                      x509.NameAttribute(NameOID.ORGANIZATION_NAME, "q3setup test")])


def key():
    return rsa.generate_private_key(public_exponent=65537, key_size=2048)


def usage(**kw):
    flags = dict(digital_signature=False, content_commitment=False, key_encipherment=False,
                 data_encipherment=False, key_agreement=False, key_cert_sign=False,
                 crl_sign=False, encipher_only=False, decipher_only=False)
    flags.update(kw)
    return x509.KeyUsage(**flags)


def write(path, data, private=False):
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600 if private else 0o644)
    with os.fdopen(fd, "wb") as f:
        f.write(data)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    now = datetime.datetime.now(datetime.timezone.utc)
    day = datetime.timedelta(days=1)
    password = secrets.token_urlsafe(18)
    write(os.path.join(out, "password.txt"), (password + "\n").encode(), private=True)

    ca_key = key()
    ca_name = name("q3setup signing test CA %d" % os.getpid())
    ca = (x509.CertificateBuilder().subject_name(ca_name).issuer_name(ca_name)
          .public_key(ca_key.public_key()).serial_number(x509.random_serial_number())
          .not_valid_before(now - day).not_valid_after(now + 30 * day)
          .add_extension(x509.BasicConstraints(ca=True, path_length=0), critical=True)
          .add_extension(usage(digital_signature=True, key_cert_sign=True, crl_sign=True),
                         critical=True)
          .add_extension(x509.SubjectKeyIdentifier.from_public_key(ca_key.public_key()),
                         critical=False)
          .sign(ca_key, hashes.SHA256()))
    write(os.path.join(out, "ca.crt"), ca.public_bytes(serialization.Encoding.PEM))

    def issue(common_name, purpose, critical_purpose, key_usage):
        k = key()
        cert = (x509.CertificateBuilder().subject_name(name(common_name)).issuer_name(ca_name)
                .public_key(k.public_key()).serial_number(x509.random_serial_number())
                .not_valid_before(now - day).not_valid_after(now + 30 * day)
                .add_extension(x509.BasicConstraints(ca=False, path_length=None), critical=True)
                .add_extension(key_usage, critical=True)
                .add_extension(x509.ExtendedKeyUsage([purpose]), critical=critical_purpose)
                .add_extension(x509.SubjectKeyIdentifier.from_public_key(k.public_key()),
                               critical=False)
                .add_extension(x509.AuthorityKeyIdentifier.from_issuer_public_key(
                    ca_key.public_key()), critical=False)
                .sign(ca_key, hashes.SHA256()))
        return k, cert

    pem = serialization.Encoding.PEM
    pkcs8 = serialization.PrivateFormat.PKCS8
    signer_key, signer = issue("q3setup test publisher", ExtendedKeyUsageOID.CODE_SIGNING, False,
                               usage(digital_signature=True))
    write(os.path.join(out, "signer.crt"), signer.public_bytes(pem))
    write(os.path.join(out, "signer.key"),
          signer_key.private_bytes(pem, pkcs8, serialization.NoEncryption()), private=True)
    locked = serialization.BestAvailableEncryption(password.encode())
    write(os.path.join(out, "signer-locked.key"),
          signer_key.private_bytes(pem, pkcs8, locked), private=True)
    write(os.path.join(out, "signer.p12"),
          pkcs12.serialize_key_and_certificates(b"q3setup test publisher", signer_key, signer,
                                                [ca], locked), private=True)

    tsa_key, tsa = issue("q3setup test time-stamping authority",
                         ExtendedKeyUsageOID.TIME_STAMPING, True,
                         usage(digital_signature=True, content_commitment=True))
    write(os.path.join(out, "tsa.crt"), tsa.public_bytes(pem))
    write(os.path.join(out, "tsa.key"),
          tsa_key.private_bytes(pem, pkcs8, serialization.NoEncryption()), private=True)


if __name__ == "__main__":
    sys.exit(main())
