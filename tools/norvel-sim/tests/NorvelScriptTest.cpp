/*
 * Checks ParseExchange and TNorvelScript without any line: how items map to the exchange and its
 * steps, which texts are refused, and that once exchanges come out in order before the default
 * exchange.
 */
#include <gtest/gtest.h>

#include "tools/norvel-sim/NorvelScript.h"

using namespace norvelsim;

TEST(NorvelScript, ExchangesFromText) {
  // The status item closes the first step. Every fault after it, and the decline, fall to the
  // final step, giving 2 steps.
  const TExchange Faulty = ParseExchange("nak=2,status=7:Insert card,delay=20,bad-check=1,pause=5:30,length=9,decline=5:Refused");
  EXPECT_EQ(Faulty.FNaks, 2);
  EXPECT_EQ(Faulty.FAnswer, TFrameAnswer::faAck);
  ASSERT_EQ(Faulty.FSteps.size(), 2u);
  // Tag 1 carries the message type, 13 for a status message.
  EXPECT_EQ(Faulty.FSteps[0].FMessage->Integer(1), 13u);
  EXPECT_EQ(Faulty.FSteps[0].FMessage->Value(31), "Insert card");
  const TAnswerStep& Final = Faulty.FSteps[1];
  EXPECT_FALSE(Final.FMessage);
  EXPECT_EQ(Final.FDelay.count(), 20);
  EXPECT_EQ(Final.FBadChecks, 1);
  EXPECT_EQ(Final.FPauseAt, 5u);
  EXPECT_EQ(Final.FPause.count(), 30);
  EXPECT_EQ(Final.FAnnouncedLength, 9);
  EXPECT_EQ(Final.FDecline->FCode, 5u);
  EXPECT_EQ(Final.FDecline->FText, "Refused");
  EXPECT_EQ(ParseExchange("eot").FAnswer, TFrameAnswer::faEot);
  EXPECT_EQ(ParseExchange("no-ack").FAnswer, TFrameAnswer::faNone);
  EXPECT_EQ(ParseExchange("garbage=41ff").FSteps.back().FGarbage, "A\xff");
  EXPECT_EQ(ParseExchange("hangup").FSteps.back().FKind, TStepKind::skHangUp);
  // Empty text still gives one default step, because ParseExchange clears the default step and
  // appends a fresh one.
  EXPECT_EQ(ParseExchange("").FSteps.size(), 1u);
}

TEST(NorvelScript, BadExchangesAreRefused) {
  // Each text breaks one rule: a missing value, a non-number, a negative number, a missing colon
  // (twice), odd hex, non-hex, an unknown name, an item after silence, a length over 0xFFFF.
  for (const char* Text : {"nak", "nak=x", "nak=-1", "status=7", "pause=5", "garbage=4", "garbage=zz", "frobnicate",
                           "silence,status=1:x", "length=70000"})
    EXPECT_THROW(ParseExchange(Text), std::invalid_argument) << Text;
}

TEST(NorvelScript, OnceExchangesAreUsedUpInOrder) {
  TNorvelScript Script;
  Script.Once(ParseExchange("nak=1"));
  Script.Once(ParseExchange("eot"));
  EXPECT_EQ(Script.Next().FNaks, 1);
  EXPECT_EQ(Script.Next().FAnswer, TFrameAnswer::faEot);
  // Once the queue is used up, Next gives the default exchange.
  const TExchange Default = Script.Next();
  EXPECT_EQ(Default.FAnswer, TFrameAnswer::faAck);
  EXPECT_EQ(Default.FSteps.size(), 1u);
}
