#!/usr/bin/python3
"""Writes an .xls workbook for the tests with python3-xlwt.

Usage: write_xls.py OUTPUT.xls CONTENT.json
CONTENT: {"sheets": [{"name": "Sheet1", "rows": [[cell, ...], ...]}, ...]}; a cell is a
number, a text or null (left empty).
"""
import json
import sys

import xlwt


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[2], encoding="utf-8") as f:
        content = json.load(f)
    book = xlwt.Workbook(encoding="utf-8")
    for sheet_content in content["sheets"]:
        sheet = book.add_sheet(sheet_content["name"])
        for r, row in enumerate(sheet_content["rows"]):
            for c, cell in enumerate(row):
                if cell is not None:
                    sheet.write(r, c, cell)
    book.save(sys.argv[1])


if __name__ == "__main__":
    main()
