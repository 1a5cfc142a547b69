/*
 * Implements the request accessors over the raw target and the header list, and maps each server
 * refusal to its HTTP status.
 */
#include "common/service/HttpMessage.h"

#include "common/HttpClient.h"
#include "common/Text.h"

namespace common {

std::string TServiceRequest::Path() const { return UrlDecode(Target.substr(0, Target.find('?')), false); }

std::string TServiceRequest::Query() const {
  const size_t Mark = Target.find('?');
  return Mark == std::string::npos ? std::string() : Target.substr(Mark + 1);
}

std::string TServiceRequest::Header(std::string_view AName) const {
  for (const auto& [Name, Value] : Headers)
    if (SameTextAscii(Name, AName)) return Value;
  return {};
}

int RefusalStatus(THttpRefusal ARefusal) {
  switch (ARefusal) {
    case THttpRefusal::hrBadRequest: return 400;
    case THttpRefusal::hrBodyTooLarge: return 413;
    case THttpRefusal::hrTargetTooLong: return 414;
    case THttpRefusal::hrHeadersTooLarge: return 431;
    case THttpRefusal::hrOverloaded: return 503;
    case THttpRefusal::hrHandlerFailed: return 500;
  }
  // Reached only for a value outside the listed ones, which is answered as 500.
  return 500;
}

}  // namespace common
