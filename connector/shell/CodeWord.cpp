/*
 * Checks the one-day code word against the MD5 hex of the operation word, the selection and
 * today's ddmmyyyy date, so the word changes daily and per register.
 */
#include "connector/shell/CodeWord.h"

#include "common/Encoding.h"

namespace rivonex::shell {

std::string ExpectedCodeWord(const std::string& AOperationWord, const std::string& ASelection, common::TDateTime AToday) {
  return common::Md5Hex(AOperationWord + ASelection + common::FormatDateTime("ddmmyyyy", AToday));
}

TCodeWordVerdict CheckCodeWord(const std::string& AAnswer, const std::string& AOperationWord,
                               const std::string& ASelection, common::TDateTime AToday, const std::string& AUsedKey) {
  if (AAnswer != ExpectedCodeWord(AOperationWord, ASelection, AToday)) return TCodeWordVerdict::cwWrong;
  // Only the last accepted word is remembered, so reuse is caught against that one alone.
  if (AAnswer == AUsedKey) return TCodeWordVerdict::cwReused;
  return TCodeWordVerdict::cwAccepted;
}

}  // namespace rivonex::shell
