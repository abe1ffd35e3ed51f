// Small scene files for the popup and parental-gate tests, written into a test's resource
// folder: just the nodes and timelines the code looks for, with sizes given so that touches
// have something to hit without images.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace popuptest {

inline std::string button(const std::string& name, int x, int y, const std::string& children = "") {
    return R"({"type":"Button","name":")" + name + R"(","normal":"missing.png","size":[100,60],)" +
           R"("position":[)" + std::to_string(x) + "," + std::to_string(y) + R"(],"children":[)" +
           children + "]}";
}

inline std::string captionButton(const std::string& name, int x, int y) {
    return button(name, x, y,
                  R"({"type":"TextBMFont","name":"label","font":"none.fnt","text":"OK"},)"
                  R"({"type":"Node","name":"labelBounds","size":[90,40]})");
}

// A NormalPopup file: "popupContent" one level down, the texts with their bounds, close and
// one or two captioned buttons; Appear 0-20, Idle 21-80, Disappear 81-100 when animated.
inline std::string normalPopup(bool twoButtons, bool animated = true) {
    std::string buttons =
        twoButtons ? captionButton("btnYes", 300, 100) + "," + captionButton("btnNo", 500, 100)
                   : captionButton("btnOK", 400, 100);
    std::string doc = R"({"version":1,"root":{"type":"Node","name":"popup","children":[
        {"type":"Node","name":"centerContainer","actionTag":1,"size":[800,480],"children":[
          {"type":"Node","name":"popupContent","children":[
            {"type":"Node","name":"txtTitleBounds","size":[400,50]},
            {"type":"TextBMFont","name":"txtTitle","font":"none.fnt","text":"T","position":[400,400]},
            {"type":"Node","name":"txtDescriptionBounds","size":[600,200]},
            {"type":"TextBMFont","name":"txtDescription","font":"none.fnt","text":"D"},
            )" + button("btnClose", 700, 400) +
                      "," + buttons + R"(]}]}]})";
    if (animated) {
        doc += R"(,"timeline":{"duration":100,"animations":[
            {"name":"Appear","start":0,"end":20},{"name":"Idle","start":21,"end":80},
            {"name":"Disappear","start":81,"end":100}],
            "tracks":[{"actionTag":1,"property":"opacity","frames":[
              {"frame":0,"value":0},{"frame":20,"value":255},{"frame":81,"value":255},
              {"frame":100,"value":0}]}]})";
    }
    return doc + "}";
}

inline void write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

}  // namespace popuptest

namespace popuptest {

// The gate's layout: CenterContainer / PopupBG2 with the answer box and the ten keys.
inline std::string parentalAccess() {
    std::string keys;
    for (int digit = 0; digit <= 9; ++digit) {
        if (digit)
            keys += ",";
        keys += button(std::to_string(digit), 100 + 120 * (digit % 5), digit < 5 ? 200 : 100);
    }
    return R"({"version":1,"root":{"type":"Node","name":"ParentalAccess","children":[
        {"type":"Node","name":"CenterContainer","anchor":[0.5,0.5],"size":[800,480],"children":[
          {"type":"Node","name":"PopupBG2","size":[800,480],"children":[
            {"type":"Node","name":"Box_4","size":[200,80],"position":[300,300]},
            {"type":"Node","name":"NumNode","children":[)" +
           keys + "]}]}]}]}}";
}

// The parents' panel: its four buttons below "centerContainer" / "popupContent".
inline std::string parentsPanel() {
    return R"({"version":1,"root":{"type":"Node","name":"ParentsPanel","children":[
        {"type":"Node","name":"centerContainer","size":[800,480],"children":[
          {"type":"Node","name":"popupContent","children":[)" +
           button("likeBtn", 200, 200) + "," + button("shareBtn", 350, 200) + "," +
           button("moreBtn", 500, 200) + "," + button("btn_Close", 700, 400) + "]}]}]}}";
}

}  // namespace popuptest
