#!/usr/bin/env python3
"""Builds the packaged resource root and the reference server's content folder from content/.

    build_content.py --content DIR --tools DIR --assets OUT --server OUT --work DIR
                     --server-url URL [--stamps DIR] [--jobs N]

--tools is the build's tools folder (levelbuilder, sheetpacker and fontgen under it);
--server-url is the address written into the packaged catalogues (the game's default server).
Both outputs are written to a staging folder first and replace the old ones only when complete.
"""

import sys

sys.dont_write_bytecode = True  # keep the source tree clean: nothing cached outside build/

import argparse
import base64
import concurrent.futures
import hashlib
import json
import os
import plistlib
import re
import shutil
import struct
import subprocess
import zipfile

import catalogues
import scenes
import sounds

# The largest width of a level picture in the HDR class (tools/levelbuilder).
HDR_BOARD_WIDTH = 960
ARCHIVE_TIME = (2020, 1, 1, 0, 0, 0)  # fixed, so rebuilt archives are byte-identical

BALLOONS = [("#ff5b5b", "#b3261e"), ("#ffa43b", "#b35f00"), ("#ffe14d", "#b39200"),
            ("#6fdc5a", "#2f7a1d"), ("#4fb6ff", "#1b5f99"), ("#9b7bff", "#4331a8")]

# Image files (not in a sheet): output name -> folder under each resolution class.
FILES = {
    "Mainmenu_BG.png": "MainMenuBG", "Main_Menu_BG_1.png": "MainMenuBG",
    "menu_holder_trans_btn.png": "MainMenuBG", "LoadingText.png": "LoadingResources",
    "Loading_Spinner.png": "LoadingResources", "Logo.png": "LoadingResources",
    "MoreBtnOuterTrans.png": "MoreGames", "particle_star.png": "Particles",
    "particle_circle.png": "Particles",
}

# Common sprite sheets: path under each resolution class -> frame images.
SHEETS = {
    "HUD/HUD-0.plist": ["Back.png", "Back_hover.png", "Lock.png", "Btn_Holder.png", "Slider_Knob.png",
                        "Slider_End.png", "Slider_Track.png", "LevelUp_Panel.png", "Btn_Next.png",
                        "Btn_Next_hover.png", "Star.png"]
                       + ["%d.png" % w for w in range(1, 9)]
                       + ["balloon_%d.png" % k for k in range(6)],
    "LoadingResources/Loading.plist": ["Loading_bar_bg.png", "Loading_bar_move.png",
                                       "Loading_bar_fill.png", "Loading_marker.png",
                                       "Loading_Close.png"],
    "HUD/Update-0.plist": ["Popup_BG.png", "Btn_OK.png", "Btn_OK_hover.png", "Btn_Yes.png",
                           "Btn_No.png", "Btn_Close.png"],
    "Parental/Parental-0.plist": ["Parental_Panel.png", "Key.png", "Key_hover.png", "Answer_Box.png",
                                  "Parents_Panel.png", "Btn_Like.png", "Btn_Share.png",
                                  "Btn_More.png"],
    "Video_Ad/video-0.plist": ["Video_Icon.png"],
}

# Every letter the game's texts use (English, German, French) plus digits and punctuation.
FONT_CHARS = "".join(chr(c) for c in range(32, 127)) + "äöüÄÖÜßéèêëàâçôùûîïÉÈÀÇœ×"
FONTS = [
    # name, font file, outline in HDR pixels, fill and outline colours, design size. Font_2 is
    # white (labels tint it) with a dark rim; Font is the parental gate's, whose labels the game
    # never tints: dark blue with a white rim, readable on the keys, the answer box and the
    # question band. The game asks for sizes 20 (loading status) and 30 (the gate), which at
    # the glyphs' own size would be a tiny 20 or 30 units of the 1152-unit height: both fonts
    # say they are 32 while their glyphs are 64 units tall, so those labels come out 40 and 60
    # units high; texts of the scene files, which set no size, show the glyphs' own 64 units.
    ("Font_2-export", "ComicNeue-Bold.otf", 5, "ffffff", "281e46", 32),
    ("Font-export", "ComicNeue-Bold.otf", 4, "3a4a9f", "ffffff", 32),
]
FONT_DIRS = ["/usr/share/fonts/opentype/comic-neue", "/usr/share/fonts/truetype/comic-neue"]
FONT_SIZE = 64  # glyph height in HDR pixels (design units in every class)


class Builder:
    def __init__(self, args):
        self.args = args
        self.content = os.path.abspath(args.content)
        self.work = os.path.abspath(args.work)
        self.assets = os.path.abspath(args.assets) + ".staging"
        self.server = os.path.abspath(args.server) + ".staging"
        self.pool = concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs)
        with open(os.path.join(self.content, "demo", "worlds.json"), encoding="utf-8") as f:
            self.demo = json.load(f)
        self.worlds = self.demo["worlds"]
        self.apps = self.demo["apps"]
        self.classes = self.resolution_classes()

    # --- helpers ---------------------------------------------------------------------------

    def tool(self, name):
        path = os.path.join(self.args.tools, name, name)
        if not os.path.exists(path):
            sys.exit("build_content: tool '%s' is missing (build it first)" % path)
        return path

    def resolution_classes(self):
        """The game's resolution classes as (folder, scale), largest first, from the level
        builder, which is built with the game's one list of them."""
        classes = []
        for line in self.run([self.tool("levelbuilder"), "--classes"]).splitlines():
            folder, scale = line.split()
            classes.append((folder, float(scale)))
        if not classes:
            raise RuntimeError("levelbuilder --classes printed no resolution classes")
        return classes

    @staticmethod
    def run(args):
        result = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if result.returncode != 0:
            raise RuntimeError("%s failed:\n%s%s" % (" ".join(args), result.stdout, result.stderr))
        return result.stdout

    def parallel(self, calls):
        futures = [self.pool.submit(fn, *a) for fn, *a in calls]
        for f in futures:
            f.result()

    @staticmethod
    def mkdir(path):
        os.makedirs(path, exist_ok=True)
        return path

    def folders(self):
        return [folder for folder, _ in self.classes]

    def res(self, cls, *parts):
        return os.path.join(self.assets, cls, *parts)

    def render(self, svg, png, zoom):
        self.mkdir(os.path.dirname(png))
        self.run(["rsvg-convert", "-z", str(zoom), "-f", "png", "-o", png, svg])

    def expand(self, template, out_name, values):
        with open(os.path.join(self.content, "art", "templates", template), encoding="utf-8") as f:
            text = f.read()
        for key, value in values.items():
            text = text.replace("{{%s}}" % key, value)
        path = os.path.join(self.work, "svg", out_name)
        self.mkdir(os.path.dirname(path))
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def stamp_path(self, picture):
        if picture.startswith("pictures/"):
            return os.path.join(self.content, "demo", picture)
        return os.path.join(self.args.stamps, picture)

    def embedded(self, picture, x, y, w, h, crop=None):
        """The picture fitted into the box. crop is [x, y, width, height, full width, full
        height] in the picture's own units: only that part is fitted, for stamps drawn small in
        a corner of a large canvas. An SVG is written in as a nested <svg>, so it stays vector
        at every size (an SVG drawn through <image> is rasterised at its own, often tiny, size
        and then enlarged); a raster must be at least as large as it is shown on the HDR board."""
        path = self.stamp_path(picture)
        if path.endswith(".svg"):
            inner = self.inline_svg(path, picture)
        else:
            with open(path, "rb") as f:
                raw = f.read()
            width, height = struct.unpack(">II", raw[16:24])
            # The box in HDR pixels: the backdrop is drawn at the board's 960 of its 1200 units.
            box_w, box_h = w * HDR_BOARD_WIDTH / 1200, h * HDR_BOARD_WIDTH / 1200
            if min(box_w / width, box_h / height) > 1:
                raise SystemExit("build_content: %s is %dx%d, smaller than it is shown on the "
                                 "HDR board (%dx%d); use a larger picture or vector art"
                                 % (path, width, height, box_w, box_h))
            inner = ('<svg viewBox="0 0 %d %d"><image x="0" y="0" width="%d" height="%d" '
                     'xlink:href="data:image/png;base64,%s"/></svg>'
                     % (width, height, width, height, base64.b64encode(raw).decode("ascii")))
        if crop:
            cx, cy, cw, ch, full_w, full_h = crop
            return ('<svg x="%d" y="%d" width="%d" height="%d" viewBox="%g %g %g %g" '
                    'preserveAspectRatio="xMidYMid meet">%s</svg>'
                    % (x, y, w, h, cx, cy, cw, ch,
                       self.sized(inner, 0, 0, full_w, full_h, "none")))
        return self.sized(inner, x, y, w, h, "xMidYMid meet")

    @staticmethod
    def sized(inner, x, y, w, h, aspect):
        """Gives a nested <svg> its place and size."""
        return inner.replace("<svg", '<svg x="%g" y="%g" width="%g" height="%g" '
                             'preserveAspectRatio="%s"' % (x, y, w, h, aspect), 1)

    @staticmethod
    def inline_svg(path, picture):
        """A stamp's SVG as a nested <svg> element: its root keeps its namespaces and viewBox
        (one made from its width and height when it has none), loses its own size, and every
        id is prefixed so that it cannot meet the backdrop's."""
        with open(path, encoding="utf-8") as f:
            text = f.read()
        text = re.sub(r"<\?xml[^>]*\?>", "", text)
        text = re.sub(r"<!DOCTYPE[^>]*(\[.*?\])?\s*>", "", text, flags=re.S)
        text = re.sub(r"<!--.*?-->", "", text, flags=re.S)
        root = re.search(r"<svg\b[^>]*>", text)
        if not root:
            raise SystemExit("build_content: %s has no <svg> root" % path)
        attrs = dict(re.findall(r'([\w:.-]+)\s*=\s*"([^"]*)"', root.group(0)))
        if "viewBox" not in attrs:
            # Without a viewBox the user unit is the CSS pixel of the root's width and height.
            units = {"": 1, "px": 1, "pt": 4 / 3, "pc": 16, "mm": 96 / 25.4, "cm": 96 / 2.54,
                     "in": 96}
            size = []
            for key in ("width", "height"):
                number, unit = re.match(r"\s*([\d.]+)\s*([a-z]*)", attrs.get(key, "100")).groups()
                size.append(float(number) * units.get(unit, 1))
            attrs["viewBox"] = "0 0 %g %g" % tuple(size)
        kept = {k: v for k, v in attrs.items()
                if k.startswith("xmlns") or k in ("viewBox", "version")}
        kept.setdefault("xmlns:xlink", "http://www.w3.org/1999/xlink")
        head = "<svg " + " ".join('%s="%s"' % kv for kv in kept.items()) + ">"
        body = text[root.end():]
        prefix = "st_" + re.sub(r"\W", "_", picture) + "_"
        body = re.sub(r'\bid="([^"]+)"', lambda m: 'id="%s%s"' % (prefix, m.group(1)), body)
        body = re.sub(r"url\(\s*#([^)\s]+)\s*\)", lambda m: "url(#%s%s)" % (prefix, m.group(1)),
                      body)
        body = re.sub(r'(xlink:href|href)="#([^"]+)"',
                      lambda m: '%s="#%s%s"' % (m.group(1), prefix, m.group(2)), body)
        return head + body

    # --- art -------------------------------------------------------------------------------

    def art_sources(self):
        """output image name -> SVG file, for everything drawn from content/art/."""
        art = os.path.join(self.content, "art")
        sources = {name[:-4] + ".png": os.path.join(art, name)
                   for name in sorted(os.listdir(art)) if name.endswith(".svg")}
        for k, (color, dark) in enumerate(BALLOONS):
            sources["balloon_%d.png" % k] = self.expand("balloon.svg.in", "balloon_%d.svg" % k,
                                                        {"color": color, "dark": dark})
        for w, world in enumerate(self.worlds, start=1):
            values = {"text": world["title"], "color": world["color"], "light": world["light"],
                      "dark": world["dark"]}
            sources["%d.png" % w] = self.expand("title.svg.in", "title_%d.svg" % w, values)
            sources[world["name"] + "_card.png"] = self.expand("world_card.svg.in",
                                                               world["name"] + "_card.svg", values)
            sources[world["name"] + "_icon.png"] = self.world_icon(world)
        for k, app in enumerate(self.apps):
            sources["More_%d_icon.png" % k] = self.expand(
                "app_icon.svg.in", "More_%d_icon.svg" % k,
                {"text": app["Appname"], "color": app["color"], "dark": app["dark"],
                 "letter": app["letter"]})
        return sources

    def world_icon(self, world):
        path = os.path.join(self.work, "svg", world["name"] + "_icon.svg")
        if os.path.exists(self.stamp_path(world["icon"])):
            body = self.embedded(world["icon"], 0, 0, 300, 240)
        else:  # a missing stamp: the world's initial on its card instead of a picture
            body = ('<text x="150" y="200" text-anchor="middle" font-family="Comic Neue" '
                    'font-weight="bold" font-size="220" fill="#ffffff" stroke="%s" '
                    'stroke-width="10" paint-order="stroke">%s</text>'
                    % (world["dark"], world["title"][0]))
        with open(path, "w", encoding="utf-8") as f:
            f.write('<svg xmlns="http://www.w3.org/2000/svg" '
                    'xmlns:xlink="http://www.w3.org/1999/xlink" width="300" height="240">'
                    '%s</svg>\n' % body)
        return path

    def build_art(self):
        sources = self.art_sources()
        calls = []
        for cls, zoom in self.classes:
            for name, svg in sources.items():
                calls.append((self.render, svg, os.path.join(self.work, "art", cls, name), zoom))
        self.parallel(calls)
        print("build_content: rendered %d images for %d classes" % (len(sources), len(self.classes)))

        calls = []
        for cls, _ in self.classes:
            art = os.path.join(self.work, "art", cls)
            for name, folder in FILES.items():
                self.mkdir(self.res(cls, folder))
                shutil.copyfile(os.path.join(art, name), self.res(cls, folder, name))
            sheets = dict(SHEETS)
            for world in self.worlds:
                sheets["MainMenuBG/%s.plist" % world["name"]] = [world["name"] + "_card.png",
                                                                 world["name"] + "_icon.png"]
            for sheet, frames in sheets.items():
                calls.append((self.pack, self.res(cls, sheet), [os.path.join(art, f) for f in frames]))
        self.parallel(calls)

    def pack(self, plist, images):
        self.mkdir(os.path.dirname(plist))
        self.run([self.tool("sheetpacker"), "--out", plist] + images)

    # --- fonts, particles, texts -----------------------------------------------------------

    def build_fonts(self):
        calls = []
        for name, font_file, outline, fill, rim, design_size in FONTS:
            font = next((os.path.join(d, font_file) for d in FONT_DIRS
                         if os.path.exists(os.path.join(d, font_file))), None)
            if not font:
                raise RuntimeError("font %s not found (install fonts-comic-neue)" % font_file)
            for cls, zoom in self.classes:
                out = self.res(cls, "fonts", name + ".fnt")
                self.mkdir(os.path.dirname(out))
                calls.append((self.run, [self.tool("fontgen"), "--font", font, "--size",
                                         str(round(FONT_SIZE * zoom)), "--design-size",
                                         str(design_size), "--outline",
                                         str(max(1, round(outline * zoom)) if outline else 0),
                                         "--color", fill, "--outline-color", rim,
                                         "--chars", FONT_CHARS, "--out", out]))
        self.parallel(calls)

    @staticmethod
    def emitter(texture, **keys):
        base = {
            "emitterType": 0, "duration": 0.3, "maxParticles": 40, "particleLifespan": 0.7,
            "particleLifespanVariance": 0.2, "angle": 90, "angleVariance": 180, "speed": 450,
            "speedVariance": 120, "gravityx": 0, "gravityy": -500, "radialAcceleration": 0,
            "radialAccelVariance": 0, "tangentialAcceleration": 0, "tangentialAccelVariance": 0,
            "sourcePositionVariancex": 10, "sourcePositionVariancey": 10,
            "startParticleSize": 48, "startParticleSizeVariance": 16, "finishParticleSize": 10,
            "finishParticleSizeVariance": 4, "rotationStart": 0, "rotationStartVariance": 180,
            "rotationEnd": 0, "rotationEndVariance": 360, "blendFuncSource": 770,
            "blendFuncDestination": 771, "textureFileName": texture,
            "finishColorAlpha": 0.0, "finishColorVarianceAlpha": 0.0,
        }
        base.update(keys)
        for key, value in list(base.items()):
            if isinstance(value, int) and key not in ("emitterType", "maxParticles",
                                                      "blendFuncSource", "blendFuncDestination"):
                base[key] = float(value)
        return base

    @staticmethod
    def rgba(prefix, hex_color, alpha=1.0):
        r, g, b = (int(hex_color[i:i + 2], 16) / 255.0 for i in (1, 3, 5))
        return {prefix + "Red": r, prefix + "Green": g, prefix + "Blue": b, prefix + "Alpha": alpha}

    def build_particles(self):
        # Bright stars over the snapped piece: near white turning gold as they fade. Ordinary
        # blending keeps them stars on light pictures; a dark finish colour reads as brown
        # while it fades, so the finish stays light.
        fix = self.emitter("particle_star.png", duration=0.35, maxParticles=40, emissionRate=120.0,
                           gravityy=-150.0, speed=380.0, startParticleSize=72.0,
                           finishParticleSize=24.0,
                           **self.rgba("startColor", "#fffbe6"),
                           **self.rgba("startColorVariance", "#000018", 0.0),
                           **self.rgba("finishColor", "#ffe066", 0.0))
        plists = {"particle_fix.plist": fix}
        for k, (color, _) in enumerate(BALLOONS):
            plists["balloon_%d.plist" % k] = self.emitter(
                "particle_circle.png", duration=0.15, maxParticles=30, emissionRate=200.0,
                **self.rgba("startColor", color), **self.rgba("startColorVariance", "#202020", 0.0),
                **self.rgba("finishColor", color, 0.0))
        for cls, _ in self.classes:
            for name, values in plists.items():
                with open(self.res(cls, "Particles", name), "wb") as f:
                    plistlib.dump(values, f, sort_keys=True)

    def build_texts(self):
        data = self.mkdir(os.path.join(self.assets, "data"))
        texts = os.path.join(self.content, "texts")
        for name in sorted(os.listdir(texts)):
            if name.endswith(".json"):
                with open(os.path.join(texts, name), encoding="utf-8") as f:
                    json.load(f)  # refuse a broken table here rather than in the game
                shutil.copyfile(os.path.join(texts, name), os.path.join(data, name))

    # --- scenes and configurations ---------------------------------------------------------

    def build_scenes(self):
        for name, doc in scenes.packaged_scenes(self.worlds).items():
            scenes.write(os.path.join(self.assets, "CSB", name), doc)

    def build_configurations(self):
        packaged = catalogues.configuration_tables(self.worlds, self.apps, self.args.server_url,
                                                  self.folders())
        served = catalogues.configuration_tables(self.worlds, self.apps, "{{BASE_URL}}",
                                                  self.folders())
        common = self.mkdir(os.path.join(self.assets, "ModuleCommonResources"))
        replies = self.mkdir(os.path.join(self.server, "replies"))
        for name, (reply, table) in packaged.items():
            with open(os.path.join(common, name), "w", encoding="utf-8") as f:
                f.write(catalogues.dumps(table))
            with open(os.path.join(replies, reply + ".json"), "w", encoding="utf-8") as f:
                f.write(catalogues.dumps(served[name][1]))
        # The catalogues are also found by their bare names through the search paths.
        for name in ("LevelsData.json", "WorldsData.json"):
            shutil.copyfile(os.path.join(common, name), os.path.join(self.assets, name))
        with open(os.path.join(replies, "andlevelupdate.json"), "w", encoding="utf-8") as f:
            f.write(json.dumps({"version": "1"}) + "\n")
        for flag, value in (("moreapps", "1"), ("andversion", "0")):
            with open(os.path.join(replies, flag + ".txt"), "w", encoding="utf-8") as f:
                f.write(value)

    # --- demo pack -------------------------------------------------------------------------

    def numbered_levels(self):
        """Turns each world's list of pictures into level records: l_num counts from 0 in list
        order; the first "packaged" levels ship in the app, the others are hosted."""
        for world in self.worlds:
            world["levels"] = [
                dict({"l_num": n, "pieces": self.demo["pieces"][n],
                      "status": 0 if n < world["packaged"] else 1, "version": 1},
                     **(entry if isinstance(entry, dict) else {"picture": entry}))
                for n, entry in enumerate(world["levels"])]

    def compose_picture(self, world, level):
        with open(os.path.join(self.content, "demo", "backdrops", world["backdrop"] + ".svg"),
                  encoding="utf-8") as f:
            backdrop = f.read()
        if os.path.exists(self.stamp_path(level["picture"])):
            picture = self.embedded(level["picture"], 170, 70, 860, 620, level.get("crop"))
        else:
            print("build_content: warning: %s is missing; level %d of %s gets a fallback picture"
                  % (self.stamp_path(level["picture"]), level["l_num"], world["name"]))
            picture = ('<g><rect x="300" y="160" width="600" height="440" rx="60" fill="%s" '
                       'stroke="#ffffff" stroke-width="16"/><text x="600" y="470" '
                       'text-anchor="middle" font-family="Comic Neue" font-weight="bold" '
                       'font-size="260" fill="#ffffff">%d</text></g>'
                       % (world["color"], level["l_num"] + 1))
        path = os.path.join(self.work, "pictures", "%s_%d.svg" % (world["name"], level["l_num"]))
        self.mkdir(os.path.dirname(path))
        with open(path, "w", encoding="utf-8") as f:
            f.write(backdrop.replace("<!--PICTURE-->", picture))
        return path

    def build_level(self, w, world, level):
        svg = self.compose_picture(world, level)
        out = os.path.join(self.work, "levels", world["name"], str(level["l_num"]))
        shutil.rmtree(out, ignore_errors=True)
        self.run([self.tool("levelbuilder"), svg, "--pieces", str(level["pieces"]), "--world",
                  str(w), "--level", str(level["l_num"]), "--out", out, "--quiet"])
        for cls, _ in self.classes:
            if level["status"] == 0:
                shutil.copytree(os.path.join(out, cls),
                                self.res(cls, "LEVELS", str(w), "Level_%d" % level["l_num"]))
            hosted = self.mkdir(os.path.join(self.server, "files", "levels", cls, world["name"]))
            shutil.copyfile(os.path.join(out, cls + ".zip"),
                            os.path.join(hosted, "Level_%d.zip" % level["l_num"]))
            shutil.copyfile(os.path.join(out, cls, "levelBtn.png"),
                            os.path.join(hosted, "Level_%d.png" % level["l_num"]))

    def build_levels(self):
        calls = [(self.build_level, w, world, level)
                 for w, world in enumerate(self.worlds, start=1) for level in world["levels"]]
        self.parallel(calls)
        print("build_content: built %d levels in %d worlds" % (len(calls), len(self.worlds)))

    @staticmethod
    def zip_files(path, entries):
        """entries: archive name -> file on disk, written at the archive's top level."""
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
            for name, source in entries.items():
                info = zipfile.ZipInfo(name, ARCHIVE_TIME)
                info.compress_type = zipfile.ZIP_DEFLATED
                info.external_attr = 0o644 << 16
                with open(source, "rb") as f:
                    z.writestr(info, f.read())

    def build_world_archives(self):
        """A world's content is its button artwork: packaged worlds (status 0) get it in
        WORLDS/World_N/ of each class, hosted ones (status 1) as a world archive with the same
        files at its top level."""
        for w, world in enumerate(self.worlds, start=1):
            name = world["name"]
            for cls, _ in self.classes:
                folder = self.res(cls, "MainMenuBG")
                files = {
                    name + ".plist": os.path.join(folder, name + ".plist"),
                    name + ".png": os.path.join(folder, name + ".png"),
                    name + ".csb": os.path.join(self.assets, "CSB", name + ".csb"),
                }
                if world["status"] == 0:
                    packaged = self.mkdir(self.res(cls, "WORLDS", "World_%d" % w))
                    for entry, source in files.items():
                        shutil.copyfile(source, os.path.join(packaged, entry))
                    continue
                self.zip_files(os.path.join(self.server, "files", "worlds", cls, name + ".zip"),
                               files)
                shutil.copyfile(os.path.join(self.work, "art", cls, name + "_card.png"),
                                os.path.join(self.server, "files", "worlds", cls, name + ".png"))

    def build_promotions(self):
        for k, app in enumerate(self.apps):
            csb = os.path.join(self.work, "promo", "More_%d" % k, "Promotional.csb")
            scenes.write(csb, scenes.promotional(k, app))
            for cls, _ in self.classes:
                folder = self.mkdir(os.path.join(self.work, "promo", "More_%d" % k, cls))
                self.pack(os.path.join(folder, "UI-1.plist"),
                          [os.path.join(self.work, "art", cls, "More_%d_icon.png" % k)])
                self.zip_files(
                    os.path.join(self.server, "files", "zelparse", "parseweb", "vornaweb", "QX7",
                                 "MOREAPPS", "More_%d" % k, cls, "More_%d.zip" % k),
                    {"UI-1.plist": os.path.join(folder, "UI-1.plist"),
                     "UI-1.png": os.path.join(folder, "UI-1.png"), "Promotional.csb": csb})

    def publish_hashes(self):
        """Beside every hosted archive its SHA-256 as NAME.zip.sha256, in the form sha256sum
        writes: the game installs an archive only when the two agree."""
        count = 0
        for folder, _, names in os.walk(os.path.join(self.server, "files")):
            for name in sorted(names):
                if not name.endswith(".zip"):
                    continue
                with open(os.path.join(folder, name), "rb") as f:
                    digest = hashlib.sha256(f.read()).hexdigest()
                with open(os.path.join(folder, name + ".sha256"), "w") as f:
                    f.write("%s  %s\n" % (digest, name))
                count += 1
        print("build_content: published the SHA-256 of %d archives" % count)

    # --- all -------------------------------------------------------------------------------

    def build(self):
        for staging in (self.assets, self.server):
            shutil.rmtree(staging, ignore_errors=True)
            self.mkdir(staging)
        self.numbered_levels()
        self.build_art()
        self.build_fonts()
        self.build_particles()
        self.build_texts()
        self.build_scenes()
        self.build_configurations()
        sounds.build(os.path.join(self.assets, "Sounds"))
        self.build_levels()
        self.build_world_archives()
        self.build_promotions()
        self.publish_hashes()
        for staging, final in ((self.assets, self.args.assets), (self.server, self.args.server)):
            shutil.rmtree(final, ignore_errors=True)
            os.replace(staging, final)
        print("build_content: resource root %s, server content %s" % (self.args.assets,
                                                                       self.args.server))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--content", required=True)
    parser.add_argument("--tools", required=True)
    parser.add_argument("--assets", required=True)
    parser.add_argument("--server", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--server-url", required=True)
    parser.add_argument("--stamps", default="/usr/share/tuxpaint/stamps")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 4)
    args = parser.parse_args()
    try:
        Builder(args).build()
    except (RuntimeError, OSError, ValueError) as error:
        sys.exit("build_content: %s" % error)


if __name__ == "__main__":
    main()
