#pragma once
// The taxes printed on a sale or return: one entry per tax group of its products, in the order
// the groups first appear.

#include <string>
#include <utility>
#include <vector>

#include "common/ConstU.h"
#include "common/ParamList.h"

namespace rivonex::render {

class TSaleTaxes {
public:
  // Adds product AIndex (products[AIndex][...] of AParams) to its group. Raises EConvertError for
  // an amount that is no number.
  void AddProduct(const common::TParamList& AParams, int AIndex);
  const std::vector<std::pair<std::string, common::TTax>>& Groups() const { return FGroups; }

private:
  std::vector<std::pair<std::string, common::TTax>> FGroups;
};

}  // namespace rivonex::render
