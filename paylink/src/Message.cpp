/*
 * Turns field lists into command payloads and answer payloads back into fields. WireFields is the
 * single filter and conversion step: it drops fields too long for the wire and converts each
 * value, so MacData, EncodeCommand and EncodeSignatureParts all see the same bytes. Every payload
 * opens with StartMessage's four hex digits of the code.
 */
#include "paylink/src/Message.h"

#include "paylink/src/CodePage.h"

namespace paylink {
namespace {

// Counted as 12 bytes per name plus the value's size; the four length digits are not counted. A
// value that must be split fills its part only up to the second limit.
constexpr std::size_t SignaturePartLimit = 500;
constexpr std::size_t SignatureSplitLimit = 488;

struct TWireField {
  std::string_view FName;
  std::string FValue;
};

std::vector<TWireField> WireFields(const TFieldList& AFields) {
  std::vector<TWireField> Fields;
  for (const TField& Field : AFields.Items())
    if (IsSendable(Field)) Fields.push_back(TWireField{Field.FName, WireValue(Field.FValue)});
  return Fields;
}

// For example SignatureAction 1282 is written as the hex digits 0502.
x_buffer StartMessage(std::uint32_t ACode) {
  x_buffer Payload;
  x_buf_putter(Payload).PutHex(ACode, 4);
  return Payload;
}

std::string_view TrimRight(std::string_view AText) {
  const auto End = AText.find_last_not_of(' ');
  return End == std::string_view::npos ? std::string_view{} : AText.substr(0, End + 1);
}

}  // namespace

void x_klv_putter::Put(std::string_view AName, std::string_view AValue) {
  FPutter.PutPadded(AName, MaxNameLength);
  FPutter.PutHex(static_cast<std::uint32_t>(AValue.size()), 4);
  FPutter.PutText(AValue);
}

bool IsSendable(const TField& AField) {
  return AField.FName.size() <= MaxNameLength && AField.FValue.size() <= MaxValueLength;
}

std::string WireValue(std::string_view AValue) {
  std::string Moved(AValue);
  for (char& Byte : Moved) {
    switch (static_cast<unsigned char>(Byte)) {
      case 0xA5: Byte = static_cast<char>(0xA1); break;
      case 0xB2: Byte = static_cast<char>(0x86); break;
      case 0xB3: Byte = static_cast<char>(0x87); break;
      case 0xB4: Byte = static_cast<char>(0xA2); break;
      default: break;
    }
  }
  return AnsiToOem(Moved);
}

// Names and values are joined with no separators or lengths, in list order.
x_buffer MacData(const TFieldList& AFields) {
  x_buffer Data;
  x_buf_putter Putter(Data);
  for (const TWireField& Field : WireFields(AFields)) {
    Putter.PutText(Field.FName);
    Putter.PutText(Field.FValue);
  }
  return Data;
}

x_buffer EncodeCommand(std::uint32_t AAction, const TFieldList& AFields) {
  x_buffer Payload = StartMessage(AAction);
  x_klv_putter Putter(Payload);
  for (const TWireField& Field : WireFields(AFields)) Putter.Put(Field.FName, Field.FValue);
  return Payload;
}

// Example: one field of 1000 bytes. Part one takes 476 bytes (488 − 12) plus the marker, part two
// the next 476 plus the marker, part three the last 48 bytes, which fit within 500, and the loop
// ends. An empty list yields one part holding only the code.
std::vector<x_buffer> EncodeSignatureParts(std::uint32_t AAction, const TFieldList& AFields) {
  const std::vector<TWireField> Fields = WireFields(AFields);
  std::vector<x_buffer> Parts;
  std::size_t Next = 0;    // first field not yet sent completely
  std::size_t Offset = 0;  // bytes of its value already sent
  bool More = true;
  while (More) {
    x_buffer Part = StartMessage(AAction);
    x_klv_putter Putter(Part);
    std::size_t Count = 0;
    More = false;
    while (Next < Fields.size()) {
      const std::string_view Rest = std::string_view(Fields[Next].FValue).substr(Offset);
      if (Count + MaxNameLength + Rest.size() <= SignaturePartLimit) {
        Putter.Put(Fields[Next].FName, Rest);
        Count += MaxNameLength + Rest.size();
        ++Next;
        Offset = 0;
        continue;
      }
      // When the part already holds 476 or more counted bytes no piece is written; the next part
      // resumes the field at the same offset.
      if (Count + MaxNameLength < SignatureSplitLimit) {
        const std::size_t Take = SignatureSplitLimit - Count - MaxNameLength;
        Putter.Put(Fields[Next].FName, Rest.substr(0, Take));
        Offset += Take;
      }
      Putter.Put(NotLastMarker, "1");
      More = true;
      break;
    }
    Parts.push_back(std::move(Part));
  }
  return Parts;
}

TAnswer DecodeAnswer(std::span<const std::uint8_t> APayload) {
  x_buf_getter Getter(APayload);
  TAnswer Answer;
  Answer.FCode = Getter.GetHex(4);
  while (!Getter.AtEnd()) {
    // Names arrive as 12 bytes; trailing spaces are dropped before the marker comparison and
    // before the name is stored.
    const std::string_view Name = TrimRight(AsText(Getter.GetBytes(MaxNameLength)));
    const std::uint32_t Length = Getter.GetHex(4);
    const std::string_view Value = AsText(Getter.GetBytes(Length));
    if (Name == NotLastMarker)
      Answer.FNotLast = true;
    else
      Answer.FFields.push_back(TField{std::string(Name), OemToAnsi(Value)});
  }
  return Answer;
}

}  // namespace paylink
