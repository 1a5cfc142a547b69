/*
 * Gives the offline-mode tests a register ready to work, a sale request and a readable list of
 * what reached the cloud. Registered builds the token, fiscal-number and developer parameters that
 * every request starts from. OpenOnline stores the token, fetches the reserved numbers and opens a
 * shift through TZelkor, so it must run before any sale. Sent and SentCount read the request log
 * kept by the world's Control, so a count taken before an action can be passed to Sent to list
 * only what the action sent.
 */
#pragma once
// Steps shared by the tests of the offline mode: a register ready to work, a sale, and what the
// cloud was sent.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connector/engine/ReservedNumbers.h"
#include "connector/engine/TZelkor.h"
#include "connector/engine/tests/EngineWorld.h"

namespace rivonex::engine {

inline TParamList Registered() { return {{"api_token", "tok"}, {"num_fiscal", kFP}, {"developer-id", "dev"}}; }

// A register with its stock of reserved numbers and a shift opened online.
inline void OpenOnline() {
  TDBConnect::AddUpdateToken("tok", kFP, std::nullopt, false);
  // Any status other than 200 stops the helper here, before the shift is opened.
  ASSERT_EQ(DoGetReservedChecks("tok", kFP), 200);
  TParamList Open = Registered();
  Open.Add("action_type", "OPEN_SHIFT");
  ASSERT_TRUE(TZelkor::Execute("shift", Open).Success);
}

inline TParamList Sale(const std::string& ALocal, const std::string& ASum) {
  TParamList Params = Registered();
  // Price, cost and every payment sum all equal ASum, so the sale balances with nothing left over.
  // For example, ASum "30.00" gives one product at 30.00 paid by a 30.00 card payment with 0.00
  // remaining.
  for (const auto& [Name, Value] :
       std::initializer_list<std::pair<const char*, std::string>>{{"action_type", "Z_SALE"},
                                                                  {"local_number", ALocal},
                                                                  {"total_sum", ASum},
                                                                  {"products[0][name]", "Хліб"},
                                                                  {"products[0][amount]", "1"},
                                                                  {"products[0][price]", ASum},
                                                                  {"products[0][cost]", ASum},
                                                                  {"payments[0][code]", "1"},
                                                                  {"payments[0][name]", "Картка"},
                                                                  {"payments[0][sum]", ASum},
                                                                  {"payments[0][sum_provided]", ASum},
                                                                  {"payments[0][sum_remains]", "0.00"}})
    Params.Add(Name, Value);
  return Params;
}

// What the cloud was sent from the index AFrom on, as "path action offline_id" lines.
inline std::vector<std::string> Sent(const TWorld& AWorld, size_t AFrom = 0) {
  const TJsonValue Requests = AWorld.Control.Requests();
  std::vector<std::string> Lines;
  for (size_t I = AFrom; I < Requests.Items().size(); ++I) {
    const TJsonValue& Request = Requests.Items()[I];
    std::string Action, OffId;
    // Each form field is a two-element array of name and value. A request without a form keeps
    // Action and OffId empty, which gives a line such as "check/sale  " with two trailing spaces.
    if (const TJsonValue* Form = Request.Find("form"))
      for (const TJsonValue& Field : Form->Items()) {
        if (Field.Items()[0].Text() == "action_type") Action = Field.Items()[1].Text();
        if (Field.Items()[0].Text() == "offline_id") OffId = Field.Items()[1].Text();
      }
    // Find("path") is dereferenced without a check, so every logged request must carry a path.
    Lines.push_back(Request.Find("path")->Text() + " " + Action + " " + OffId);
  }
  return Lines;
}

// Counts requests from the start of the log. Passing the result as AFrom to Sent lists only the
// requests made after it was taken.
inline size_t SentCount(const TWorld& AWorld) { return AWorld.Control.Requests().Items().size(); }

}  // namespace rivonex::engine
