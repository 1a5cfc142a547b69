#pragma once
// The payment API: till software asks for card payments over local HTTP. Each request is checked
// for the installation's authorisation value (AUTH) and identifier (APP_ID); one request per
// identifier is admitted at a time (for 90 seconds at most), so at most one payment, repeat of
// the last result or connection test reaches the terminal at once. Every answer is JSON in UTF-8
// with open CORS headers.
//
// Routes (the prefix "api/v1/" is optional, a trailing "/" is ignored):
//   POST pay            guid, sum, action_type (PAY or RETURN), rrn -> the operation's result
//   POST lastpay        guid                                        -> the last successful result
//   GET  pay/<guid>                                                 -> "TEST OK (<terminal>)"
//   OPTIONS any                                                      -> 200, empty
// Parameters come from the query, a form body or a JSON body.
#include <memory>
#include <span>
#include <string_view>

#include "common/BusyTable.h"
#include "common/service/HttpService.h"

namespace payment {

class TTerminalController;

namespace api {

class TApiService {
public:
  // Listens on every local IPv4 address at APort (any free port for 0) and serves until
  // destroyed. AController must outlive the service. Raises common::EFatalStartup when the port
  // cannot be opened.
  TApiService(int APort, TTerminalController& AController);
  // Stops listening and waits for requests being handled.
  ~TApiService();
  TApiService(const TApiService&) = delete;
  TApiService& operator=(const TApiService&) = delete;

  int Port() const { return FServer->Port(); }

  // The largest request body taken.
  static constexpr std::uint64_t kMaxBodyBytes = 64 * 1024;
  // A request that has been in progress this long no longer blocks the next one.
  static constexpr std::chrono::seconds kBusyWindow{90};

  struct TAnswer;
  class TRequestScope;

  // A row of the route table: the first row whose method (empty: any) and route (empty: any,
  // matched without regard to case) fit the request answers it.
  struct TRoute {
    std::string_view Method;
    std::string_view Route;
    TAnswer (*Handler)(TRequestScope&);
  };
  // Every row, in matching order; the last one takes any request.
  static std::span<const TRoute> Routes();
  // The row that answers AMethod on ARoute (the route as ApiRoute gives it).
  static const TRoute& FindRoute(std::string_view AMethod, std::string_view ARoute);

private:
  common::TServiceAnswer Handle(common::TServiceRequest& ARequest);

  TTerminalController& FController;
  common::TBusyTable FBusy{kBusyWindow};
  std::unique_ptr<common::THttpService> FServer;
};

}  // namespace api
}  // namespace payment
