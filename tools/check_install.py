#!/usr/bin/python3
"""Installs the built suite as a user would (cmake --install) and checks what lands there.

    check_install.py <cmake program> <build folder>

Once under a prefix of its own, which is live at once (databases refreshed), and once staged
with DESTDIR for /opt/ledsuite. Checks the programs, their links in bin/, the card control
library and regsvr, the configuration tool's files, the MIME package (read by an XML
reader), the desktop entry (by desktop-file-validate where installed), the icons (read by
PIL), the install manifest, and that the installed programs run: regsvr registers the
installed library, kvtsoft /register and /unreg work from the installation, and xdg-mime
(where installed) finds the installed types and their default application.
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

from PIL import Image

TYPES = {
    "application/x-qv-richtext": ("QV Rich Text", "*.qvt"),
    "application/x-qv-runningdescript": ("Script", "*.rdf"),
}
ICONS = ["apps/kvtsoft"] + ["mimetypes/" + t.replace("/", "-") for t in TYPES]
SIZES = [16, 32, 48, 64, 128]
MIME_NS = "{http://www.freedesktop.org/standards/shared-mime-info}"

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def run(command, env=None, cwd=None):
    result = subprocess.run(command, env=env, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return result.returncode, result.stdout.strip()


def install(cmake, build, prefix, destdir=None):
    env = dict(os.environ)
    env.pop("DESTDIR", None)
    if destdir:
        env["DESTDIR"] = destdir
    code, output = run([cmake, "--install", build, "--prefix", prefix], env=env)
    if code != 0:
        print(output)
        sys.exit(f"cmake --install failed with {code}")
    with open(os.path.join(build, "install_manifest.txt")) as manifest:
        return set(manifest.read().split("\n")) - {""}


def program_folder(root):
    folders = glob.glob(os.path.join(root, "lib*", "ledsuite")) + glob.glob(os.path.join(root, "lib", "*", "ledsuite"))
    check(len(folders) == 1, f"one program folder under {root}: {folders}")
    return folders[0] if folders else os.path.join(root, "lib", "ledsuite")


def check_tree(root, prefix, manifest):
    """root: where the prefix's files are (DESTDIR + prefix); prefix: as installed."""
    programs = program_folder(root)
    for name in ("kvtsoft", "corvalinder"):
        link = os.path.join(root, "bin", name)
        check(os.path.islink(link) and not os.path.isabs(os.readlink(link)), f"bin/{name} is a relative link")
        check(os.path.realpath(link) == os.path.realpath(os.path.join(programs, name)), f"bin/{name} leads to {programs}")
        check(os.access(link, os.X_OK), f"bin/{name} runs")
    check(os.access(os.path.join(root, "bin", "regsvr"), os.X_OK), "bin/regsvr")
    check(os.path.isfile(os.path.join(programs, "libCorvalinderST_MQ04.so")), "the card control library")
    check(os.path.getsize(os.path.join(programs, "ModuleParam.xls")) > 0, "the module table beside corvalinder")
    check(len(glob.glob(os.path.join(programs, "skin", "blue", "*.png"))) > 10, "the skin beside corvalinder")

    share = os.path.join(root, "share")
    package = ET.parse(os.path.join(share, "mime", "packages", "kvtsoft.xml")).getroot()
    check(package.tag == MIME_NS + "mime-info", "the MIME package's root")
    found = {t.get("type"): (t.findtext(MIME_NS + "comment"), t.find(MIME_NS + "glob").get("pattern"))
             for t in package.findall(MIME_NS + "mime-type")}
    check(found == TYPES, f"the MIME types: {found}")

    entry = os.path.join(share, "applications", "kvtsoft.desktop")
    with open(entry) as text:
        lines = text.read().split("\n")
    check(f'Exec="{prefix}/bin/kvtsoft" %f' in lines, f"the desktop entry starts the installed program: {lines}")
    check("MimeType=" + "".join(t + ";" for t in TYPES) in lines, "the desktop entry's types")
    if shutil.which("desktop-file-validate"):
        code, report = run(["desktop-file-validate", entry])
        check(code == 0 and report == "", f"desktop-file-validate: {report}")

    for icon in ICONS:
        for size in SIZES:
            path = os.path.join(share, "icons", "hicolor", f"{size}x{size}", icon + ".png")
            with Image.open(path) as picture:
                check(picture.format == "PNG" and picture.size == (size, size), f"{path}: {picture.size}")
                picture.load()
    installed = {p for p in manifest if p.startswith(root)}
    for path in [entry, os.path.join(share, "mime", "packages", "kvtsoft.xml"), os.path.join(root, "bin", "kvtsoft"),
                 os.path.join(share, "icons", "hicolor", "16x16", "apps", "kvtsoft.png")]:
        check(path in installed, f"the manifest lists {path}")
    return programs


def check_live(tmp, prefix, programs):
    """The prefix installation as the desktop and its user meet it."""
    share = os.path.join(prefix, "share")
    if shutil.which("update-mime-database"):
        check(os.path.isfile(os.path.join(share, "mime", "mime.cache")), "the installed MIME database is built")
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(tmp, "home", "data"), XDG_CONFIG_HOME=os.path.join(tmp, "home", "config"),
               XDG_CONFIG_DIRS=os.path.join(tmp, "etc-xdg"), XDG_DATA_DIRS=share + ":/usr/share",
               XDG_CURRENT_DESKTOP="GNOME", LEDSUITE_REGISTRY_DIR=os.path.join(tmp, "registry"),
               QT_QPA_PLATFORM="no-such-platform")  # the switches need no display
    for folder in ("home/data", "home/config", "etc-xdg", "registry"):
        os.makedirs(os.path.join(tmp, folder), mode=0o700)
    message = os.path.join(tmp, "Message.qvt")
    with open(message, "wb") as out:
        out.write(b"\x01\x00\x00\x00QVT")
    if shutil.which("xdg-mime") and shutil.which("gio") and shutil.which("update-mime-database"):
        check(run(["xdg-mime", "query", "filetype", message], env=env)[1] == "application/x-qv-richtext",
              "the desktop knows an installed .qvt")
    if shutil.which("xdg-mime") and shutil.which("update-desktop-database"):
        check(run(["xdg-mime", "query", "default", "application/x-qv-runningdescript"], env=env)[1] == "kvtsoft.desktop",
              "the installed program opens schedules")

    library = os.path.join(programs, "libCorvalinderST_MQ04.so")
    code, output = run([os.path.join(prefix, "bin", "regsvr"), library], env=env)
    check(code == 0, f"regsvr registers the installed card control: {output}")
    registered = "".join(open(p, errors="replace").read() for p in glob.glob(os.path.join(tmp, "registry", "**", "*"), recursive=True)
                         if os.path.isfile(p))
    check(library in registered, "the registration names the installed library")

    code, output = run([os.path.join(prefix, "bin", "kvtsoft"), "/register"], env=env)
    check(code == 0, f"kvtsoft /register: {output}")
    user_entry = os.path.join(tmp, "home", "data", "applications", "kvtsoft.desktop")
    with open(user_entry) as text:
        check(f'Exec="{os.path.realpath(os.path.join(programs, "kvtsoft"))}" %f' in text.read().split("\n"),
              "the user's desktop entry starts the installed program")
    code, output = run([os.path.join(prefix, "bin", "kvtsoft"), "-unreg"], env=env)
    check(code == 0 and not os.path.exists(user_entry), f"kvtsoft -unreg: {output}")


def main():
    cmake, build = sys.argv[1], os.path.abspath(sys.argv[2])
    # In a sanitized build the installed programs run instrumented. Leaks are the programs'
    # own tests' business; here regsvr unloads the card control's library, after which
    # LeakSanitizer can no longer name (or be told to pass over) what that library's Qt left.
    os.environ["ASAN_OPTIONS"] = "detect_leaks=0"
    with tempfile.TemporaryDirectory(prefix="ledsuite-install-") as tmp:
        prefix = os.path.join(tmp, "prefix")
        manifest = install(cmake, build, prefix)
        programs = check_tree(prefix, prefix, manifest)
        check_live(tmp, prefix, programs)

        stage = os.path.join(tmp, "stage")
        manifest = install(cmake, build, "/opt/ledsuite", destdir=stage)
        root = stage + "/opt/ledsuite"
        check_tree(root, "/opt/ledsuite", {stage + p for p in manifest})
        check(not os.path.exists(os.path.join(root, "share", "mime", "mime.cache")),
              "a staged installation leaves the databases to its package")
        check(not os.path.exists("/opt/ledsuite"), "nothing lands outside the stage")
    print(f"{len(failures)} install checks failed" if failures else "The installation holds everything")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
