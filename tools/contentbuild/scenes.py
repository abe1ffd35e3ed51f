"""Scene files (.csb) of the packaged game, written in the documented JSON scene-file format.

Coordinates are design units of the 2048 x 1152 design, origin at the parent's bottom-left
corner, y up. Every actionTag is unique across all files, because a timeline run on a parent
finds its nodes by actionTag in the whole subtree (the main menu runs its timeline on the scene,
which also holds the world buttons' own scene files).
"""

import itertools
import json
import os

FONT_TITLE = "fonts/Font_2-export.fnt"
FONT_PLAIN = "fonts/Font-export.fnt"

_tags = itertools.count(100)


def tag():
    return next(_tags)


def node(type_, name, **members):
    out = {"type": type_, "name": name}
    children = members.pop("children", None)
    for key, value in members.items():
        out[key] = value
    if children:
        out["children"] = children
    return out


def sprite_frame(name, frame, plist, **members):
    return node("Sprite", name, plist=plist, frame=frame, **members)


def sprite_file(name, file, **members):
    return node("Sprite", name, file=file, **members)


def button_frames(name, normal, pressed, plist, **members):
    return node("Button", name, resType="frame", plist=plist, normal=normal, pressed=pressed,
                disabled=normal, **members)


def text(name, font, caption, **members):
    return node("TextBMFont", name, font=font, text=caption, **members)


def localized_text(name, font, key, english, bounds, **members):
    """A caption the game replaces with the text of `key` in the player's language, shrunk to
    fit its bounds: the text and its sibling NAME + "Bounds" (a box centred on the same place)."""
    position = members.get("position", [0, 0])
    return [text(name, font, english, userData="text:" + key, **members),
            node("Node", name + "Bounds", position=position, anchor=[0.5, 0.5], size=bounds)]


def track(action_tag, prop, frames):
    keys = []
    for entry in frames:
        key = {"frame": entry[0], "value": entry[1]}
        if len(entry) > 2:
            key["easing"] = entry[2]
        keys.append(key)
    return {"actionTag": action_tag, "property": prop, "frames": keys}


def document(root, duration=None, animations=(), tracks=(), note=None):
    doc = {"version": 1}
    if note:
        doc["_note"] = note
    doc["root"] = root
    if duration is not None:
        doc["timeline"] = {"frameRate": 60, "duration": duration, "animations": list(animations),
                           "tracks": list(tracks)}
    return doc


def write(path, doc):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as out:
        json.dump(doc, out, indent=1, ensure_ascii=False)
        out.write("\n")


# --- loading screen ------------------------------------------------------------------------

def loading_layer(style):
    """The loading screen: style bar_move slides a bar in behind the groove's mask; bar_fill
    fills a bar with a star marker riding on it."""
    bar_w, bar_h = 900, 70
    loading_children = [sprite_frame("progressBarBg", "Loading_bar_bg.png", "Loading.plist")]
    if style == "bar_move":
        # The bar image is twice the groove's width with its stripes in the left half; at 100 %
        # the game leaves it where the file puts it, its centre on the groove's right edge.
        loading_children.append(
            sprite_frame("progressMoveBar", "Loading_bar_move.png", "Loading.plist",
                         position=[bar_w / 2, 0]))
    else:
        loading_children[0]["children"] = [
            sprite_frame("progressMarker", "Loading_marker.png", "Loading.plist",
                         position=[0, bar_h / 2])]
        loading_children.append(
            node("LoadingBar", "progressFillBar", plist="Loading.plist",
                 frame="Loading_bar_fill.png", direction="left", percent=0))
    loading_children.append(
        text("txtLoadingProgress", FONT_TITLE, "Loading... 0%", position=[0, -95], scale=0.8))
    root = node("Node", "LoadingLayer", userData=style, children=[
        sprite_file("background", "Mainmenu_BG.png", position=[1024, 576]),
        node("Node", "centerContainer", position=[1024, 576], children=[
            node("Node", "levelButtonNode", position=[0, 170]),
            node("Node", "loadingNode", position=[0, -250], children=loading_children),
        ]),
        button_frames("btnClose", "Loading_Close.png", "Loading_Close.png", "Loading.plist",
                      position=[1440, 1070], visible=False),
    ])
    return document(root, note="loading screen, progress style " + style +
                    "; the groove is " + str(bar_w) + " x " + str(bar_h))


def logo_tagline():
    """The words under the logo's name, in the player's language (the picture has none)."""
    return localized_text("tagline", FONT_TITLE, "Tagline", "picture puzzles", [640, 80],
                          position=[450, 48], scale=0.9)


def game_logo():
    logo = tag()
    root = node("Node", "GameLogoNode", children=[
        sprite_file("logo", "Logo.png", actionTag=logo, children=logo_tagline()),
    ])
    return document(root, duration=120,
                    animations=[{"name": "Idle", "start": 0, "end": 120}],
                    tracks=[track(logo, "scale", [(0, 1.0, "sineInOut"), (60, 1.06, "sineInOut"),
                                                  (120, 1.0)])],
                    note="the logo of the loading screen; the game leaves its timeline stopped")


# --- main menu -----------------------------------------------------------------------------

def main_scene():
    logo = tag()
    root = node("Node", "MainScene", children=[
        node("Node", "containerNode", children=[
            sprite_file("Main_Menu_BG_1", "Main_Menu_BG_1.png"),
            sprite_file("logo", "Logo.png", position=[0, 390], scale=0.75, actionTag=logo,
                        children=logo_tagline()),
            # Above the promotion row (0.05 to 0.2 of the height). 1536 wide: the narrowest (4:3)
            # visible width, so no world button starts off screen;
            # not clipped, so on wider screens the strip's buttons run on to the screen's edges.
            node("ScrollView", "ScrollView_1", position=[-768, -380], size=[1536, 560],
                 direction="horizontal", innerSize=[1536, 560], bounce=True, scrollBar=False,
                 clipping=False),
        ]),
    ])
    return document(root, duration=240,
                    animations=[{"name": "Idle", "start": 0, "end": 240}],
                    tracks=[
                        track(logo, "scale", [(0, 0.75, "sineInOut"), (120, 0.8, "sineInOut"),
                                              (240, 0.75)]),
                    ],
                    note="main menu; the game fills ScrollView_1 with the world buttons")


def world_button(world):
    """The animated artwork of one world button: the world's card with its picture bobbing."""
    name = world["name"]
    card, icon = tag(), tag()
    plist = name + ".plist"
    root = node("Node", name, children=[
        sprite_frame("card", name + "_card.png", plist, actionTag=card, children=[
            sprite_frame("picture", name + "_icon.png", plist, position=[200, 240],
                         actionTag=icon),
        ] + localized_text("caption", FONT_TITLE, "World_%d" % world["number"], world["title"],
                           [300, 70], position=[200, 78], scale=0.8,
                           color=[int(world["dark"][i:i + 2], 16) for i in (1, 3, 5)])),
    ])
    return document(root, duration=180,
                    animations=[{"name": "Idle", "start": 0, "end": 180}],
                    tracks=[
                        track(icon, "rotation", [(0, -4, "sineInOut"), (90, 4, "sineInOut"),
                                                 (180, -4)]),
                        track(icon, "scale", [(0, 1.0, "sineInOut"), (45, 1.05, "sineInOut"),
                                              (90, 1.0, "sineInOut"), (135, 1.05, "sineInOut"),
                                              (180, 1.0)]),
                        track(card, "scale", [(0, 1.0, "sineInOut"), (90, 1.02, "sineInOut"),
                                              (180, 1.0)]),
                    ],
                    note="button artwork of the world " + name)


# --- puzzle level --------------------------------------------------------------------------

def back_slider():
    track_tag, end_tag = tag(), tag()
    root = node("Node", "Back", children=[
        node("Node", "containerNode", children=[
            sprite_frame("Slider_Track", "Slider_Track.png", "HUD-0.plist", position=[150, 0],
                         actionTag=track_tag, opacity=90),
            sprite_frame("Back_End", "Slider_End.png", "HUD-0.plist", position=[260, 0],
                         actionTag=end_tag, opacity=90),
        ]),
        sprite_frame("Back_Start", "Slider_Knob.png", "HUD-0.plist"),
    ])
    return document(root, duration=70,
                    animations=[{"name": "Appear", "start": 0, "end": 40},
                                {"name": "Disappear", "start": 41, "end": 70}],
                    tracks=[
                        track(track_tag, "opacity", [(0, 255), (40, 255), (41, 255), (70, 90)]),
                        track(end_tag, "opacity", [(0, 255), (40, 255), (41, 255), (70, 90)]),
                        track(end_tag, "scale", [(0, 1.0, "sineInOut"), (20, 1.2, "sineInOut"),
                                                 (40, 1.0), (41, 1.0), (70, 1.0)]),
                    ],
                    note="slide-to-leave control: drag Back_Start to Back_End")


def level_up():
    center, star_tags = tag(), [tag(), tag(), tag()]
    stars = []
    for i, (x, y) in enumerate([(246, 330), (446, 380), (646, 330)]):
        stars.append(sprite_frame("star_%d" % (i + 1), "Star.png", "HUD-0.plist", position=[x, y],
                                  actionTag=star_tags[i], scale=0))
    root = node("Node", "LevelUp1", children=[
        node("Node", "CenterContainer", actionTag=center, scale=0.2, children=[
            sprite_frame("PopupBG_1", "LevelUp_Panel.png", "HUD-0.plist", children=stars
                         + localized_text("title", FONT_TITLE, "WellDone", "Well done!", [760, 130],
                                          position=[446, 505], scale=1.6,
                                          color=[255, 126, 182]) + [
                button_frames("BtnNext", "Btn_Next.png", "Btn_Next_hover.png", "HUD-0.plist",
                              position=[446, 120], pressedAction=True,
                              # Left of the arrow (x 215 to 255 of the 300-wide button).
                              children=localized_text("label", FONT_TITLE, "Next", "Next",
                                                      [160, 90], position=[116, 72])),
            ]),
        ]),
    ])
    tracks = [track(center, "scale", [(0, 0.2, "backOut"), (24, 1.0)])]
    for i, star in enumerate(star_tags):
        start = 20 + 10 * i
        tracks.append(track(star, "scale", [(start, 0, "backOut"), (start + 16, 1.0)]))
        tracks.append(track(star, "rotation", [(start, -90, "cubicOut"), (start + 16, 0)]))
    return document(root, duration=60, animations=[{"name": "appear", "start": 0, "end": 60}],
                    tracks=tracks, note="level-complete panel with its Next button")


def loading_spinner():
    spin = tag()
    root = node("Node", "Loading", children=[
        sprite_file("spinner", "Loading_Spinner.png", actionTag=spin),
    ])
    return document(root, duration=60, animations=[{"name": "spin", "start": 0, "end": 60}],
                    tracks=[track(spin, "rotation", [(0, 0), (60, 360)])],
                    note="download indicator on a level button")


# --- parental gate -------------------------------------------------------------------------

def parental_access():
    keys = []
    plist = "Parental/Parental-0.plist"
    layout = [1, 2, 3, 4, 5, 6, 7, 8, 9, 0]
    for i, digit in enumerate(layout):
        x = 190 + 180 * (i % 5)
        y = 430 if i < 5 else 240
        keys.append(button_frames(str(digit), "Key.png", "Key_hover.png", plist, position=[x, y],
                                  pressedAction=True))
    root = node("Node", "ParentalAccess", children=[
        node("Node", "CenterContainer", anchor=[0.5, 0.5], size=[2048, 1152],
             position=[1024, 576], children=[
                 sprite_frame("PopupBG2", "Parental_Panel.png", plist, position=[1024, 560],
                              children=localized_text("hint", FONT_PLAIN, "ParentsOnly",
                                                      "Grown-ups only: solve this!", [1000, 70],
                                                      position=[546, 850], scale=0.7) + [
                                  sprite_frame("Box_4", "Answer_Box.png", plist,
                                               position=[720, 716]),
                                  node("Node", "NumNode", children=keys),
                              ]),
             ]),
    ])
    return document(root, note="parental gate: question, answer box and keypad")


def parents_panel():
    """The parents' panel behind the gate, shown as a popup (Appear / Idle / Disappear)."""
    center = tag()
    plist = "Parental/Parental-0.plist"
    buttons = []
    for name, frame, key, caption, x in [("likeBtn", "Btn_Like.png", "RateUs", "Rate us", -320),
                                         ("shareBtn", "Btn_Share.png", "Share", "Share", 0),
                                         ("moreBtn", "Btn_More.png", "MoreGames", "More games",
                                          320)]:
        buttons.append(button_frames(name, frame, frame, plist, position=[x, -20],
                                     pressedAction=True))
        buttons += localized_text(name + "Caption", FONT_PLAIN, key, caption, [300, 60],
                                  position=[x, -170], scale=0.7)
    root = node("Node", "ParentsPanel", children=[
        node("Layout", "dimmer", position=[-600, -100], size=[3248, 1352],
             backgroundColor=[20, 30, 60, 150]),
        node("Node", "centerContainer", position=[1024, 576], size=[1100, 700],
             actionTag=center, children=[
                 node("Node", "popupContent", children=[
                     sprite_frame("panel", "Parents_Panel.png", plist),
                 ] + localized_text("title", FONT_TITLE, "ForParents", "For Parents", [900, 110],
                                    position=[0, 228]) + buttons + [
                     button_frames("btn_Close", "Btn_Close.png", "Btn_Close.png", "Update-0.plist",
                                   position=[500, 300], pressedAction=True),
                 ]),
             ]),
    ])
    return document(root, duration=100,
                    animations=[{"name": "Appear", "start": 0, "end": 20},
                                {"name": "Idle", "start": 21, "end": 80},
                                {"name": "Disappear", "start": 81, "end": 100}],
                    tracks=[track(center, "scale", [(0, 0.3, "backOut"), (20, 1.0), (21, 1.0,
                                                    "sineInOut"), (50, 1.02, "sineInOut"), (80, 1.0),
                                                    (81, 1.0, "quadIn"), (100, 0.3)])],
                    note="the parents' panel: rate, share, more games and close")


# --- popups --------------------------------------------------------------------------------

def normal_popup(two_buttons):
    center = tag()
    plist = "Update-0.plist"

    def caption_button(name, frame, hover, x):
        return button_frames(name, frame, hover, plist, position=[x, -200], pressedAction=True,
                             children=[text("label", FONT_TITLE, "OK", position=[150, 62]),
                                       node("Node", "labelBounds", position=[150, 62],
                                            size=[250, 80])])

    buttons = ([caption_button("btnYes", "Btn_Yes.png", "Btn_Yes.png", -190),
                caption_button("btnNo", "Btn_No.png", "Btn_No.png", 190)] if two_buttons else
               [caption_button("btnOK", "Btn_OK.png", "Btn_OK_hover.png", 0)])
    root = node("Node", "NormalPopupDouble" if two_buttons else "NormalPopupSingle", children=[
        node("Layout", "dimmer", position=[-600, -100], size=[3248, 1352],
             backgroundColor=[20, 30, 60, 150]),
        node("Node", "centerContainer", position=[1024, 576], size=[1000, 640],
             actionTag=center, children=[
                 node("Node", "popupContent", children=[
                     sprite_frame("PopupBG", "Popup_BG.png", plist),
                     node("Node", "txtTitleBounds", position=[0, 222], size=[800, 100]),
                     text("txtTitle", FONT_TITLE, "Title", position=[0, 222],
                          color=[58, 74, 159]),
                     node("Node", "txtDescriptionBounds", position=[0, 30], size=[860, 200]),
                     text("txtDescription", FONT_PLAIN, "Description", position=[0, 30],
                          scale=0.8),
                     button_frames("btnClose", "Btn_Close.png", "Btn_Close.png", plist,
                                   position=[450, 270], pressedAction=True),
                 ] + buttons),
             ]),
    ])
    return document(root, duration=100,
                    animations=[{"name": "Appear", "start": 0, "end": 20},
                                {"name": "Idle", "start": 21, "end": 80},
                                {"name": "Disappear", "start": 81, "end": 100}],
                    tracks=[track(center, "scale", [(0, 0.3, "backOut"), (20, 1.0), (21, 1.0,
                                                    "sineInOut"), (50, 1.02, "sineInOut"), (80, 1.0),
                                                    (81, 1.0, "quadIn"), (100, 0.3)])],
                    note="text popup with " + ("two buttons" if two_buttons else "one button"))


def promotional(index, app):
    icon = tag()
    root = node("Node", "Promotional", children=[
        sprite_frame("icon", "More_%d_icon.png" % index, "UI-1.plist", actionTag=icon),
        # "MoreApp_" + the app's Path in the game's language files; the English short name
        # stays where a game has no text for it.
    ] + localized_text("name", FONT_TITLE, "MoreApp_" + app["Path"], app["short"], [520, 110],
                       position=[0, -200], scale=1.2))
    # The icon's frame comes from the package's own UI-1.plist, which the main menu loads from
    # the downloaded folder before it loads this file; the plist member only names it here.
    del root["children"][0]["plist"]
    return document(root, duration=120, animations=[{"name": "Idle", "start": 0, "end": 120}],
                    tracks=[track(icon, "scale", [(0, 1.0, "sineInOut"), (60, 1.08, "sineInOut"),
                                                  (120, 1.0)])],
                    note="promotion of " + app["Appname"])


def packaged_scenes(worlds):
    """name -> document for every scene file under CSB/."""
    scenes = {
        "LoadingLayer.csb": loading_layer("bar_move"),
        "LoadingLayerFill.csb": loading_layer("bar_fill"),
        "GameLogoNode.csb": game_logo(),
        "MainScene.csb": main_scene(),
        "Back.csb": back_slider(),
        "LevelUp1.csb": level_up(),
        "Loading.csb": loading_spinner(),
        "ParentalAccess.csb": parental_access(),
        "ParentsPanel.csb": parents_panel(),
        "NormalPopupSingle.csb": normal_popup(False),
        "NormalPopupDouble.csb": normal_popup(True),
    }
    for number, world in enumerate(worlds, start=1):
        scenes[world["name"] + ".csb"] = world_button(dict(world, number=number))
    return scenes
