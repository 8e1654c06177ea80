#!/usr/bin/env python3
"""Exits 0 when the Mach-O program named has a code signature whose page
hashes match its bytes, as an arm64 Mac requires before it runs a program;
1 (saying why) when it has none or one page differs."""
import hashlib
import struct
import sys

LC_CODE_SIGNATURE = 0x1D
SUPERBLOB = 0xFADE0CC0
CODE_DIRECTORY = 0xFADE0C02
SHA256 = 2


def main(path):
    data = open(path, "rb").read()
    if struct.unpack_from("<I", data, 0)[0] != 0xFEEDFACF:
        return f"{path}: not a 64-bit Mach-O file"
    ncmds = struct.unpack_from("<I", data, 16)[0]
    offset = 32
    signature = None
    for _ in range(ncmds):
        cmd, size = struct.unpack_from("<II", data, offset)
        if cmd == LC_CODE_SIGNATURE:
            signature = struct.unpack_from("<II", data, offset + 8)
        offset += size
    if signature is None:
        return f"{path}: no code signature"
    start, length = signature
    blob = data[start:start + length]
    magic, _, count = struct.unpack_from(">III", blob, 0)
    if magic != SUPERBLOB:
        return f"{path}: the signature is no superblob"
    for i in range(count):
        _, at = struct.unpack_from(">II", blob, 12 + 8 * i)
        if struct.unpack_from(">I", blob, at)[0] != CODE_DIRECTORY:
            continue
        directory = blob[at:]
        (hash_offset, _, _, code_slots, code_limit, hash_size, hash_type, _,
         page_shift) = struct.unpack_from(">IIIIIBBBB", directory, 16)
        if hash_type != SHA256:
            return f"{path}: hash type {hash_type}, not SHA-256"
        page = 1 << page_shift
        if code_slots * page < code_limit:
            return f"{path}: {code_slots} pages do not cover {code_limit} bytes"
        for slot in range(code_slots):
            got = hashlib.sha256(data[slot * page:min((slot + 1) * page, code_limit)]).digest()[:hash_size]
            want = directory[hash_offset + slot * hash_size:hash_offset + (slot + 1) * hash_size]
            if got != want:
                return f"{path}: page {slot} of {code_slots} does not match its hash"
        return None
    return f"{path}: the signature has no code directory"


if __name__ == "__main__":
    problem = main(sys.argv[1])
    if problem:
        print(problem, file=sys.stderr)
        sys.exit(1)
