#!/usr/bin/env python3
"""Writes a registry file that adds a certificate to a wine prefix's trusted roots.

    tools/wine_root_reg.py CERT.pem OUT.reg

The certificate goes under HKLM\\Software\\Microsoft\\SystemCertificates\\Root\\Certificates, in a
key named by its SHA-1 thumbprint, as a "Blob" value holding the certificate as a serialized store
element (one property: the encoded certificate). `wine regedit /S OUT.reg` imports it.
"""
import hashlib
import ssl
import struct
import sys


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1], encoding="ascii") as f:
        der = ssl.PEM_cert_to_DER_cert(f.read())
    thumb = hashlib.sha1(der).hexdigest().upper()
    # The property of the encoded certificate (32), the encoding (1: X.509 ASN.1), the length.
    blob = struct.pack("<III", 32, 1, len(der)) + der
    data = ",".join(f"{b:02x}" for b in blob)
    with open(sys.argv[2], "w", encoding="ascii", newline="\r\n") as out:
        out.write("REGEDIT4\n\n")
        out.write("[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\SystemCertificates\\Root\\"
                  f"Certificates\\{thumb}]\n")
        out.write(f'"Blob"=hex:{data}\n')


if __name__ == "__main__":
    main()
