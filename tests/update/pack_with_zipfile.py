"""Packs a folder with Python's zipfile, as a publisher's script would.

    python3 pack_with_zipfile.py HOW FOLDER PACKAGE

HOW is one of:
  stored, deflated     ZipFile.write for every file and folder;
  windows              entries as a Windows host writes them: no Unix mode,
                       the archive or folder attribute;
  unix-mode-windows    the Unix mode too, but the host still Windows;
  zip64-local          deflated, every local header with a forced Zip64 field;
  every-mode-bit       every entry asks for setuid, setgid, sticky and write
                       and run for all.
"""
import os
import shutil
import sys
import zipfile

how, folder, package = sys.argv[1:4]
compression = zipfile.ZIP_STORED if how == "stored" else zipfile.ZIP_DEFLATED
windows_host, folder_attribute, archive_attribute = 0, 0x10, 0x20

with zipfile.ZipFile(package, "w", compression) as z:
    for root, dirs, files in os.walk(folder):
        dirs.sort()
        files.sort()

        for name in dirs + files:
            path = os.path.join(root, name)
            arcname = os.path.relpath(path, folder)
            is_dir = os.path.isdir(path)

            if how in ("stored", "deflated"):
                z.write(path, arcname)
                continue

            info = zipfile.ZipInfo.from_file(path, arcname)
            info.compress_type = compression
            dos = folder_attribute if is_dir else archive_attribute

            if how == "windows":
                info.create_system = windows_host
                info.external_attr = dos
            elif how == "unix-mode-windows":
                info.create_system = windows_host
                info.external_attr |= dos
            elif how == "every-mode-bit":
                kind = 0o040000 if is_dir else 0o100000
                info.external_attr = ((kind | 0o7777) << 16) | dos

            if is_dir:
                z.writestr(info, b"")
                continue

            with open(path, "rb") as source, z.open(info, "w", force_zip64=(how == "zip64-local")) as entry:
                shutil.copyfileobj(source, entry)
