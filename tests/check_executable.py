#!/usr/bin/env python3
"""Checks the built installer from the Linux side with a PE reader: what Windows sees
of it before any of its code runs."""

import os
import sys
import unittest
from xml.etree import ElementTree

import pefile

EXE, MANIFEST, PAYLOADS_RC = sys.argv[1:4]
ONLY = sys.argv[4:]  # test names, to run some of them


def resource_entries(pe, type_id):
    for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        key = entry.name.string.decode() if entry.name else entry.id
        if key == type_id:
            return entry.directory.entries
    return []


def resource_bytes(pe, entry):
    data = entry.directory.entries[0].data.struct
    return pe.get_data(data.OffsetToData, data.Size)


def name_of(entry):
    return entry.name.string.decode() if entry.name else entry.id


class Executable(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(EXE)

    def test_is_a_32_bit_gui_program_without_a_time_stamp(self):
        self.assertEqual(self.pe.FILE_HEADER.Machine, 0x14C)  # Intel 386
        self.assertEqual(self.pe.OPTIONAL_HEADER.Magic, 0x10B)  # PE32
        self.assertEqual(self.pe.OPTIONAL_HEADER.Subsystem, 2)  # Windows GUI
        self.assertEqual(self.pe.FILE_HEADER.TimeDateStamp, 0)

    def test_imports_only_what_windows_always_takes_from_its_system_folder(self):
        # Known DLLs and the core of the system: a copy beside the installer is never
        # loaded for them. Everything else (shell32, comctl32, GDI+, ...) is loaded at run
        # time by full path or side by side, never imported.
        dlls = {entry.dll.decode().lower() for entry in self.pe.DIRECTORY_ENTRY_IMPORT}
        self.assertEqual(dlls, {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "ole32.dll", "msvcrt.dll"})

    def test_manifest_is_the_committed_one(self):
        (manifest,) = resource_entries(self.pe, 24)
        self.assertEqual(name_of(manifest), 1)
        with open(MANIFEST, "rb") as f:
            self.assertEqual(resource_bytes(self.pe, manifest), f.read())

    def test_manifest_says_what_the_installer_is_field_by_field(self):
        (manifest,) = resource_entries(self.pe, 24)
        root = ElementTree.fromstring(resource_bytes(self.pe, manifest))
        v1, v3 = "{urn:schemas-microsoft-com:asm.v1}", "{urn:schemas-microsoft-com:asm.v3}"
        compatibility = "{urn:schemas-microsoft-com:compatibility.v1}"
        self.assertEqual(root.get("manifestVersion"), "1.0")
        self.assertEqual(root.find(v1 + "assemblyIdentity").attrib, {
            "version": "1.0.0.0", "processorArchitecture": "*", "name": "CompanyName.ProductName.AppName",
            "type": "win32"})
        self.assertEqual(root.find(v1 + "description").text, "Your application description.")
        dependencies = [d.attrib for d in root.iter(v1 + "assemblyIdentity") if d is not root.find(v1 + "assemblyIdentity")]
        side_by_side = {"type": "win32", "processorArchitecture": "*", "publicKeyToken": "6595b64144ccf1df",
                        "language": "*"}
        # Common controls 6 for the running bar; GDI+ from the system's side-by-side store,
        # never a copy beside the installer.
        self.assertEqual(dependencies, [
            dict(side_by_side, name="Microsoft.Windows.Common-Controls", version="6.0.0.0"),
            dict(side_by_side, name="Microsoft.Windows.GdiPlus", version="1.0.0.0")])
        level = root.find(f"{v3}trustInfo/{v3}security/{v3}requestedPrivileges/{v3}requestedExecutionLevel")
        self.assertEqual(level.attrib, {"level": "asInvoker", "uiAccess": "false"})
        systems = [system.get("Id") for system in root.iter(compatibility + "supportedOS")]
        self.assertEqual(systems, [
            "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  # Vista
            "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  # 7
            "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  # 8
            "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  # 8.1
            "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"])  # 10
        settings = root.find(f"{v3}application/{v3}windowsSettings")
        self.assertEqual([(e.tag, e.text) for e in settings], [
            ("{http://schemas.microsoft.com/SMI/2005/WindowsSettings}dpiAware", "False"),
            ("{http://schemas.microsoft.com/SMI/2016/WindowsSettings}longPathAware", "false")])

    def test_version_resource(self):
        fixed = self.pe.VS_FIXEDFILEINFO[0]
        self.assertEqual((fixed.FileVersionMS, fixed.FileVersionLS), (0x00010001, 0))
        self.assertEqual((fixed.ProductVersionMS, fixed.ProductVersionLS), (0, 0))
        self.assertEqual(fixed.FileOS, 0x40004)  # VOS_NT_WINDOWS32
        self.assertEqual(fixed.FileType, 1)  # VFT_APP
        tables = [t for info in self.pe.FileInfo[0] if info.Key == b"StringFileInfo" for t in info.StringTable]
        self.assertEqual([t.LangID for t in tables], [b"080A04E4"])
        strings = {k.decode(): v.decode() for k, v in tables[0].entries.items()}
        self.assertEqual(strings, {
            "CompanyName": "Zentrovia", "ProductName": "Instalador Kolvara 9.2", "FileVersion": "1.1.0.0",
            "FileDescription": "", "InternalName": "", "LegalCopyright": "", "LegalTrademarks": "",
            "OriginalFilename": "", "ProductVersion": "", "Comments": ""})
        translations = [v for info in self.pe.FileInfo[0] if info.Key == b"VarFileInfo" for v in info.Var]
        self.assertEqual(translations[0].entry, {b"Translation": "0x080a 0x04e4"})

    def test_icon_group_mainicon_holds_a_png_for_vista_and_bitmaps_windows_xp_can_draw(self):
        groups = {name_of(e): e for e in resource_entries(self.pe, 14)}
        self.assertEqual(list(groups), ["MAINICON"])
        group = resource_bytes(self.pe, groups["MAINICON"])
        icons = {name_of(e): e for e in resource_entries(self.pe, 3)}
        found = []
        for i in range(int.from_bytes(group[4:6], "little")):
            entry = group[6 + 14 * i:6 + 14 * (i + 1)]
            size, bits = entry[0] or 256, int.from_bytes(entry[6:8], "little")
            image = resource_bytes(self.pe, icons[int.from_bytes(entry[12:14], "little")])
            if image.startswith(b"\x89PNG"):  # IHDR: width, height, bit depth, colour type 6 (RGBA)
                self.assertEqual((int.from_bytes(image[16:20], "big"), int.from_bytes(image[20:24], "big")),
                                 (size, size))
                self.assertEqual((image[24], image[25]), (8, 6))
                found.append((size, bits, "png"))
                continue
            # BITMAPINFOHEADER: the height counts the image and its mask; BI_RGB, uncompressed.
            width, height = int.from_bytes(image[4:8], "little", signed=True), int.from_bytes(image[8:12], "little")
            self.assertEqual((width, height, int.from_bytes(image[14:16], "little")), (size, 2 * size, bits))
            self.assertEqual(int.from_bytes(image[16:20], "little"), 0, f"{size} px, {bits} bits: compressed")
            colours = (1 << bits) if bits <= 8 else 0
            row, mask_row = (size * bits + 31) // 32 * 4, (size + 31) // 32 * 4
            self.assertEqual(len(image), 40 + 4 * colours + (row + mask_row) * size, f"{size} px, {bits} bits")
            if bits == 32:  # alpha that is not all zero, which XP would draw as a black square
                alphas = {image[40 + i * 4 + 3] for i in range(size * size)}
                self.assertGreater(len(alphas), 1, f"{size} px: no alpha")
            found.append((size, bits, "bitmap"))
        self.assertEqual(sorted(found), sorted([(128, 32, "png"), (48, 32, "bitmap"), (48, 4, "bitmap"),
                                                (32, 32, "bitmap"), (32, 4, "bitmap"), (16, 32, "bitmap"),
                                                (16, 4, "bitmap")]))

    def test_payloads_are_the_program_files_unaltered(self):
        expected = {}
        with open(PAYLOADS_RC) as rc:
            for line in rc:
                name, kind, path = line.split(None, 2)
                self.assertEqual(kind, "EXE")
                with open(path.strip().strip('"'), "rb") as f:
                    expected[name.upper()] = f.read()
        found = {name_of(e): resource_bytes(self.pe, e) for e in resource_entries(self.pe, "EXE")}
        self.assertEqual(sorted(found), sorted(expected))
        for name, data in expected.items():
            self.assertTrue(found[name] == data, f"payload {name} differs from its file")

    def test_installer_without_its_payloads_is_under_256_kib(self):
        payloads = sum(len(resource_bytes(self.pe, e)) for e in resource_entries(self.pe, "EXE"))
        stub = os.path.getsize(EXE) - payloads
        self.assertLess(stub, 256 * 1024, f"the installer without its payloads is {stub / 1024:.0f} KiB")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + ONLY, verbosity=2)
