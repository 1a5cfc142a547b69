// The integrator's guide against the running programs: each curl command of the guide, in order,
// is answered as the json block after it says.

#include <gtest/gtest.h>

#include "tests/docs/DocRunner.h"

namespace {

TEST(IntegratorGuide, EveryCommandIsAnsweredAsTheGuideShows) {
  const std::vector<docstest::TGuideExample> Examples = docstest::GuideExamples(docstest::DocumentText("integrator-guide.md"));
  ASSERT_FALSE(Examples.empty());
  docstest::TDocumentedPrograms Programs;
  for (const docstest::TGuideExample& Example : Examples) {
    const docstest::TCommandAnswer Answer = docstest::RunCurlCommand(Example.Command, Programs.GuideVariables());
    EXPECT_EQ(docstest::AnswerMismatch(Example.Expected, Answer.Status, Answer.Body), "")
        << "the command at line " << Example.Line << ":\n" << Example.Command;
  }
}

}  // namespace
