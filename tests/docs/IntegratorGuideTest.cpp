// The integrator's guide against the running programs: each curl command of the guide, in order,
// is answered as the json block after it says; values an answer keeps (a receipt's id) are
// variables of the commands after it.

#include <gtest/gtest.h>

#include "tests/docs/DocRunner.h"

namespace {

TEST(IntegratorGuide, EveryCommandIsAnsweredAsTheGuideShows) {
  const std::vector<docstest::TGuideExample> Examples = docstest::GuideExamples(docstest::DocumentText("integrator-guide.md"));
  ASSERT_FALSE(Examples.empty());
  docstest::TDocumentedPrograms Programs;
  std::vector<std::string> Variables = Programs.GuideVariables();
  for (const docstest::TGuideExample& Example : Examples) {
    const docstest::TCommandAnswer Answer = docstest::RunCurlCommand(Example.Command, Variables);
    EXPECT_EQ(docstest::AnswerMismatch(Example.Expected, Answer.Status, Answer.Body), "")
        << "the command at line " << Example.Line << ":\n" << Example.Command;
    for (const docstest::TKeptValue& Kept : Example.Kept)
      Variables.push_back(Kept.Variable + "=" + docstest::AnswerMemberText(Answer.Body, Kept.Member));
  }
}

}  // namespace
