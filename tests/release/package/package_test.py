#!/usr/bin/env python3
"""Tests of the game's Debian package.

- lintian finds no error and no warning but those kept on purpose;
- the package's folders and files have the usual modes, its SHA256SUMS beside
  it matches, and it suggests nats-server;
- the files unpacked with dpkg-deb -x hold the game, its title, a valid desktop
  entry whose program is in the package, the software centres' description
  (appstreamcli validate --pedantic), the icon at every size, the manual page,
  the copyright file, the news and a changelog for the package's version, the
  relay's example configuration, and the headless runner with its manual page
  and its export helper; the runner's --help and its manual page name the same
  options, and its --version the package's version;
- the unpacked game, started under Xvfb from an empty working directory, shows
  its window and ends with F8 (status 0, nothing on standard error), and it is
  the title beside its own bin that it reads: a broken title there stops it
  with error 54;
- as root, the package installed with apt-get starts from a folder in /tmp and
  ends with F8 in the same way, its runner plays a script and writes a video
  with the libraries the package depends on, and once removed leaves none of
  its files.

package_test.py DEB
"""

import gzip
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support", "x11"))
from xvfb import XvfbError, start_xvfb, stop_xvfb  # noqa: E402

# Debian's archive wants the first upload of a package to close the bug that announced it;
# this package is not uploaded there.
KEPT_WARNINGS = ["initial-upload-closes-no-bugs"]

GAME = "usr/games/quorvix"
RUNNER = "usr/games/quorvix-headless"
RUNNER_MANUAL_PAGE = "usr/share/man/man6/quorvix-headless.6.gz"
EXPORT_HELPER = "usr/libexec/quorvix/quorvix-headless-export"
TITLE = "usr/share/quorvix/qxtitle.arr"
DESKTOP_ENTRY = "usr/share/applications/quorvix.desktop"
ICON_SIZES = (16, 32, 48, 64, 128, 256, 512)
ICONS = ["usr/share/icons/hicolor/%dx%d/apps/quorvix.png" % (size, size) for size in ICON_SIZES]
METAINFO = "usr/share/metainfo/io.github.quorvix.quorvix.metainfo.xml"
NEWS = "usr/share/doc/quorvix/NEWS.md"
RELAY_EXAMPLE = "usr/share/doc/quorvix/examples/relay.conf"
MANUAL_PAGE = "usr/share/man/man6/quorvix.6.gz"
COPYRIGHT = "usr/share/doc/quorvix/copyright"
CHANGELOG = "usr/share/doc/quorvix/changelog.Debian.gz"


class Failure(Exception):
    pass


def run(command, **options):
    return subprocess.run(command, capture_output=True, text=True, timeout=300, **options)


def check_lintian(deb):
    result = run(["lintian", "--fail-on", "error,warning", "--suppress-tags", ",".join(KEPT_WARNINGS), deb])
    print(result.stdout, end="")
    if result.returncode != 0:
        raise Failure("lintian: status %d %s" % (result.returncode, result.stderr.strip()))
    print("lintian: no error, no warning but %s" % ", ".join(KEPT_WARNINGS))


def check_files(deb, tree):
    for path in (GAME, RUNNER, EXPORT_HELPER, TITLE, DESKTOP_ENTRY, *ICONS, METAINFO, MANUAL_PAGE, RUNNER_MANUAL_PAGE,
                 COPYRIGHT, CHANGELOG, NEWS, RELAY_EXAMPLE):
        if not os.path.isfile(os.path.join(tree, path)):
            raise Failure("the package has no %s" % path)
    for program in (GAME, RUNNER, EXPORT_HELPER):
        if not os.access(os.path.join(tree, program), os.X_OK):
            raise Failure("%s is not executable" % program)

    validation = run(["desktop-file-validate", os.path.join(tree, DESKTOP_ENTRY)])
    if validation.returncode != 0 or validation.stdout.strip():
        raise Failure("desktop-file-validate: %s" % (validation.stdout + validation.stderr).strip())
    with open(os.path.join(tree, DESKTOP_ENTRY)) as entry:
        program = [line.split("=", 1)[1].split()[0] for line in entry if line.startswith("Exec=")][0]
    if not any(os.path.isfile(os.path.join(tree, folder, program)) for folder in ("usr/games", "usr/bin")):
        raise Failure("the desktop entry starts %r, which the package does not hold" % program)

    for size, path in zip(ICON_SIZES, ICONS):
        with open(os.path.join(tree, path), "rb") as icon:
            header = icon.read(24)
        if header[:8] != b"\x89PNG\r\n\x1a\n" or struct.unpack(">II", header[16:24]) != (size, size):
            raise Failure("%s is not a %d x %d PNG" % (path, size, size))
    # The description as software centres read it, with the desktop entry and the icons beside it.
    validation = run(["appstreamcli", "validate", "--pedantic", "--no-net", "--explain",
                      os.path.join(tree, METAINFO)])
    if validation.returncode != 0 or "Validation was successful." not in validation.stdout:
        raise Failure("appstreamcli validate --pedantic: %s" % (validation.stdout + validation.stderr).strip())
    tree_validation = run(["appstreamcli", "validate-tree", "--pedantic", "--no-net", tree])
    if tree_validation.returncode != 0:
        raise Failure("appstreamcli validate-tree --pedantic: %s"
                      % (tree_validation.stdout + tree_validation.stderr).strip())

    for manual_page in (MANUAL_PAGE, RUNNER_MANUAL_PAGE):
        with gzip.open(os.path.join(tree, manual_page), "rt") as page:
            if ".SH NAME" not in page.read():
                raise Failure("%s is not a manual page" % manual_page)

    version = run(["dpkg-deb", "-f", deb, "Version"]).stdout.strip()
    check_runner_options(os.path.join(tree, RUNNER), os.path.join(tree, RUNNER_MANUAL_PAGE), version)
    with open(os.path.join(tree, NEWS)) as news:
        if "## Quorvix %s " % version.split("-")[0] not in news.read():
            raise Failure("%s has no section for version %s" % (NEWS, version))
    with gzip.open(os.path.join(tree, CHANGELOG), "rt") as changelog:
        first = changelog.readline()
    if not first.startswith("quorvix (%s) " % version):
        raise Failure("the changelog's first entry %r is not for version %s" % (first.strip(), version))
    print("files: the game, title, desktop entry, icon, manual page, copyright, changelog of %s" % version)


def check_package(deb):
    """The modes whatever the builder's umask, the sums beside the package, what it suggests."""
    # dpkg-deb -c: "drwxr-xr-x root/root 0 DATE TIME ./usr/"
    odd = []
    for line in run(["dpkg-deb", "-c", deb]).stdout.splitlines():
        mode, path = line.split()[0], line.split()[-1]
        usual = ("drwxr-xr-x",) if mode.startswith("d") else ("-rw-r--r--", "-rwxr-xr-x", "lrwxrwxrwx")
        if mode not in usual:
            odd.append("%s %s" % (mode, path))
    if odd:
        raise Failure("the package's modes are not the usual ones: %s" % ", ".join(odd[:10]))
    folder, name = os.path.split(os.path.abspath(deb))
    sums = run(["sha256sum", "--check", "--strict", "SHA256SUMS"], cwd=folder)
    if sums.returncode != 0 or sums.stdout.strip() != "%s: OK" % name:
        raise Failure("SHA256SUMS beside the package: %s" % (sums.stdout + sums.stderr).strip())
    suggests = run(["dpkg-deb", "-f", deb, "Suggests"]).stdout.strip()
    if "nats-server" not in suggests:
        raise Failure("the package suggests %r, not nats-server" % suggests)
    print("package: the usual modes, SHA256SUMS matches, suggests %s" % suggests)


def check_runner_options(runner, manual_page, version):
    """--help and the manual page name the same options; --version is the package's."""
    result = run([runner, "--help"])
    if result.returncode != 0 or result.stderr:
        raise Failure("%s --help: status %d, %r" % (runner, result.returncode, result.stderr))
    # The help's table: "  --name [VALUE]  what it does".
    helped = set(re.findall(r"^  (--[a-z-]+)", result.stdout, re.M))
    with gzip.open(manual_page, "rt") as page:
        text = page.read()
    options = text[text.index(".SH OPTIONS"):text.index(".SH", text.index(".SH OPTIONS") + 1)]
    # The term of each option's paragraph, the line after .TP (or .TQ, a second term of one paragraph):
    # .BI \-\-clock " HH:MM:SS".
    terms = re.findall(r"^\.T[PQ]\n(.*)$", options, re.M)
    described = {name.replace("\\-", "-") for term in terms for name in re.findall(r"\\-\\-[a-z](?:[a-z]|\\-)*", term)}
    if len(helped) < 10 or helped != described:
        raise Failure("--help names %s; the manual page's OPTIONS %s" % (sorted(helped), sorted(described)))
    said = run([runner, "--version"]).stdout.strip()
    if said != "quorvix-headless %s" % version.split("-")[0]:
        raise Failure("%s --version: %r, the package is %s" % (runner, said, version))
    print("runner: --help and the manual page name the same %d options; %s" % (len(helped), said))


def xdotool(env, *arguments):
    return run(["xdotool", *arguments], env=env)


def start_and_end(program, display, expected_status, expected_error=""):
    """Start program from an empty folder in /tmp with a home of its own, find its window, press F8.

    With expected_error, the game must instead stop with that line on standard error,
    and a key then ends it with expected_status.
    """
    folder = tempfile.mkdtemp(prefix="quorvix-start-")
    try:
        os.makedirs(os.path.join(folder, "home"))
        os.makedirs(os.path.join(folder, "work"))
        env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy", HOME=os.path.join(folder, "home"),
                   XDG_CONFIG_HOME=os.path.join(folder, "home", ".config"))
        env.pop("WAYLAND_DISPLAY", None)
        stderr_path = os.path.join(folder, "stderr.txt")
        with open(stderr_path, "w") as stderr_file:
            game = subprocess.Popen([program], cwd=os.path.join(folder, "work"), env=env,
                                    stdout=subprocess.DEVNULL, stderr=stderr_file)
        try:
            window = ""
            deadline = time.monotonic() + 15
            while not window and time.monotonic() < deadline:
                if game.poll() is not None:
                    raise Failure("%s ended with status %d before its window appeared: %s"
                                  % (program, game.returncode, open(stderr_path).read().strip()))
                window = xdotool(env, "search", "--name", "^Quorvix").stdout.split()[:1]
                time.sleep(0.1)
            if not window:
                raise Failure("%s showed no window within 15 s" % program)
            xdotool(env, "windowfocus", "--sync", window[0])
            if expected_error:
                deadline = time.monotonic() + 10
                while expected_error not in open(stderr_path).read() and time.monotonic() < deadline:
                    time.sleep(0.1)
            else:
                time.sleep(1.0)
            key = "space" if expected_error else "F8"
            xdotool(env, "key", key)
            try:
                status = game.wait(timeout=5)
            except subprocess.TimeoutExpired:
                raise Failure("%s did not end within 5 s of %s" % (program, key))
        finally:
            if game.poll() is None:
                game.kill()
                game.wait()
        errors = open(stderr_path).read().strip()
        if status != expected_status or errors != expected_error:
            raise Failure("%s ended with status %d and %r on standard error, expected %d and %r"
                          % (program, status, errors, expected_status, expected_error))
    finally:
        shutil.rmtree(folder)
    print("%s from %s: status %d%s" % (program, os.path.dirname(folder), status,
                                        ", " + expected_error if expected_error else ""))


def check_unpacked_game(tree, display):
    game = os.path.join(tree, GAME)
    start_and_end(game, display, 0)
    title = os.path.join(tree, TITLE)
    with open(title, "wb") as broken:
        broken.write(b"not a title picture")
    start_and_end(game, display, 1, "Bad file mode in line 11012")


def check_runner(runner):
    """The installed runner plays a short script from a folder of its own and writes its video."""
    folder = tempfile.mkdtemp(prefix="quorvix-runner-")
    try:
        result = run([runner, "--video", "run.webm", "--gif", "run.gif"], cwd=folder,
                     input="key b\nkey 2\nkey 0 Enter\nwait 2000\n")
        if result.returncode != 0:
            raise Failure("%s: status %d: %s" % (runner, result.returncode, result.stderr.strip()))
        for name in ("run.webm", "run.gif"):
            if os.path.getsize(os.path.join(folder, name)) < 1000:
                raise Failure("%s wrote a %s of %d bytes" % (runner, name, os.path.getsize(os.path.join(folder, name))))
    finally:
        shutil.rmtree(folder)
    print("%s: a script played, its video and GIF written" % runner)


def check_install_and_removal(deb, tree, display):
    if "ok installed" in run(["dpkg-query", "-W", "-f", "${Status}", "quorvix"]).stdout:
        raise Failure("quorvix is installed already; remove it first (apt-get remove quorvix)")
    # What the package puts in place that was not there before must be gone after its removal.
    paths = []
    for folder, folders, files in os.walk(tree):
        paths += ["/" + os.path.relpath(os.path.join(folder, name), tree) for name in folders + files]
    new = [path for path in paths if not os.path.lexists(path)]
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    install = run(["apt-get", "install", "-y", "-q", "./" + os.path.basename(deb)],
                  cwd=os.path.dirname(os.path.abspath(deb)), env=env)
    if install.returncode != 0:
        raise Failure("apt-get install: %s" % (install.stdout + install.stderr).strip())
    try:
        start_and_end("/" + GAME, display, 0)
        check_runner("/" + RUNNER)
    finally:
        remove = run(["apt-get", "remove", "-y", "-q", "quorvix"], env=env)
    if remove.returncode != 0:
        raise Failure("apt-get remove: %s" % (remove.stdout + remove.stderr).strip())
    left = [path for path in new if os.path.lexists(path)]
    if left:
        raise Failure("removed, the package left %s" % ", ".join(left))
    print("installed, started, removed: none of the %d files and folders it added left" % len(new))


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    deb = sys.argv[1]
    server = None
    tree = tempfile.mkdtemp(prefix="quorvix-package-")
    try:
        check_lintian(deb)
        check_package(deb)
        unpack = run(["dpkg-deb", "-x", deb, tree])
        if unpack.returncode != 0:
            raise Failure("dpkg-deb -x: %s" % unpack.stderr.strip())
        check_files(deb, tree)
        server, display = start_xvfb()
        check_unpacked_game(tree, display)
        if os.geteuid() == 0:
            check_install_and_removal(deb, tree, display)
        else:
            print("not root: the package is not installed")
    except (Failure, XvfbError) as failure:
        print("FAILED: %s" % failure)
        return 1
    finally:
        if server is not None:
            stop_xvfb(server)
        shutil.rmtree(tree)
    print("the package passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
