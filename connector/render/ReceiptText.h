#pragma once
// A receipt being written at one width: each call adds whole lines ended by CR LF.

#include <string>
#include <string_view>

namespace rivonex::render {

class TReceiptText {
public:
  explicit TReceiptText(size_t AWidth) : FWidth(AWidth) {}

  size_t Width() const { return FWidth; }
  // AText as it stands.
  void Line(std::string_view AText);
  void Pair(std::string_view ALeft, std::string_view ARight);
  // AText with nothing on its left: at the right edge.
  void Right(std::string_view AText) { Pair({}, AText); }
  void Centred(std::string_view AText);
  // AText padded with spaces to the width.
  void Padded(std::string_view AText);
  void Ruler();
  // Lines already ended, as WrapCentered and CenterBlock give them.
  void Lines(std::string_view ALines) { FText += ALines; }

  const std::string& Text() const { return FText; }

private:
  size_t FWidth;
  std::string FText;
};

}  // namespace rivonex::render
