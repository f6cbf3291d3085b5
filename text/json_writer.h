// One JSON document written in order: the writer puts the commas between
// the items of an object or an array, the line breaks and the indentation
// of the layout each container asks for, and every string through the
// escaping of valid_text.h (JsonQuote), so that no caller counts commas.
//
//   JsonWriter w;
//   w.BeginObject(JsonLayout::Lines);
//   w.Key("converted").Bool(true);
//   w.Key("keysAtOnce").BeginObject();
//   w.Key("before").Int(3);
//   w.Key("after").Int(1);
//   w.EndObject();
//   w.EndObject();
//   w.Finish();
//
// makes
//
//   {
//     "converted": true,
//     "keysAtOnce": {"before": 3, "after": 1}
//   }
//
// A writer given a sink hands the text on in pieces of about 64 KiB as it
// grows, so that a document of any length is never held whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quilmo {

// How the items of an object or an array are laid out. An empty one is
// always {} or [].
enum class JsonLayout {
  Inline,  // {"a": 1, "b": 2}
  Tight,   // [1,2,3]: no space after the commas (long lists of numbers)
  // One item per line, two spaces deeper than the line the container
  // opened on, the closing bracket on a line of its own at that line's
  // indentation.
  Lines,
  // As Lines, but the closing bracket right after the last item.
  LinesClosedAtLast,
};

class JsonWriter {
 public:
  using Sink = std::function<void(const std::string&)>;

  // The document kept whole: Text() holds it.
  JsonWriter() = default;
  // The document handed to put as it is written; Finish hands the rest.
  explicit JsonWriter(Sink put) : put_(std::move(put)) {}

  void BeginObject(JsonLayout layout = JsonLayout::Inline);
  void EndObject();
  void BeginArray(JsonLayout layout = JsonLayout::Inline);
  void EndArray();

  // The name of an object's next member; its value follows.
  JsonWriter& Key(std::string_view name);
  // The next item of a Lines container stays on the current line, after
  // ", " (or right after the bracket when it is the first); containers
  // opened in it indent as if it stood on a line of its own.
  JsonWriter& SameLine();

  // Values: an object's member after Key, or an array's item.
  void String(std::string_view text);  // JsonQuote
  void Int(int64_t n);
  void Unsigned(uint64_t n);
  // "%.6g"; a value that is no finite number (JSON has none) as 0.
  void Real(double x);
  void Bool(bool value);
  void Null();
  // A value already written as JSON.
  void Raw(std::string_view json);
  // Bytes of a song's text read as code page 932 (PutCp932JsonText),
  // never held whole.
  void Cp932Text(const uint8_t* bytes, size_t n);

  // Bytes as a tight array of their numbers, [77,84,104,100], never held
  // whole: a sysex of megabytes streams as a text does.
  void ByteArray(const uint8_t* bytes, size_t n);

  // An object's members for a name (JsonNameMember): "key": "TEXT", and
  // "keyBytes": "HEX" beside it when the name is no exact text; one item,
  // the two on one line.
  void NameMember(const std::string& key, const std::string& name);

  // The end of the document: a line break, and what is left handed on.
  void Finish();

  // What is written and not yet handed on (the whole document without a
  // sink).
  const std::string& Text() const { return out_; }

 private:
  struct Open {
    JsonLayout layout;
    size_t base;  // indentation of the line the container opened on
    size_t items = 0;
  };
  // text as a JSON string: as it is when plain ASCII, else JsonQuote.
  void Quoted(std::string_view text);
  void Begin(char bracket, JsonLayout layout);
  void End(char bracket);
  // The separator and line break in front of the next item.
  void Item();
  void Indent(size_t columns);
  // Hands the text on once a piece is full.
  void Spill();
  size_t ItemIndent() const;

  Sink put_;
  std::string out_;
  std::vector<Open> open_;
  bool afterKey_ = false;
  bool sameLine_ = false;
};

}  // namespace quilmo
