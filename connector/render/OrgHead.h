#pragma once
// The organisation header of a register's receipts, from the tax objects the cloud keeps for it.

#include <optional>
#include <string>

namespace rivonex::render {

struct THead {
  std::string IPN;
  std::string TIN;
  std::string OrgName;
  std::string Name;
  std::string Address;
  // Lines joined by CR LF.
  std::string Advertising;
};

// The header of AFPNum from its stored TAX_OBJECTS setting: the object of "data" (one object or
// an array of them) whose num_fiscal is the register. None when the setting, its JSON or the
// register's object is missing. Values are printable (see PrintableValue).
std::optional<THead> LoadOrgHead(const std::string& AFPNum);

}  // namespace rivonex::render
