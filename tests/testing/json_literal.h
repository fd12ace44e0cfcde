#pragma once

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

#include "json/reader.h"
#include "json/value.h"

namespace pv::testing {

// Decodes a JSON literal of a test; a malformed literal fails the test.
inline JsonValue parseValue(std::string_view json) {
  Result<JsonValue> value = parseJson(json);
  if (!value.ok()) {
    ADD_FAILURE() << "bad JSON in test: " << value.error().message() << "\n" << json;
    return JsonValue();
  }
  return std::move(value).value();
}

// Decodes a JSON object literal of a test.
inline JsonObject parseObject(std::string_view json) {
  JsonValue value = parseValue(json);
  if (!value.isObject()) {
    ADD_FAILURE() << "not a JSON object in test:\n" << json;
    return JsonObject();
  }
  return std::move(value.asObject());
}

}  // namespace pv::testing
