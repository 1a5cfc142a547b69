/*
 * Holds a JSON tree in TJsonValue, parses text into it with a RapidJSON SAX reader and writes it
 * back through a RapidJSON writer. Object members are an ordered list of name-value pairs, so
 * order and duplicate names survive a parse, and numbers stay as their original text both ways.
 * Parsing is iterative with a depth cap, and any reader error, an exceeded depth included, gives
 * an empty optional.
 */
#include "common/Json.h"

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace common {

TJsonValue TJsonValue::Bool(bool AValue) {
  TJsonValue V;
  V.FKind = TJsonKind::jkBool;
  V.FBool = AValue;
  return V;
}

TJsonValue TJsonValue::Number(std::string ANumberText) {
  TJsonValue V;
  V.FKind = TJsonKind::jkNumber;
  V.FText = std::move(ANumberText);
  return V;
}

TJsonValue TJsonValue::Number(long long AValue) { return Number(std::to_string(AValue)); }

TJsonValue TJsonValue::String(std::string AText) {
  TJsonValue V;
  V.FKind = TJsonKind::jkString;
  V.FText = std::move(AText);
  return V;
}

TJsonValue TJsonValue::Array() {
  TJsonValue V;
  V.FKind = TJsonKind::jkArray;
  return V;
}

TJsonValue TJsonValue::Object() {
  TJsonValue V;
  V.FKind = TJsonKind::jkObject;
  return V;
}

// Containers come back as their JSON text, null as an empty string.
std::string TJsonValue::ValueText() const {
  switch (FKind) {
    case TJsonKind::jkNull: return {};
    case TJsonKind::jkBool: return FBool ? "true" : "false";
    case TJsonKind::jkNumber:
    case TJsonKind::jkString: return FText;
    case TJsonKind::jkArray:
    case TJsonKind::jkObject: return WriteJson(*this);
  }
  return {};
}

// A linear search returning the first member of that name, so later duplicates from a parse are
// not reached.
const TJsonValue* TJsonValue::Find(std::string_view AName) const {
  for (const auto& [Name, Value] : FMembers)
    if (Name == AName) return &Value;
  return nullptr;
}

TJsonValue* TJsonValue::Find(std::string_view AName) {
  return const_cast<TJsonValue*>(std::as_const(*this).Find(AName));
}

// Appends without looking for the name, so it can appear twice; Set replaces the first match
// instead.
TJsonValue& TJsonValue::Add(std::string AName, TJsonValue AValue) {
  FMembers.emplace_back(std::move(AName), std::move(AValue));
  return *this;
}

TJsonValue& TJsonValue::Set(std::string_view AName, TJsonValue AValue) {
  if (TJsonValue* Existing = Find(AName))
    *Existing = std::move(AValue);
  else
    FMembers.emplace_back(std::string(AName), std::move(AValue));
  return *this;
}

TJsonValue& TJsonValue::Push(TJsonValue AValue) {
  FItems.push_back(std::move(AValue));
  return *this;
}

namespace {

// SAX handler that builds a TJsonValue tree with a bounded depth.
class TTreeBuilder {
public:
  using Ch = char;

  bool Null() { return Put(TJsonValue()); }
  bool Bool(bool B) { return Put(TJsonValue::Bool(B)); }
  // With numbers parsed as strings the reader reports each one through RawNumber; a false answer
  // here would end the parse with an error.
  bool Int(int) { return false; }  // numbers always arrive as raw text
  bool Uint(unsigned) { return false; }
  bool Int64(int64_t) { return false; }
  bool Uint64(uint64_t) { return false; }
  bool Double(double) { return false; }
  bool RawNumber(const Ch* S, rapidjson::SizeType L, bool) { return Put(TJsonValue::Number(std::string(S, L))); }
  bool String(const Ch* S, rapidjson::SizeType L, bool) { return Put(TJsonValue::String(std::string(S, L))); }
  // Keys wait on their own stack until their value is put: in {"a":{"b":1}}, "a" stays while the
  // inner object is open, "b" leaves with 1, and "a" leaves when the inner object closes.
  bool Key(const Ch* S, rapidjson::SizeType L, bool) {
    FKeys.emplace_back(S, L);
    return true;
  }
  bool StartObject() { return Open(TJsonValue::Object()); }
  bool EndObject(rapidjson::SizeType) { return Close(); }
  bool StartArray() { return Open(TJsonValue::Array()); }
  bool EndArray(rapidjson::SizeType) { return Close(); }

  TJsonValue TakeRoot() { return std::move(FRoot); }

private:
  bool Open(TJsonValue AContainer) {
    // Refusing the container stops the reader with an error, so text nested deeper than
    // kJsonMaxDepth parses to nothing.
    if (FStack.size() >= static_cast<size_t>(kJsonMaxDepth)) return false;
    FStack.push_back(std::move(AContainer));
    return true;
  }
  bool Close() {
    TJsonValue Done = std::move(FStack.back());
    FStack.pop_back();
    return Put(std::move(Done));
  }
  // With no open container the value becomes the root; otherwise it joins the innermost container,
  // taking the latest key when that is an object.
  bool Put(TJsonValue AValue) {
    if (FStack.empty()) {
      FRoot = std::move(AValue);
    } else if (FStack.back().IsArray()) {
      FStack.back().Push(std::move(AValue));
    } else {
      FStack.back().Add(std::move(FKeys.back()), std::move(AValue));
      FKeys.pop_back();
    }
    return true;
  }

  std::vector<TJsonValue> FStack;
  std::vector<std::string> FKeys;
  TJsonValue FRoot;
};

template <typename TWriter>
void WriteValue(TWriter& W, const TJsonValue& V) {
  switch (V.Kind()) {
    case TJsonKind::jkNull: W.Null(); break;
    case TJsonKind::jkBool: W.Bool(V.AsBool()); break;
    case TJsonKind::jkNumber:
      W.RawValue(V.Text().data(), V.Text().size(), rapidjson::kNumberType);
      break;
    case TJsonKind::jkString:
      W.String(V.Text().data(), static_cast<rapidjson::SizeType>(V.Text().size()));
      break;
    case TJsonKind::jkArray:
      W.StartArray();
      for (const TJsonValue& Item : V.Items()) WriteValue(W, Item);
      W.EndArray();
      break;
    case TJsonKind::jkObject:
      W.StartObject();
      for (const auto& [Name, Member] : V.Members()) {
        W.Key(Name.data(), static_cast<rapidjson::SizeType>(Name.size()));
        WriteValue(W, Member);
      }
      W.EndObject();
      break;
  }
}

}  // namespace

namespace {

// Iterative parsing uses no recursion, numbers arrive as text, and invalid UTF-8 is rejected.
constexpr unsigned kParseFlags =
    rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseValidateEncodingFlag;

template <unsigned AFlags, class TStream>
std::optional<TJsonValue> ParseStream(TStream& AStream) {
  rapidjson::Reader Reader;
  TTreeBuilder Builder;
  if (Reader.Parse<AFlags>(AStream, Builder).IsError()) return std::nullopt;
  return Builder.TakeRoot();
}

}  // namespace

std::optional<TJsonValue> ParseJson(std::string_view AText) {
  rapidjson::MemoryStream Stream(AText.data(), AText.size());
  return ParseStream<kParseFlags>(Stream);
}

std::optional<TJsonValue> ParseJsonInPlace(std::string& AText) {
  // The in-situ stream reads up to the string's terminating NUL and overwrites AText while
  // decoding; the tree's strings are copies, so nothing in it points into AText.
  rapidjson::InsituStringStream Stream(AText.data());
  return ParseStream<kParseFlags | rapidjson::kParseInsituFlag>(Stream);
}

std::string WriteJson(const TJsonValue& AValue, TJsonEscape AEscape) {
  rapidjson::StringBuffer Buffer;
  // The ASCII target makes the writer escape every non-ASCII character; the other branch writes
  // UTF-8 as it is.
  if (AEscape == TJsonEscape::jeAscii) {
    rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::ASCII<>> W(Buffer);
    WriteValue(W, AValue);
  } else {
    rapidjson::Writer<rapidjson::StringBuffer> W(Buffer);
    WriteValue(W, AValue);
  }
  return std::string(Buffer.GetString(), Buffer.GetSize());
}

}  // namespace common
