#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace pv::sandbox {

// A JSON value as its author wrote it: member order, repeated keys and the
// literal text of every number and string (escapes included) are kept, so that
// a record is served exactly as it stands in its data file.
class RawJson {
 public:
  enum class Kind { Null, Bool, Number, String, Array, Object };
  struct Member;

  RawJson();  // null
  // Defined where Member is complete.
  RawJson(const RawJson& other);
  RawJson(RawJson&& other) noexcept;
  RawJson& operator=(const RawJson& other);
  RawJson& operator=(RawJson&& other) noexcept;
  ~RawJson();
  static RawJson boolean(bool value);
  static RawJson number(std::string_view literal);
  static RawJson number(long long value);
  // A string holding `text`, escaped where JSON requires it.
  static RawJson string(std::string_view text);
  // A string whose text `escaped` is already escaped for JSON.
  static RawJson escapedString(std::string escaped);
  static RawJson array(std::vector<RawJson> items = {});
  static RawJson object();
  static RawJson object(std::vector<Member> members);

  Kind kind() const { return kind_; }
  bool isObject() const { return kind_ == Kind::Object; }
  bool isString() const { return kind_ == Kind::String; }
  bool isNull() const { return kind_ == Kind::Null; }

  // A number's literal; a string's text between its quotes, still escaped;
  // "true" or "false".
  const std::string& literal() const { return text_; }
  // A string's text with its escapes decoded; nullopt for any other kind.
  std::optional<std::string> stringValue() const;
  // The text form a client shows: a string's value, a number's literal, true
  // or false; empty for null, arrays and objects.
  std::string textForm() const;

  const std::vector<RawJson>& items() const { return items_; }
  std::vector<RawJson>& items() { return items_; }
  const std::vector<Member>& members() const { return members_; }
  std::vector<Member>& members() { return members_; }

  // The value of the last member named `key` (compared after decoding), or
  // nullptr.
  const RawJson* find(std::string_view key) const;
  RawJson* find(std::string_view key);
  // Appends a member, or replaces the value of the last member named `key`.
  void set(std::string_view key, RawJson value);
  // Removes every member named `key`.
  void erase(std::string_view key);

 private:
  Kind kind_ = Kind::Null;
  std::string text_;
  std::vector<RawJson> items_;
  std::vector<Member> members_;
};

struct RawJson::Member {
  std::string key;  // as written, still escaped
  RawJson value;
};

// Parses `text` as exactly one JSON value followed only by white space. Errors
// say what is wrong and at which line.
Result<RawJson> parseRawJson(std::string_view text);

// `text` escaped for a JSON string: quotation mark, backslash and control
// characters only; everything else, "<", ">", "&" and non-ASCII included, as is.
std::string escapeJsonString(std::string_view text);

// `escaped` (the inside of a JSON string) with its escapes decoded; nullopt
// when an escape is malformed.
std::optional<std::string> unescapeJsonString(std::string_view escaped);

}  // namespace pv::sandbox
