/*
 * Checks rule parsing and the script's choice of reaction without any line or thread. It covers
 * the rule forms ParseRule accepts and the exact messages it refuses others with. It checks the
 * order in which one-shot and standing rules are consulted, and the text commands Apply takes from
 * the program's standard input.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tools/terminal-sim/SimScript.h"

namespace {

using namespace terminalsim;

// Method names match in any letter case and come back in their canonical spelling; "any" leaves
// the method empty. Text after the first colon is kept whole, later colons included. A bare
// decline or garbage gets a default text.
TEST(SimRules, NameAMethodAndAReaction) {
  struct TCase {
    const char* Rule;
    const char* Method;
    TReactionKind Kind;
    const char* Text;
  };
  for (const TCase& C : {
           TCase{"Purchase=approve", "Purchase", TReactionKind::rkApprove, ""},
           TCase{"refund=decline", "Refund", TReactionKind::rkDecline, "Відмова банку"},
           TCase{"PURCHASE=decline:Недостатньо коштів: ліміт", "Purchase", TReactionKind::rkDecline, "Недостатньо коштів: ліміт"},
           TCase{"pingdevice=cancel", "PingDevice", TReactionKind::rkCancel, ""},
           TCase{"ServiceMessage=busy", "ServiceMessage", TReactionKind::rkBusy, ""},
           TCase{"any=wrong-method", "", TReactionKind::rkWrongMethod, ""},
           TCase{R"(Purchase=raw:{"method":"Purchase"})", "Purchase", TReactionKind::rkRaw, R"({"method":"Purchase"})"},
           TCase{"Purchase=garbage", "Purchase", TReactionKind::rkGarbage, "garbage without end"},
           TCase{"Purchase=garbage:@@", "Purchase", TReactionKind::rkGarbage, "@@"},
           TCase{"Any=silence", "", TReactionKind::rkSilence, ""},
           TCase{"Refund=hangup", "Refund", TReactionKind::rkHangUp, ""},
       }) {
    const TRule Rule = ParseRule(C.Rule);
    EXPECT_EQ(Rule.FMethod, C.Method) << C.Rule;
    EXPECT_EQ(Rule.FReaction.FKind, C.Kind) << C.Rule;
    EXPECT_EQ(Rule.FReaction.FText, C.Text) << C.Rule;
  }
}

// The messages are compared exactly, so any change of wording in ParseRule must be made here too.
// A bare "decline" is accepted, but "decline:" with an empty text is refused.
TEST(SimRules, RefuseWhatTheyCannotMean) {
  for (const auto& [Rule, Reason] : {
           std::pair{"Purchase", "a rule is METHOD=REACTION, not \"Purchase\""},
           {"Sale=approve", "unknown method \"Sale\""},
           {"Purchase=accept", "unknown reaction \"accept\""},
           {"Purchase=approve:now", "reaction \"approve\" takes no text"},
           {"Purchase=raw", "reaction \"raw\" needs a text"},
           {"Purchase=decline:", "reaction \"decline\" needs a text"},
       }) {
    try {
      ParseRule(Rule);
      ADD_FAILURE() << Rule;
    } catch (const std::invalid_argument& E) {
      EXPECT_STREQ(E.what(), Reason);
    }
  }
}

TEST(SimScript, OneShotRulesComeFirstThenTheLatestStandingRule) {
  TSimScript Script;
  // An empty script approves everything.
  EXPECT_EQ(Script.ReactionTo("Purchase").FKind, TReactionKind::rkApprove);
  Script.Always(ParseRule("any=busy"));
  Script.Always(ParseRule("Purchase=decline:first"));
  Script.Once(ParseRule("Refund=silence"));
  Script.Once(ParseRule("any=cancel"));
  Script.Once(ParseRule("Purchase=hangup"));

  // The one-shot queue is [Refund=silence, any=cancel, Purchase=hangup]. The first Purchase skips
  // Refund=silence and uses up any=cancel, and the second uses Purchase=hangup. After that the
  // standing rule Purchase=decline:first applies, and Refund falls back to any=busy.
  EXPECT_EQ(Script.ReactionTo("Purchase").FKind, TReactionKind::rkCancel);   // the first one-shot rule that matches
  EXPECT_EQ(Script.ReactionTo("Purchase").FKind, TReactionKind::rkHangUp);
  EXPECT_EQ(Script.ReactionTo("Purchase").FText, "first");                   // one-shot rules used up
  EXPECT_EQ(Script.ReactionTo("Refund").FKind, TReactionKind::rkSilence);
  EXPECT_EQ(Script.ReactionTo("Refund").FKind, TReactionKind::rkBusy);
  // A standing rule added later for the same method wins over the earlier one.
  Script.Always(ParseRule("Purchase=decline:second"));
  EXPECT_EQ(Script.ReactionTo("Purchase").FText, "second");
}

// "reset" drops the standing rules and also any one-shot rule not yet used, such as Refund=cancel
// here.
TEST(SimScript, CommandsSetRulesOrStartAfresh) {
  TSimScript Script;
  Script.Apply("on Purchase=decline:no");
  Script.Apply("once Purchase=busy");
  EXPECT_EQ(Script.ReactionTo("Purchase").FKind, TReactionKind::rkBusy);
  EXPECT_EQ(Script.ReactionTo("Purchase").FKind, TReactionKind::rkDecline);
  Script.Apply("once Refund=cancel");
  Script.Apply("reset");
  EXPECT_EQ(Script.ReactionTo("Purchase").FKind, TReactionKind::rkApprove);
  EXPECT_EQ(Script.ReactionTo("Refund").FKind, TReactionKind::rkApprove);
  // Each of these is refused: an empty command, a verb without a rule, an unknown verb, reset with
  // an argument, and a rule lacking its reaction.
  for (const char* Command : {"", "on", "always Purchase=busy", "reset now", "once Purchase"})
    EXPECT_THROW(Script.Apply(Command), std::invalid_argument) << Command;
}

}  // namespace
