/*
 * Writes the files of a level: a JSON layout, two kinds of property list and the zip that bundles
 * named files. The JSON is assembled in memory before its file is opened; the property lists are
 * built as an XML tree through a few shared helpers and saved in one step. The archive reads its
 * members from disk, so they have to be written before it is made. The writers overwrite existing
 * output and report failure as false with a text in error.
 */
#include "LevelFiles.h"

#include <zip.h>

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <pugixml.hpp>

namespace levelbuilder {
namespace {

constexpr const char* kPlistDoctype =
    "plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\"";
constexpr std::time_t kArchiveTime = 1577836800;  // fixed, so rebuilt archives are identical

// Formats up to four integers; arguments the format does not use are ignored. snprintf bounds the
// write to the buffer, and four integers of full length still fit the patterns used here.
std::string fmt(const char* f, int a, int b, int c = 0, int d = 0) {
    char buf[96];
    std::snprintf(buf, sizeof buf, f, a, b, c, d);
    return buf;
}

// Declaration, doctype and root element are appended in the order XML demands. The returned node
// is a handle into doc, so it is usable only while doc lives.
pugi::xml_node plistRoot(pugi::xml_document& doc) {
    auto decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    doc.append_child(pugi::node_doctype).set_value(kPlistDoctype);
    auto plist = doc.append_child("plist");
    plist.append_attribute("version") = "1.0";
    return plist.append_child("dict");
}

// A plist dict has no nesting of key and value: they are siblings, paired by position. Whatever is
// appended after this call must be the value, or later pairs shift.
void addKey(pugi::xml_node dict, const char* key) {
    dict.append_child("key").text() = key;
}
void addString(pugi::xml_node dict, const char* key, const std::string& value) {
    addKey(dict, key);
    dict.append_child("string").text() = value.c_str();
}
void addInteger(pugi::xml_node dict, const char* key, int value) {
    addKey(dict, key);
    dict.append_child("integer").text() = value;
}
// Six fixed decimals keep the text free of exponents: 0.5 is written as 0.500000.
void addReal(pugi::xml_node dict, const char* key, double value) {
    addKey(dict, key);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6f", value);
    dict.append_child("real").text() = buf;
}
pugi::xml_node addDict(pugi::xml_node dict, const char* key) {
    addKey(dict, key);
    return dict.append_child("dict");
}

bool save(const pugi::xml_document& doc, const std::string& path, std::string& error) {
    if (!doc.save_file(path.c_str(), "\t", pugi::format_default, pugi::encoding_utf8)) {
        error = "cannot write '" + path + "'";
        return false;
    }
    return true;
}

}  // namespace

bool writeLayout(const std::string& path, const std::vector<LayoutPiece>& pieces,
                 std::string& error) {
    rapidjson::StringBuffer buf;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> w(buf);
    // Keeps the two numbers of a position on one line.
    w.SetFormatOptions(rapidjson::kFormatSingleLineArray);
    auto sprite = [&](const std::string& name, const std::string& frame, float x, float y) {
        w.StartObject();
        w.Key("type");
        w.String("Sprite");
        w.Key("name");
        w.String(name.c_str());
        w.Key("frame");
        w.String(frame.c_str());
        w.Key("position");
        w.StartArray();
        w.Double(x);
        w.Double(y);
        w.EndArray();
        w.EndObject();
    };
    // Called twice over the same pieces, once for slots and once for pieces. Index 0 becomes "1_0"
    // in the first group and "1_1" in the second, with equal positions but different frames, so
    // the shared number ties a piece to its slot.
    auto group = [&](const char* name, bool slots) {
        w.StartObject();
        w.Key("type");
        w.String("Node");
        w.Key("name");
        w.String(name);
        w.Key("children");
        w.StartArray();
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            const int n = static_cast<int>(k) + 1;
            const LayoutPiece& p = pieces[k];
            sprite(fmt(slots ? "%d_0" : "%d_1", n, 0), slots ? p.slotFrame : p.pieceFrame, p.x,
                   p.y);
        }
        w.EndArray();
        w.EndObject();
    };
    w.StartObject();
    w.Key("version");
    w.Int(1);
    w.Key("_note");
    w.String("made by levelbuilder: slots k_0 and pieces k_1 share one origin, the picture centre");
    w.Key("root");
    w.StartObject();
    w.Key("type");
    w.String("Node");
    w.Key("name");
    w.String("Level");
    w.Key("children");
    w.StartArray();
    group("containerNode", true);
    group("movableObject", false);
    w.EndArray();
    w.EndObject();
    w.EndObject();

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << buf.GetString() << '\n';
    // Catches a path that could not be opened as well as a write that has already failed.
    if (!out) {
        error = "cannot write '" + path + "'";
        return false;
    }
    return true;
}

bool writeSheetPlist(const std::string& path, const Sheet& sheet, const std::string& textureName,
                     std::string& error) {
    pugi::xml_document doc;
    auto root = plistRoot(doc);
    auto frames = addDict(root, "frames");
    for (const SheetFrame& f : sheet.frames) {
        auto d = addDict(frames, f.name.c_str());
        // A frame at 10,20 sized 64 by 32 is written as {{10,20},{64,32}}.
        addString(d, "frame", fmt("{{%d,%d},{%d,%d}}", f.x, f.y, f.w, f.h));
        addString(d, "offset", "{0,0}");
        addKey(d, "rotated");
        d.append_child("false");
        // Frames are described as untrimmed: the source rectangle starts at 0,0 and matches the
        // frame size, consistent with the zero offset above and the equal source size below.
        addString(d, "sourceColorRect", fmt("{{%d,%d},{%d,%d}}", 0, 0, f.w, f.h));
        addString(d, "sourceSize", fmt("{%d,%d}", f.w, f.h));
    }
    auto meta = addDict(root, "metadata");
    addInteger(meta, "format", 2);
    addString(meta, "realTextureFileName", textureName);
    addString(meta, "size", fmt("{%d,%d}", sheet.texture.width, sheet.texture.height));
    addString(meta, "textureFileName", textureName);
    return save(doc, path, error);
}

bool writePositions(const std::string& path, const std::vector<ScatterPosition>& positions,
                    std::string& error) {
    pugi::xml_document doc;
    auto root = plistRoot(doc);
    auto level = addDict(root, "Level");
    addKey(level, "PosData");
    // Entries carry no name, so a position is identified by its place in the array and the input
    // order is kept.
    auto array = level.append_child("array");
    for (const ScatterPosition& p : positions) {
        auto d = array.append_child("dict");
        addReal(d, "x", p.x);
        addReal(d, "y", p.y);
    }
    return save(doc, path, error);
}

bool writeArchive(const std::string& zipPath, const std::string& folder,
                  const std::vector<std::string>& names, std::string& error) {
    int code = 0;
    // Truncation drops the members of an existing archive, so none from an earlier build remain.
    zip_t* z = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!z) {
        // With no archive handle to ask, the message has to be made from the numeric code.
        zip_error_t ze;
        zip_error_init_with_code(&ze, code);
        error = "cannot create archive '" + zipPath + "': " + zip_error_strerror(&ze);
        zip_error_fini(&ze);
        return false;
    }
    for (const std::string& name : names) {
        const std::string file = (std::filesystem::path(folder) / name).string();
        zip_source_t* src = zip_source_file(z, file.c_str(), 0, -1);
        // The entry gets the bare name, without the folder. A successful add hands the source to
        // the archive, so it is freed below only when the add failed. A repeated name replaces the
        // earlier entry.
        zip_int64_t index = src ? zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE) : -1;
        if (index < 0) {
            if (src)
                zip_source_free(src);
            // The text is fetched before zip_discard, because it belongs to the archive being
            // discarded.
            error = "cannot add '" + file + "' to '" + zipPath + "': " + zip_strerror(z);
            zip_discard(z);
            return false;
        }
        zip_file_set_mtime(z, static_cast<zip_uint64_t>(index), kArchiveTime, 0);
    }
    // Member data is read and the archive written here, not during the adds, so the files must
    // exist until this point. A failed close leaves the handle open, and zip_discard then releases
    // it.
    if (zip_close(z) != 0) {
        error = "cannot write archive '" + zipPath + "': " + zip_strerror(z);
        zip_discard(z);
        return false;
    }
    return true;
}

}  // namespace levelbuilder
