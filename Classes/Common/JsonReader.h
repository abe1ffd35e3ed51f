// JsonReader: the one reader of JSON from outside (server replies and their cache files). It
// parses without recursion under a nesting limit, keeps the root object's members indexed by
// name once, converts a text to engine values, and gives the compact form written to caches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/base/Value.h"

class JsonReader {
  public:
    // Deeper texts are refused: no reply or cache the game reads nests more than a few levels.
    static constexpr std::size_t kMaxDepth = 64;
    // Larger texts are refused before parsing: the network layer caps a reply at 8 MiB and a
    // cache holds one reply. The parse needs at most about 15 bytes per byte of text, released
    // when it ends; what is kept is the members' names and string values.
    static constexpr std::size_t kMaxTextBytes = 16u << 20;

    enum class Kind : uint8_t { String, Number, Boolean, Null, Array, Object };
    struct Member {
        std::string_view name;
        Kind kind;
        std::string_view text;  // the decoded string; empty for other kinds
    };

    JsonReader() = default;
    // parse(text).
    explicit JsonReader(std::string_view text) { parse(text); }
    JsonReader(const JsonReader&) = delete;
    JsonReader& operator=(const JsonReader&) = delete;

    // False (and no members) when the text is not a JSON object within the limits, or has more
    // than maxMembers members (checked before any member is kept).
    bool parse(std::string_view text, std::size_t maxMembers = SIZE_MAX);
    bool isParsed() const { return _parsed; }
    // The last parse found a JSON object with more than maxMembers members.
    bool hadTooManyMembers() const { return _tooManyMembers; }
    std::size_t memberCount() const { return _members.size(); }
    // The root's members in text order (repeated names included).
    const std::vector<Member>& members() const { return _members; }
    // The first member of that name, or nullptr.
    const Member* find(std::string_view name) const;

    // The member's value when it is a string, else the default.
    std::string getString(std::string_view name, const std::string& defaultValue = " ") const;
    // The member's string read as readInt reads it; 0 when missing or not a string.
    int getInt(std::string_view name) const;
    // Flattened tables: record i (from 1) of a field is the member "field_i".
    std::string getRecordString(const std::string& field, int record) const;
    int getRecordInt(const std::string& field, int record) const;
    // Member count / table size; 0 when the size is 0 or negative.
    int recordCount(int tableSize) const;
    // True when every record's member of each field, where present, is a string: the
    // configurations read nothing else, so another kind marks a reply made for something else.
    bool recordFieldsAreStrings(const std::vector<std::string>& fields, int tableSize) const;

    // Receives the root object's members one by one (see visitMembers).
    class MemberVisitor {
      public:
        virtual ~MemberVisitor() = default;
        // Once, before the first member.
        virtual void begin(std::size_t memberCount) = 0;
        // The views point into the parse and live only for the call.
        virtual void member(const Member& member) = 0;
    };
    // How visitMembers ended.
    enum class Visit { Done, NotAnObject, TooManyMembers };
    // Bytes past a text's end that visitMembers reads when they are there to read.
    static constexpr std::size_t kPadding = 64;
    // Hands the root object's members to `visitor` in text order (repeated names included)
    // without keeping them: for readers of large replies that keep a few fields of each member,
    // so that neither the name index nor a copy of every string is made. Nothing is visited when
    // the text is not a JSON object within the limits or has more than maxMembers members; a
    // fault found only partway (a bad escape or number) ends the visit with NotAnObject, and the
    // visitor drops what it was given. `readable` (the bytes from text.data() that may be read):
    // a text with kPadding readable bytes past its end is parsed where it lies, any other is
    // first copied into a padded buffer (a catalogue's 5 MB copy was a third of its parse).
    static Visit visitMembers(std::string_view text, std::size_t maxMembers, MemberVisitor& visitor,
                              std::size_t readable = 0);

    // The text converted to engine values: 32-bit integers -> integer, other numbers -> double,
    // null -> "", objects -> maps where a repeated key keeps the later member, an escaped
    // surrogate without its other half -> U+FFFD. The null value when the text is not JSON
    // within the limits (any root kind is accepted).
    static engine::Value toValue(std::string_view text);
    // The text without blanks, as caches are written, when it is a JSON object within the
    // limits.
    static std::optional<std::string> compactObject(std::string_view text);
    // A number read as the C library's atoi reads it (leading blanks, a sign, digits, then
    // anything), clamped to the int range where atoi's result would be undefined.
    static int readInt(std::string_view text);

  private:
    void clear();

    std::vector<Member> _members;
    std::string _strings;  // the decoded names and strings the members' views point into
    // Replies hold up to 10^5 members: a name index keeps each lookup constant.
    std::unordered_map<std::string_view, std::size_t> _index;
    bool _parsed = false;
    bool _tooManyMembers = false;
};

// Records in a flattened table reply: member count / table size, 0 when the size is 0.
std::size_t flattenedRecordCount(std::size_t memberCount, int tableSize);
