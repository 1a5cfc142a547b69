/*
 * Finds the payment context by dynamic cast of the installed process context. Context raises when
 * that context is not a TContext; Log then drops the line.
 */
#include "payment/context/Context.h"

#include <stdexcept>

#include "payment/log/TLog.h"

namespace payment {

TContext& Context() {
  auto* Installed = dynamic_cast<TContext*>(&common::Process());
  if (!Installed) throw std::logic_error("the payment service's context is not installed");
  return *Installed;
}

void Log(std::string_view AMessage) {
  if (auto* Installed = dynamic_cast<TContext*>(&common::Process())) Installed->PaymentLog().Log(AMessage);
}

}  // namespace payment
