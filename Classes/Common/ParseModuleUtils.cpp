#include "Common/ParseModuleUtils.h"

engine::Value ParseModuleUtils::convertDocumentToCObject(const char* text) {
    if (!text) {
        return engine::Value();
    }
    rapidjson::Document document;
    document.Parse(text);
    if (document.HasParseError()) {
        return engine::Value();
    }
    return parse(document);
}

engine::Value ParseModuleUtils::parse(const rapidjson::Value& value) {
    switch (value.GetType()) {
        case rapidjson::kNullType:
            return engine::Value(std::string());
        case rapidjson::kFalseType:
            return engine::Value(false);
        case rapidjson::kTrueType:
            return engine::Value(true);
        case rapidjson::kNumberType:
            if (value.IsInt()) {
                return engine::Value(value.GetInt());
            }
            return engine::Value(value.GetDouble());
        case rapidjson::kStringType:
            return engine::Value(std::string(value.GetString(), value.GetStringLength()));
        case rapidjson::kArrayType: {
            engine::ValueVector list;
            list.reserve(value.Size());
            for (const auto& element : value.GetArray()) {
                list.push_back(parse(element));
            }
            return engine::Value(std::move(list));
        }
        case rapidjson::kObjectType: {
            engine::ValueMap map;
            for (const auto& member : value.GetObject()) {
                map[std::string(member.name.GetString(), member.name.GetStringLength())] =
                    parse(member.value);
            }
            return engine::Value(std::move(map));
        }
    }
    return engine::Value();
}
