#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>

#include "common/Errors.h"
#include "common/service/HttpService.h"

using namespace common;

// A stop sent right after the start must never be lost, however early it comes.
TEST(HttpService, StopRightAfterStartNeverHangs) {
  for (int I = 0; I < 1000; ++I) {
    auto Server = std::make_unique<httplib::Server>();
    Server->Get("/", [](const httplib::Request&, httplib::Response& AResponse) { AResponse.set_content("ok", "text/plain"); });
    THttpService Service(std::move(Server), "127.0.0.1", 0);
    ASSERT_GT(Service.Port(), 0);
    Service.Stop();
  }
}

TEST(HttpService, ServesUntilStopped) {
  auto Server = std::make_unique<httplib::Server>();
  Server->Get("/", [](const httplib::Request&, httplib::Response& AResponse) { AResponse.set_content("ok", "text/plain"); });
  THttpService Service(std::move(Server), "127.0.0.1", 0);
  httplib::Client Client("127.0.0.1", Service.Port());
  auto Answer = Client.Get("/");
  ASSERT_TRUE(Answer);
  EXPECT_EQ(Answer->body, "ok");
  EXPECT_FALSE(IsPortFree(Service.Port()));
  Service.Stop();
  EXPECT_FALSE(Client.Get("/"));
}
