/*
 * Turns a dictionary of engine values into JSON text. toJson starts the writer on the top map, and
 * writeMap and write then call each other down through nested maps and arrays. An empty dictionary
 * gives "{}".
 */
#include "platform/android/PayloadWriter.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// Declared ahead because writeMap and write call each other.
void write(JsonWriter& writer, const engine::Value& value);

void writeMap(JsonWriter& writer, const engine::ValueMap& map) {
    writer.StartObject();
    for (const auto& [key, member] : map) {
        // The size is passed along, so a NUL inside a key is escaped and does not end it.
        writer.Key(key.c_str(), static_cast<rapidjson::SizeType>(key.size()));
        write(writer, member);
    }
    writer.EndObject();
}

// Each case has to write exactly one JSON value, since writeMap has just written a key that needs
// one. A vector holding the integer 1, the double 2.0 and an empty value comes out as
// [1,2.0,null].
void write(JsonWriter& writer, const engine::Value& value) {
    switch (value.getType()) {
        case engine::Value::Type::NONE:
            writer.Null();
            break;
        case engine::Value::Type::INTEGER:
            writer.Int64(value.asInt64());
            break;
        case engine::Value::Type::DOUBLE:
            writer.Double(value.asDouble());
            break;
        case engine::Value::Type::BOOLEAN:
            writer.Bool(value.asBool());
            break;
        case engine::Value::Type::STRING: {
            // The named copy keeps the text alive while its pointer and its size are read.
            const std::string text = value.asString();
            writer.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
            break;
        }
        case engine::Value::Type::VECTOR:
            writer.StartArray();
            for (const engine::Value& item : value.asValueVector())
                write(writer, item);
            writer.EndArray();
            break;
        case engine::Value::Type::MAP:
            writeMap(writer, value.asValueMap());
            break;
    }
}

}  // namespace

namespace PayloadWriter {

std::string toJson(const engine::ValueMap& parameters) {
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writeMap(writer, parameters);
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace PayloadWriter
