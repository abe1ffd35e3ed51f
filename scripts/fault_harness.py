"""Shared pieces of the fault scripts (write-fault-sweep, hostile-server, flapping-server-soak):
the content server and the game as child processes on 127.0.0.1, content folders with a new
version of some levels, and the checks run on a data folder after a run: no crash or sanitizer
report, the store intact, no installed byte that differs from the served archive, and every
level at the served version."""

import hashlib
import json
import os
import re
import shutil
import signal
import sqlite3
import subprocess
import tempfile
import time
import zipfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
RESOLUTION_CLASS = "SD"  # the 640x360 window the runs use
WINDOW = "640x360"


def build_dir(kind="release"):
    return ROOT / ("build" if kind == "release" else "build-asan")


def game_binary(kind="release"):
    return build_dir(kind) / "apps/tandorix/tandorix"


def server_binary():
    return build_dir("release") / "tools/contentserver/contentserver"


def served_content():
    return build_dir("release") / "server-content"


def resources(kind="release"):
    return build_dir(kind) / "assets"


class Server:
    """A content server on a free port of 127.0.0.1 (or a given one, for restarts)."""

    def __init__(self, content, faults=(), faults_for=None, port=0, log_path=None):
        args = [str(server_binary()), "--content", str(content), "--port", str(port)]
        for rule in faults:
            args += ["--fault", rule]
        if faults_for is not None:
            args += ["--faults-for", str(faults_for)]
        self.log_path = log_path or tempfile.mktemp(prefix="tandorix-server-", suffix=".log")
        self._log = open(self.log_path, "ab")
        self.proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=self._log)
        line = self.proc.stdout.readline().decode(errors="replace")
        match = re.search(r"listening on (http://127\.0\.0\.1:(\d+))", line)
        if not match:
            self.stop()
            raise RuntimeError("content server did not start: " + line)
        self.url = match.group(1)
        self.port = int(match.group(2))

    def stop(self):
        if self._log.closed:
            return
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self._log.close()

    def log(self):
        return Path(self.log_path).read_text(errors="replace")


SANITIZER_MARKS = ("ERROR: AddressSanitizer", "runtime error:", "ERROR: LeakSanitizer",
                   "SUMMARY: UndefinedBehaviorSanitizer", "SUMMARY: AddressSanitizer")


class Run:
    def __init__(self, returncode, output, seconds):
        self.returncode = returncode
        self.output = output
        self.seconds = seconds

    @property
    def crashed(self):
        # A signal, or the exit status ASan and UBSan give (1 is the game's own refusal).
        return self.returncode < 0 or self.returncode not in (0, 1)

    @property
    def sanitizer_reports(self):
        return sum(self.output.count(mark) for mark in SANITIZER_MARKS[:3])


def run_game(data, url, frames=1000, kind="release", env=None, extra=(), timeout=300,
             real_time=False, output_path=None):
    args = [str(game_binary(kind)), "--headless", "--window", WINDOW, "--frames", str(frames),
            "--data-dir", str(data), "--resources", str(resources(kind)), "--server", url,
            "--seed", "7"]
    if not real_time:
        args.append("--no-real-time")
    args += list(extra)
    full_env = dict(os.environ)
    full_env.setdefault("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=0")
    full_env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1")
    if env:
        full_env.update(env)
    started = time.monotonic()
    with tempfile.TemporaryFile() as out:
        proc = subprocess.Popen(args, stdout=out, stderr=subprocess.STDOUT, env=full_env)
        try:
            code = proc.wait(timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            code = -999
        out.seek(0)
        text = out.read().decode(errors="replace")
    if output_path:
        Path(output_path).write_text(text)
    return Run(code, text, time.monotonic() - started)


def read_table(content, reply):
    path = Path(content) / "replies" / reply
    try:
        return json.loads(path.read_text())
    except (OSError, ValueError, RecursionError):
        return {}


def records(table, size=11):
    """The records of a flattened table, as dicts of field -> value."""
    count = len(table) // size
    out = []
    for i in range(1, count + 1):
        out.append({k[: -len("_%d" % i)]: v for k, v in table.items() if k.endswith("_%d" % i)})
    return out


def file_of_address(content, address):
    if not address.startswith("{{BASE_URL}}/"):
        return None
    return Path(content) / "files" / address[len("{{BASE_URL}}/"):]


class Catalogue:
    """What a content folder serves: per level (world, number) its version and files."""

    def __init__(self, content):
        self.content = Path(content)
        self.levels = {}
        self.all_levels = {}
        table = read_table(content, "leveldownloadernew.json")
        for r in records(table if isinstance(table, dict) else {}):
            try:
                key = (int(r.get("categorynum", "0")), int(r.get("l_num", "0")))
                version = int(r.get("version", "0"))
            except ValueError:
                continue
            entry = (version, file_of_address(content, r.get("sd_zip", "")),
                     file_of_address(content, r.get("sd_btn", "")))
            self.levels[key] = entry
            self.all_levels.setdefault(key, []).append(entry)
        self.worlds = {}
        table = read_table(content, "levelworldsdownloader.json")
        for r in records(table if isinstance(table, dict) else {}):
            if r.get("status") != "1":
                continue
            try:
                key = int(r.get("categorynum", "0"))
                version = int(r.get("version", "0"))
            except ValueError:
                continue
            self.worlds[key] = (version, file_of_address(content, r.get("sd_zip", "")),
                                file_of_address(content, r.get("sd_btn", "")))


def is_folder_name(name):
    last = name.rsplit("/", 1)[-1]
    return name.endswith("/") or "." not in last


def read_marker(folder):
    try:
        lines = (Path(folder) / ".content-version").read_text().splitlines()
        return int(lines[0]), (lines[1] if len(lines) > 1 else "")
    except (OSError, ValueError, IndexError):
        return None


def wrong_files(folder, archive, button):
    """Files of an installed folder whose bytes differ from the archive's (or the button's)."""
    bad = []
    try:
        with zipfile.ZipFile(archive) as z:
            for info in z.infolist():
                if is_folder_name(info.filename):
                    continue
                target = Path(folder) / info.filename
                if not target.exists():
                    bad.append(str(target) + " missing")
                elif target.read_bytes() != z.read(info):
                    bad.append(str(target))
    except (OSError, zipfile.BadZipFile) as error:
        bad.append("%s: cannot read %s: %s" % (folder, archive, error))
    btn = Path(folder) / "levelBtn.png"
    if button is not None and button.exists() and btn.exists():
        inside = False
        try:
            with zipfile.ZipFile(archive) as z:
                inside = "levelBtn.png" in z.namelist()
        except (OSError, zipfile.BadZipFile):
            pass
        if not inside and btn.read_bytes() != button.read_bytes():
            bad.append(str(btn))
    return bad


def store_values(data):
    path = Path(data) / "UserDefault.sqlite"
    if not path.exists():
        return {}
    con = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
    try:
        return dict(con.execute("SELECT key, value FROM data").fetchall())
    finally:
        con.close()


NO_TABLE = "no such table: data"


def store_damage(data):
    """None when the store passes its integrity check (or there is none yet), else why not;
    NO_TABLE for a sound database the game never wrote its table into (a first start whose
    store could not be created runs on a store in memory)."""
    path = Path(data) / "UserDefault.sqlite"
    if not path.exists():
        return None
    try:
        con = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
        try:
            result = con.execute("PRAGMA integrity_check").fetchall()
            con.execute("SELECT count(*) FROM data").fetchall()
        finally:
            con.close()
    except sqlite3.Error as error:
        return str(error)
    return None if result == [("ok",)] else str(result)


def check_data(data, catalogues):
    """Checks an installed data folder against the content versions it may hold (a list of
    Catalogue, oldest first; the last is the one served now). Returns a dict of findings."""
    data = Path(data)
    findings = {"wrong": [], "damaged": store_damage(data), "stale": []}
    # Every archive a level may hold at each version (a catalogue may name several).
    by_version = {}
    for catalogue in catalogues:
        for key, sources in catalogue.all_levels.items():
            for version, archive, button in sources:
                by_version.setdefault(("L", key, version), []).append((archive, button))
        for key, (version, archive, button) in catalogue.worlds.items():
            by_version.setdefault(("W", key, version), []).append((archive, button))
    current = catalogues[-1]
    values = {}
    if findings["damaged"] is None:
        try:
            values = store_values(data)
        except sqlite3.Error as error:
            findings["damaged"] = str(error)

    def check_folder(kind, key, folder, served_version, store_key, button_key):
        marker = read_marker(folder)
        if marker is not None:
            sources = by_version.get((kind, key, marker[0]))
            if sources is None:
                findings["wrong"].append("%s marker names version %d" % (folder, marker[0]))
            elif marker[1] == RESOLUTION_CLASS:
                differences = [wrong_files(folder, *source) for source in sources]
                if all(differences):
                    findings["wrong"] += differences[0]
        converged = (marker is not None and marker[0] == served_version and
                     marker[1] == RESOLUTION_CLASS)
        if converged and store_key is not None:
            converged = str(values.get(store_key)) == str(served_version)
        if converged and button_key is not None:
            converged = str(values.get(button_key)) == str(served_version)
        if not converged:
            findings["stale"].append("%s marker %s store %s/%s served %d" % (
                folder, marker, values.get(store_key), values.get(button_key), served_version))

    for (world, number), (version, _, _) in sorted(current.levels.items()):
        folder = data / "QX7/LEVELS" / str(world) / ("Level_%d" % number)
        base = "LEVELS_Version_%d_%d" % (world, number)
        check_folder("L", (world, number), folder, version, base, base + "_btn")
    for world, (version, _, _) in sorted(current.worlds.items()):
        folder = data / "QX7/WORLDS" / ("World_%d" % world)
        check_folder("W", world, folder, version, "WORLDS_Version_%d_%d" % (world, world), None)
    return findings


def make_update(source, target, levels=8):
    """A copy of a content folder in which the first `levels` hosted level records have a new
    version and a new archive (one file changed, its hash published anew)."""
    target = Path(target)
    if target.exists():
        shutil.rmtree(target)
    shutil.copytree(source, target, symlinks=True)
    path = target / "replies/leveldownloadernew.json"
    table = json.loads(path.read_text())
    changed = 0
    for i in range(1, len(table) // 11 + 1):
        if changed == levels:
            break
        if table.get("status_%d" % i) != "1":
            continue
        table["version_%d" % i] = str(int(table["version_%d" % i]) + 1)
        for cls in ("hdr", "hd", "sd"):
            archive = file_of_address(target, table["%s_zip_%d" % (cls, i)])
            rewrite_archive(archive, table["version_%d" % i])
        changed += 1
    path.write_text(json.dumps(table, indent=1))
    return target


def rewrite_archive(archive, version):
    with zipfile.ZipFile(archive) as z:
        entries = [(info, z.read(info)) for info in z.infolist()]
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
        for info, body in entries:
            if info.filename == "LevelPos.plist":
                body = body.replace(b"</plist>", b"<!-- version %s --></plist>" % version.encode())
            z.writestr(info.filename, body)
    publish_hash(archive)


def publish_hash(archive):
    digest = hashlib.sha256(Path(archive).read_bytes()).hexdigest()
    Path(str(archive) + ".sha256").write_text("%s  %s\n" % (digest, Path(archive).name))


def copy_data(source, target):
    if Path(target).exists():
        shutil.rmtree(target)
    shutil.copytree(source, target, symlinks=True)
