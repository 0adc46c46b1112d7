#!/usr/bin/env python3
"""Packs the Windows zip the same way from the same files, on any machine and in any folder.

Every entry lies in one folder, FOLDER/, in the order given, with the time of
SOURCE_DATE_EPOCH (the last commit's, else 1980-01-01) and no owner or
system-specific fields; the text files (.txt, .md) get Windows' line ends.

pack_zip.py ZIP FOLDER NAME=PATH... (a NAME ending in .txt or .md is text)
"""

import os
import sys
import time
import zipfile


def main():
    if len(sys.argv) < 4:
        sys.stderr.write(__doc__)
        return 2
    zip_path, folder = sys.argv[1], sys.argv[2]
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH") or 315532800)
    stamp = time.gmtime(max(epoch, 315532800))[:6]  # a zip's times start in 1980

    def entry(name, directory=False):
        info = zipfile.ZipInfo(folder + "/" + name, date_time=stamp)
        info.create_system = 0  # MS-DOS: attributes only
        info.external_attr = 0x10 if directory else 0
        info.compress_type = zipfile.ZIP_STORED if directory else zipfile.ZIP_DEFLATED
        return info

    temporary = zip_path + ".new"
    with zipfile.ZipFile(temporary, "w") as package:
        package.writestr(entry("", directory=True), b"")
        for argument in sys.argv[3:]:
            name, _, path = argument.partition("=")
            with open(path, "rb") as source:
                data = source.read()
            if name.endswith((".txt", ".md")):
                data = data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
            package.writestr(entry(name), data, compress_type=zipfile.ZIP_DEFLATED, compresslevel=9)
    os.replace(temporary, zip_path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
