#!/usr/bin/python3
"""Writes ModuleParam.xls, the table of known LED module types that ships with the
configuration tool: sheet "Sheet1", the column names in the first row, a row of notes,
then one row per module type. Needs python3-xlwt.

Usage: make_module_param.py OUTPUT.xls
"""
import sys

import xlwt

COLUMNS = ["code", "pixelspacing", "description", "counting", "scanmode", "pixelmode",
           "dataoutputrow", "returnpixel", "returndirection", "datareverse",
           "reverse16pixel", "reverse8pixel", "reverse4pixel", "reverse2pixel",
           "reverse16row", "reverse8row", "reverse4row", "reverse2row",
           "reverse16kou", "reverse8kou", "reverse4kou", "reverse2kou"]

# What each column holds; the tool reads this row but keeps no module from it.
NOTES = ["module code", "pixel spacing group", "shown name", "0 scanning, 1 counting",
         "0 static, 1 1/4, 2 1/8, 3 1/16, 4 1/2, 6 1/32", "0 overlay, 1-3 virtual or large",
         "0 1 row, 1 4, 2 8, 3 16", "0 2 pixels, 1 4, 2 8, 3 16", "0 horizontal, 1 vertical",
         "0/1", "0/1", "0/1", "0/1", "0/1", "0/1", "0/1", "0/1", "0/1", "0/1", "0/1", "0/1", "0/1"]

# code, pixel spacing, description, then the 19 scanning values in column order.
MODULES = [
    (101, "P4", "P4 indoor 1/16 scan 64x32", 0, 3, 0, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1),
    (102, "P4", "P4 indoor 1/8 scan 64x32", 0, 2, 0, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1),
    (103, "P4", "P4 outdoor 1/4 scan 64x32", 0, 1, 0, 2, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1),
    (201, "P5", "P5 indoor 1/16 scan 64x32", 0, 3, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1),
    (202, "P5", "P5 outdoor 1/8 scan 64x32", 0, 2, 0, 2, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1),
    (301, "P6", "P6 indoor 1/8 scan 32x32", 0, 2, 0, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1),
    (302, "P6", "P6 outdoor 1/4 scan 32x32", 0, 1, 0, 2, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1),
    (401, "P8", "P8 outdoor 1/4 scan 32x16", 0, 1, 0, 3, 2, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1),
    (501, "P10", "P10 outdoor 1/4 scan 32x16", 0, 1, 0, 3, 3, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1),
    (502, "P10", "P10 outdoor static 16x8", 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1),
    (503, "P10", "P10 semi-outdoor 1/8 scan 32x16", 1, 2, 0, 3, 3, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1),
    (601, "P16", "P16 outdoor 1/2 scan 16x16", 0, 4, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1),
    (602, "P16", "P16 outdoor static 16x8", 0, 0, 0, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1),
]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    book = xlwt.Workbook()
    sheet = book.add_sheet("Sheet1")
    for column, name in enumerate(COLUMNS):
        sheet.write(0, column, name)
        sheet.write(1, column, NOTES[column])
    for row, module in enumerate(MODULES, start=2):
        for column, value in enumerate(module):
            sheet.write(row, column, value)
    book.save(sys.argv[1])


if __name__ == "__main__":
    main()
