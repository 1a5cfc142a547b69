/*
 * Gives checked access to the connector context: Engine and Context raise std::logic_error instead
 * of handing back a missing engine or a context of another type.
 */
#include "connector/context/Context.h"

#include <stdexcept>

namespace rivonex {

engine::TEngine& TContext::Engine() const {
  if (!FEngine) throw std::logic_error("the connector context has no engine");
  return *FEngine;
}

TContext& Context() {
  auto* Installed = dynamic_cast<TContext*>(&common::Process());
  if (!Installed) throw std::logic_error("no connector context is installed");
  return *Installed;
}

}  // namespace rivonex
