#!/usr/bin/python3
"""Reads a .xls file back with xlrd, an independent reader, and prints what it found as JSON.

  xls_dump.py FILE              every sheet: name and cells as [kind, value]
  xls_dump.py FILE --streams N  the named streams of the compound file: size and SHA-256

Both modes add "log" (xlrd's warnings, which should be empty) and "cfb" (the compound file's
header facts: FAT and DIFAT sector counts, mini FAT, file size).
"""
import hashlib
import io
import json
import struct
import sys

import xlrd
from xlrd import compdoc


def header_facts(data):
    (fat, first_dir, _, cutoff, minifat_start, minifat_count, difat_start,
     difat_count) = struct.unpack_from("<8I", data, 44)
    return {
        "size": len(data),
        "fat_sectors": fat,
        "difat_sectors": difat_count,
        "difat_start": difat_start,
        "minifat_sectors": minifat_count,
        "mini_cutoff": cutoff,
    }


def main():
    path = sys.argv[1]
    with open(path, "rb") as f:
        data = f.read()
    log = io.StringIO()
    out = {"cfb": header_facts(data)}
    if len(sys.argv) > 2 and sys.argv[2] == "--streams":
        doc = compdoc.CompDoc(data, logfile=log)
        streams = {}
        for name in sys.argv[3:]:
            s = doc.get_named_stream(name)
            streams[name] = None if s is None else {
                "size": len(s), "sha256": hashlib.sha256(s).hexdigest()}
        out["streams"] = streams
    else:
        book = xlrd.open_workbook(file_contents=data, logfile=log)
        sheets = []
        for sh in book.sheets():
            rows = []
            for r in range(sh.nrows):
                row = []
                for c in range(sh.ncols):
                    cell = sh.cell(r, c)
                    if cell.ctype == xlrd.XL_CELL_DATE:
                        when = xlrd.xldate_as_datetime(cell.value, book.datemode)
                        row.append(["date", when.strftime("%Y-%m-%d %H:%M:%S")])
                    elif cell.ctype == xlrd.XL_CELL_NUMBER:
                        row.append(["number", repr(cell.value)])
                    elif cell.ctype == xlrd.XL_CELL_TEXT:
                        row.append(["text", cell.value])
                    elif cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                        row.append(["empty", ""])
                    else:
                        row.append(["other", str(cell.value)])
                rows.append(row)
            sheets.append({"name": sh.name, "rows": rows})
        out["sheets"] = sheets
        out["biff"] = book.biff_version
    out["log"] = log.getvalue()
    json.dump(out, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
