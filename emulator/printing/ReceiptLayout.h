#pragma once
// What a receipt text prints as: its lines and the places of the QR code, in order. The text is
// the connector's print form, decoded, with lines ended by CR LF. Positions count characters of
// the UTF-8 text, not bytes, as the print width does.
#include <string>
#include <string_view>
#include <vector>

namespace quedrin {

enum TPrintItemKind { pkLine, pkQrCode };

struct TPrintItem {
  TPrintItemKind Kind;
  std::string Text;  // the line, without its CR LF; empty for the QR code
  bool operator==(const TPrintItem&) const = default;
};

// The receipt's lines in print order:
// - Only text up to a CR LF is a line: text after the last CR LF does not print.
// - The footer block, from the start of the line holding the first "*****" to the end of the line
//   holding the next "*****" found from APrintWidth characters after the block's start on (to the
//   end of the text when there is none), is cut out. Its lines (the last one also without CR LF)
//   print just before the first line at which "підсумок чеку" (in any letter case) starts within
//   the next APrintWidth - 1 characters; without such a place the block does not print. A text
//   that keeps no CR LF once the block is cut prints as one empty line.
// - With AWithQrCode, a QR code goes after every printed line that is followed within 7
//   characters by "ФН ПРРО", that is, just above the fiscal number line.
std::vector<TPrintItem> LayoutReceipt(std::string_view AText, bool AWithQrCode, int APrintWidth);

}  // namespace quedrin
