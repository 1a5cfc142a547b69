#pragma once
// The one-day code word that guards four service operations: the MD5 (32 lower-case hex digits)
// of the operation's word, the selection's text (a register or "Всі") and today's date "ddmmyyyy".
// The maker's support issues it; the program only checks it. The operation words are settings
// (config.ini APP: CODE_WORD_Z_USER, CODE_WORD_DELETE_OFFLINE, CODE_WORD_RESET_OFFLINE,
// CODE_WORD_REPLACE_TOKEN); while one is empty its operation cannot be unlocked.

#include <string>

#include "common/DateTime.h"

namespace rivonex::shell {

std::string ExpectedCodeWord(const std::string& AOperationWord, const std::string& ASelection, common::TDateTime AToday);

enum class TCodeWordVerdict { cwAccepted, cwWrong, cwReused };

// Compares AAnswer with the word expected today and with the last accepted one (AUsedKey).
TCodeWordVerdict CheckCodeWord(const std::string& AAnswer, const std::string& AOperationWord,
                               const std::string& ASelection, common::TDateTime AToday, const std::string& AUsedKey);

}  // namespace rivonex::shell
