"""Reads and writes parameter INI files with Python's configparser, as an outside check.

  ini_tool.py dump FILE                  prints "section<TAB>key<TAB>value" in file order
  ini_tool.py write FILE SECTION KEY=VALUE [SECTION KEY=VALUE ...]
                                         writes the given keys, in the given order
  ini_tool.py rewrite SOURCE TARGET      reads SOURCE and writes it out again as configparser does
"""
import configparser
import sys


def dump(path):
    parser = configparser.ConfigParser()  # strict: a repeated section or key is an error
    with open(path, encoding="latin-1") as f:
        parser.read_file(f)
    for section in parser.sections():
        for key, value in parser.items(section):
            print(f"{section}\t{key}\t{value}")


def write(path, args):
    parser = configparser.ConfigParser()
    parser.optionxform = str
    section = None
    for arg in args:
        if "=" in arg:
            key, value = arg.split("=", 1)
            parser[section][key] = value
        else:
            section = arg
            if not parser.has_section(section):
                parser.add_section(section)
    with open(path, "w", encoding="latin-1") as f:
        parser.write(f)


def rewrite(source, target):
    parser = configparser.ConfigParser()
    with open(source, encoding="latin-1") as f:
        parser.read_file(f)
    with open(target, "w", encoding="latin-1") as f:
        parser.write(f)


if __name__ == "__main__":
    if sys.argv[1] == "dump":
        dump(sys.argv[2])
    elif sys.argv[1] == "rewrite":
        rewrite(sys.argv[2], sys.argv[3])
    else:
        write(sys.argv[2], sys.argv[3:])
