#pragma once
// The service's side of `rivonex admin`: one request line in, one answer line out. A request is
// a JSON object {"operation", "register", "argument", "password", "code_word", "yes", "old",
// "new"}; the answer {"ran": true|false, "memo": the memo's lines joined by "\n"}. The questions an
// operation asks are answered from the request: "yes" confirms, "argument" is the text or folder,
// a missing password or code word is no answer.
//
// Operations: the service operations (upload, allow-z-user, status, delete, delete-offline,
// z-report, reset-offline, replace-token, export-pdf, export-offline-pdf, schedule-z) and the
// window's other items: list, log, show (tolvane or quedrin), autorun (on, off or status) and
// update-check (the manual update check; "yes" installs what it finds).

#include <string>

namespace rivonex::shell {

std::string AnswerAdminRequest(const std::string& ARequestLine);

// The answer to a peer of another user.
std::string AdminRefusalLine();

}  // namespace rivonex::shell
