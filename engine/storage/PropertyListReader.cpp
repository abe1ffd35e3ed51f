/*
 * Turns property list text into a tree of Values in two steps: pugixml parses the whole buffer,
 * then a Reader walks the elements, read and readDict calling each other for nested containers.
 * The first bad element is logged and sets a shared flag; the containers around it stop there, and
 * the caller gets a null Value, not a half-filled tree.
 */
#include "engine/storage/PropertyListReader.h"

#include <pugixml.hpp>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/base/Base64.h"
#include "engine/base/Log.h"

namespace engine {
namespace {

// Nesting deeper than this is refused rather than risking the stack on hostile input.
constexpr int kMaxDepth = 64;

struct Reader {
    const std::string& source;
    bool failed = false;

    void fail(const pugi::xml_node& node, const char* what) {
        if (!failed) {
            logError("FileUtils: %s: bad property list at <%s>: %s", source.c_str(), node.name(),
                     what);
        }
        failed = true;
    }

    // depth counts the containers around the node: the root has 0, a value in its dict 1. Depth 64
    // is still read and 65 is refused, which bounds the recursion.
    Value read(const pugi::xml_node& node, int depth) {
        if (depth > kMaxDepth) {
            fail(node, "nested too deeply");
            return Value();
        }
        const char* name = node.name();
        if (std::strcmp(name, "dict") == 0)
            return readDict(node, depth);
        if (std::strcmp(name, "array") == 0) {
            ValueVector list;
            for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
                if (child.type() != pugi::node_element)
                    continue;
                list.push_back(read(child, depth + 1));
                if (failed)
                    return Value();
            }
            return Value(std::move(list));
        }
        if (std::strcmp(name, "string") == 0 || std::strcmp(name, "date") == 0) {
            return Value(std::string(node.child_value()));
        }
        if (std::strcmp(name, "integer") == 0) {
            const char* text = node.child_value();
            char* end = nullptr;
            // strtoll reports overflow through errno but does not clear it on success, so a stale
            // ERANGE would refuse a good number.
            errno = 0;
            long long v = std::strtoll(text, &end, 10);
            // Leading blanks are skipped by strtoll, trailing ones here. So "12 " gives 12, while
            // "12a" stops at the a and is refused, as is an empty element, where end stays at
            // text.
            while (end && (*end == ' ' || *end == '\n' || *end == '\t' || *end == '\r'))
                ++end;
            if (end == text || !end || *end != '\0' || errno == ERANGE) {
                fail(node, "not an integer");
                return Value();
            }
            return Value(static_cast<int64_t>(v));
        }
        if (std::strcmp(name, "real") == 0) {
            const char* text = node.child_value();
            char* end = nullptr;
            double v = std::strtod(text, &end);
            while (end && (*end == ' ' || *end == '\n' || *end == '\t' || *end == '\r'))
                ++end;
            if (end == text || !end || *end != '\0') {
                fail(node, "not a number");
                return Value();
            }
            return Value(v);
        }
        if (std::strcmp(name, "true") == 0)
            return Value(true);
        if (std::strcmp(name, "false") == 0)
            return Value(false);
        if (std::strcmp(name, "data") == 0) {
            const auto bytes = decodeBase64(node.child_value());
            if (!bytes) {
                fail(node, "not base64");
                return Value();
            }
            return Value(std::string(bytes->begin(), bytes->end()));
        }
        fail(node, "unknown element");
        return Value();
    }

    // Takes the children in pairs, a key and the element after it. A repeated key keeps its last
    // value. Two keys in a row fail, because the second is passed to read, which knows no key
    // element.
    Value readDict(const pugi::xml_node& node, int depth) {
        ValueMap map;
        pugi::xml_node child = node.first_child();
        auto nextElement = [](pugi::xml_node n) {
            while (n && n.type() != pugi::node_element)
                n = n.next_sibling();
            return n;
        };
        for (child = nextElement(child); child; child = nextElement(child.next_sibling())) {
            if (std::strcmp(child.name(), "key") != 0) {
                fail(child, "a dict entry without <key>");
                return Value();
            }
            std::string key = child.child_value();
            pugi::xml_node valueNode = nextElement(child.next_sibling());
            if (!valueNode) {
                fail(child, "a key without a value");
                return Value();
            }
            map[key] = read(valueNode, depth + 1);
            if (failed)
                return Value();
            // Steps onto the value, so the loop goes on at the element after it. With key a,
            // integer 1, key b, true, the next round starts at key b; otherwise integer 1 would be
            // taken for a key and fail.
            child = valueNode;
        }
        return Value(std::move(map));
    }
};

}  // namespace

Value readPropertyList(const char* data, std::size_t size, const std::string& source) {
    pugi::xml_document document;
    // The added flag keeps text made only of blanks when it is an element's sole child, so a
    // string holding one space is not read as empty.
    pugi::xml_parse_result parsed =
        document.load_buffer(data, size, pugi::parse_default | pugi::parse_ws_pcdata_single);
    if (!parsed) {
        logError("FileUtils: %s is not well-formed XML: %s at offset %lld", source.c_str(),
                 parsed.description(), static_cast<long long>(parsed.offset));
        return Value();
    }
    pugi::xml_node root = document.document_element();
    // The plist wrapper is optional: a bare dict or array as the document element is read too.
    if (std::strcmp(root.name(), "plist") == 0) {
        root =
            root.find_child([](const pugi::xml_node& n) { return n.type() == pugi::node_element; });
    }
    if (!root) {
        logError("FileUtils: %s: the property list is empty", source.c_str());
        return Value();
    }
    Reader reader{source};
    Value value = reader.read(root, 0);
    return reader.failed ? Value() : value;
}

}  // namespace engine
