#pragma once

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

#include "json/document.h"
#include "json/reader.h"

namespace pv::testing {

// Decodes a JSON literal of a test; a malformed literal fails the test and
// gives a document whose root is null.
inline JsonDocument parseValue(std::string_view json) {
  Result<JsonDocument> document = parseJson(json);
  if (!document.ok()) {
    ADD_FAILURE() << "bad JSON in test: " << document.error().message() << "\n" << json;
    return JsonDocument();
  }
  return std::move(document).value();
}

// Decodes a JSON object literal of a test; anything else fails the test.
inline JsonDocument parseObject(std::string_view json) {
  JsonDocument document = parseValue(json);
  if (!document.root().isObject()) ADD_FAILURE() << "not a JSON object in test:\n" << json;
  return document;
}

}  // namespace pv::testing
