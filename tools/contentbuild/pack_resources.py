#!/usr/bin/env python3
"""Packs the resource root folder into one zip file, the way an APK holds its assets: names
relative to the folder, already-compressed formats stored, the rest deflated."""
import argparse
import os
import sys
import zipfile

STORED = {".png", ".jpg", ".jpeg", ".mp3", ".ogg", ".zip"}


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("folder")
    parser.add_argument("archive")
    args = parser.parse_args()
    temp = args.archive + ".part"
    with zipfile.ZipFile(temp, "w") as archive:
        for top, folders, files in os.walk(args.folder):
            folders.sort()
            for name in sorted(files):
                path = os.path.join(top, name)
                entry = os.path.relpath(path, args.folder).replace(os.sep, "/")
                method = (zipfile.ZIP_STORED if os.path.splitext(name)[1].lower() in STORED
                          else zipfile.ZIP_DEFLATED)
                archive.write(path, entry, compress_type=method)
    os.replace(temp, args.archive)
    return 0


if __name__ == "__main__":
    sys.exit(main())
