// JSON forms shared by the commands of ringtrace-cli. Texts leave as UTF-8; their exact cp1251
// bytes travel beside them in upper-case hex.
#pragma once

#include "decoder/CClipFieldArray.h"

#include <nlohmann/json.hpp>

// The decoder's fields in order: [{"id": 1, "text": "<UTF-8>", "text_hex": "<cp1251 bytes>"}].
nlohmann::json FieldsToJson(const CClipFieldArray& fields);
