// What the connector's front does with requests a till should not send and with clients that hold
// connections open: every answer is a message JSON with the usual headers, and one misbehaving
// client never keeps the others waiting.
#include <gtest/gtest.h>

#include <future>
#include <memory>

#include "common/CloudAnswer.h"
#include "connector/app/tests/RivonexUnderTest.h"
#include "tests/support/RawConnection.h"
#include "tools/fiscal-sandbox/SandboxControl.h"

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// Unlike JSON writing, this only joins strings with no escaping. Callers must pass text that is
// already escaped, as the Unknown message does with \\\".
std::string Message(const std::string& AText, const std::string& AType) {
  return R"({"message":")" + AText + R"(","type":")" + AType + R"("})";
}

// The message answer of one raw request, checked for the usual headers.
std::string RawAnswer(int APort, const std::string& ARequest, int AExpectedStatus) {
  TRawConnection Connection(APort);
  Connection.Send(ARequest);
  const std::string Answer = Connection.ReadAnswer(20s);
  EXPECT_EQ(AnswerStatus(Answer), AExpectedStatus) << Answer;
  // Every answer, refusals included, must carry the rivonex-ver header and the JSON content type
  // with charset utf-8.
  EXPECT_NE(Answer.find("\r\nrivonex-ver: "), std::string::npos) << Answer;
  EXPECT_NE(Answer.find("\r\nContent-Type: application/json; charset=utf-8\r\n"), std::string::npos) << Answer;
  return AnswerBody(Answer);
}

}  // namespace

TEST(FrontLimits, RefusesMalformedAndOversizedRequestsWithMessages) {
  // MAX_BODY_MB=1 sets the body limit to 1048576 bytes.
  TRivonexUnderTest Rivonex("MAX_BODY_MB=1");
  struct TCase {
    const char* Name;
    std::string Request;
    int Status;
    std::string Body;
  };
  // Requests that pass every limit reach routing, where they get the unknown-method error.
  const std::string Unknown = Message("Відсутній метод \\\"nowhere\\\"", "ERROR");
  for (const TCase& C : {
           // A 70000-byte header gives 431, while 70000 bytes in the request line give 414. The
           // chunk size 0x100001 is 1048577, one byte over the limit.
           TCase{"CR in the path", "GET /now\rhere HTTP/1.1\r\nHost: x\r\n\r\n", 400,
                 Message("Некоректний HTTP-запит", "ERROR")},
           TCase{"head too large", "GET /nowhere HTTP/1.1\r\nHost: x\r\nX-Pad: " + std::string(70000, 'p') + "\r\n\r\n",
                 431, Message("Занадто великі заголовки запиту", "ERROR")},
           TCase{"request line too long", "GET /" + std::string(70000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", 414,
                 Message("Занадто довгий рядок запиту", "ERROR")},
           // Refused from the declared length alone: the body is never sent.
           TCase{"declared body over MAX_BODY_MB",
                 "POST /nowhere HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 1048577\r\n\r\n",
                 413, Message("Тіло запиту більше за 1 МБ", "ERROR")},
           TCase{"chunked body over MAX_BODY_MB",
                 "POST /nowhere HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n100001\r\n" + std::string(0x100001, ' ') +
                     "\r\n0\r\n\r\n",
                 413, Message("Тіло запиту більше за 1 МБ", "ERROR")},
           TCase{"POST without a length", "POST /nowhere HTTP/1.1\r\nHost: x\r\n\r\n", 400, Unknown},
           TCase{"body at the limit", "POST /nowhere HTTP/1.1\r\nHost: x\r\nContent-Length: 1048576\r\n\r\n" +
                                          std::string(1048576, ' '),
                 400, Unknown},
       }) {
    // The case name tags any failed comparison.
    EXPECT_EQ(RawAnswer(Rivonex.Port(), C.Request, C.Status), C.Body) << C.Name;
  }
}

// An empty cloud body and an HTML cloud body each become a 400 message. This holds whatever status
// the cloud sent, here 413 and 502.
TEST(FrontLimits, ACloudAnswerWithoutJsonBecomesAMessage) {
  TRivonexUnderTest Rivonex;
  const sandbox::TSandboxControl Control(Rivonex.Sandbox().BaseUrl());
  Control.AddFault(R"({"path":"checks/abc-123/json","status":413,"body":""})");
  Control.AddFault(R"({"path":"checks/abc-124/json","status":502,"body":"<html>Bad gateway</html>"})");
  EXPECT_EQ(RawAnswer(Rivonex.Port(), "GET /checks/abc-123/json HTTP/1.1\r\nHost: x\r\nAuthorization: tok\r\n\r\n", 400),
            Message("Сервер повернув порожню відповідь", "ERROR"));
  EXPECT_EQ(RawAnswer(Rivonex.Port(), "GET /checks/abc-124/json HTTP/1.1\r\nHost: x\r\nAuthorization: tok\r\n\r\n", 400),
            Message("Сервер повернув відповідь не у форматі JSON", "ERROR"));
}

// Of 600 connections, every sixth sends a head that never ends. The next one promises 1000 body
// bytes and sends only one, and the rest send nothing. A till's five requests with a 5 s timeout
// must all still be answered.
TEST(FrontLimits, IdleSlowAndOversizedClientsLeaveATillServed) {
  TRivonexUnderTest Rivonex;
  std::vector<std::unique_ptr<TRawConnection>> Hogs;
  for (int I = 0; I < 600; ++I) {
    Hogs.push_back(std::make_unique<TRawConnection>(Rivonex.Port()));
    if (I % 6 == 0) Hogs.back()->Send("GET /nowhere HTTP/1.1\r\nHost:");  // a head that never ends
    if (I % 6 == 1) Hogs.back()->Send("POST /nowhere HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n{");
  }
  for (int I = 0; I < 5; ++I) {
    auto Answer = Rivonex.Client(5).Get("/nowhere");
    ASSERT_TRUE(Answer) << "request " << I;
    // /nowhere is no known route, so the expected answer is a 400 ERROR message.
    EXPECT_EQ(Answer->status, 400);
    EXPECT_EQ(common::JsonField(Answer->body, "type"), "ERROR");
  }
}
