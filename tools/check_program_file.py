#!/usr/bin/python3
"""check_program_file.py FILE...: each FILE must be a program file of the kind the product
ships, a whole 32-bit Windows program with a graphical interface (PE32, Intel 386, GUI
subsystem, every section inside the file). Prints what is wrong with the first that is
not, naming it, and exits 1; exits 0 when all are."""

import os
import sys

import pefile


def problem(path):
    try:
        pe = pefile.PE(path, fast_load=True)
    except (pefile.PEFormatError, OSError) as error:
        return "empty" if os.path.getsize(path) == 0 else f"not a Windows program ({error})"
    size = os.path.getsize(path)
    header, optional = pe.FILE_HEADER, pe.OPTIONAL_HEADER
    # pefile reads what it can of a cut file: its headers and section table must be whole.
    headers_end = pe.DOS_HEADER.e_lfanew + 4 + 20 + header.SizeOfOptionalHeader
    if header.NumberOfSections == 0:
        return "not a whole program: it has no section"
    if headers_end + 40 * header.NumberOfSections > size or optional.SizeOfHeaders > size:
        return "cut short: its headers or section table end past the end of the file"
    if header.Machine != 0x14C or optional.Magic != 0x10B:
        return "not a 32-bit Windows program (Intel 386, PE32)"
    if header.Characteristics & 0x2000 or not header.Characteristics & 0x0002:
        return "a library, not a program"
    if optional.Subsystem != 2:
        return "not a program with a graphical interface"
    for section in pe.sections:
        if section.PointerToRawData + section.SizeOfRawData > size:
            return "cut short: a section ends past the end of the file"
    return None


def main(paths):
    for path in paths:
        wrong = problem(path)
        if wrong:
            print(f"the program file '{path}' is {wrong}", file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
