/*
 * Guards the shared JSON reader against a null pointer, which cannot become a string_view.
 */
#include "Common/ParseModuleUtils.h"

#include "Common/JsonReader.h"

engine::Value ParseModuleUtils::convertDocumentToCObject(const char* text) {
    if (!text) {
        return engine::Value();
    }
    return JsonReader::toValue(text);
}
