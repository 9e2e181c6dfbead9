#!/usr/bin/python3
"""Writes the spreadsheet files of the phone-number import tests.

phone_sheets.py KIND CASE PATH
  KIND  xls (python3-xlwt), xlsx (python3-openpyxl), ods (written by hand: a zip of the
        OpenDocument parts), csv-utf8, csv-gbk
  CASE  ten:  10 rows of name and number on the first sheet, rows 4 and 8 without a number,
              numbers as number cells and as text; a second sheet that must be ignored
        row3: 3 rows of name and number starting on row 3
"""
import csv
import sys

kind, case, path = sys.argv[1:4]

if case == "ten":
    rows = []
    for i in range(1, 11):
        name = "会员%d号" % i
        if i in (4, 8):
            number = None
        elif i % 2:
            number = 13800138000 + i  # a number cell
        else:
            number = "1390000000%d" % i  # a text cell
        rows.append((name, number))
    first_row = 0
else:
    rows = [("张三", 13512345678), ("李四", "13612345678"), ("王五", 9137)]
    first_row = 2
other = [("别的表", 18612345678)]

if kind == "xls":
    import xlwt

    book = xlwt.Workbook(encoding="utf-8")
    sheets = [(book.add_sheet("号码"), rows, first_row), (book.add_sheet("其他"), other, 0)]
    for sheet, data, start in sheets:
        for r, (name, number) in enumerate(data):
            sheet.write(start + r, 0, name)
            if number is not None:
                sheet.write(start + r, 1, number)
    book.save(path)
elif kind == "xlsx":
    import openpyxl

    book = openpyxl.Workbook()
    first = book.active
    first.title = "号码"
    sheets = [(first, rows, first_row), (book.create_sheet("其他"), other, 0)]
    for sheet, data, start in sheets:
        for r, (name, number) in enumerate(data):
            sheet.cell(row=start + r + 1, column=1, value=name)
            if number is not None:
                sheet.cell(row=start + r + 1, column=2, value=number)
    book.save(path)
elif kind == "ods":
    import zipfile
    from xml.sax.saxutils import escape

    def cell(value):
        if value is None:
            return "<table:table-cell/>"
        if isinstance(value, int):
            return ('<table:table-cell office:value-type="float" office:value="%d">'
                    "<text:p>%d</text:p></table:table-cell>" % (value, value))
        return ('<table:table-cell office:value-type="string"><text:p>%s</text:p>'
                "</table:table-cell>" % escape(value))

    def table(name, data, start):
        out = ['<table:table table:name="%s">' % name,
               '<table:table-column table:number-columns-repeated="2"/>']
        if start:
            out.append('<table:table-row table:number-rows-repeated="%d">'
                       "<table:table-cell/><table:table-cell/></table:table-row>" % start)
        for name_, number in data:
            out.append("<table:table-row>%s%s</table:table-row>" % (cell(name_), cell(number)))
        out.append("</table:table>")
        return "".join(out)

    content = (
        '<?xml version="1.0" encoding="UTF-8"?>'
        '<office:document-content '
        'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
        'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
        'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2">'
        "<office:body><office:spreadsheet>%s%s</office:spreadsheet></office:body>"
        "</office:document-content>" % (table("号码", rows, first_row), table("其他", other, 0)))
    manifest = (
        '<?xml version="1.0" encoding="UTF-8"?>'
        '<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" '
        'manifest:version="1.2">'
        '<manifest:file-entry manifest:full-path="/" '
        'manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/>'
        '<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>'
        "</manifest:manifest>")
    with zipfile.ZipFile(path, "w") as z:
        # The media type comes first and uncompressed, as the format asks.
        z.writestr("mimetype", "application/vnd.oasis.opendocument.spreadsheet",
                   compress_type=zipfile.ZIP_STORED)
        z.writestr("META-INF/manifest.xml", manifest, compress_type=zipfile.ZIP_DEFLATED)
        z.writestr("content.xml", content, compress_type=zipfile.ZIP_DEFLATED)
else:
    encoding = "gbk" if kind == "csv-gbk" else "utf-8"
    with open(path, "w", encoding=encoding, newline="") as f:
        w = csv.writer(f, lineterminator="\r\n")
        for _ in range(first_row):
            w.writerow(["", ""])
        for name, number in rows:
            w.writerow([name, "" if number is None else number])
