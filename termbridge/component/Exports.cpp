// libtermbridge.so: the component library of TermBridge.SignLib and TermBridge.BankLib.
#include "platform/ComponentExports.h"
#include "termbridge/banklib/CBankLib.h"
#include "termbridge/signlib/CSignLib.h"

namespace {

// Each entry pairs two registration names and a class name with a factory that makes a new
// instance on every call.
const platform::TComponentClass kClasses[] = {
    {"TermBridge.SignLib", "TermBridge.SignLib.1", "CSignLib", [] { return std::make_unique<termbridge::CSignLib>(); }},
    {"TermBridge.BankLib", "TermBridge.BankLib.1", "CBankLib", [] { return std::make_unique<termbridge::CBankLib>(); }},
};

}  // namespace

// Exposes the table as the library's list of components.
PLATFORM_COMPONENT_LIBRARY(kClasses)
