// The sandbox as a program: what scripts and the demo rely on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/Errors.h"
#include "common/HttpClient.h"
#include "tests/support/TestCertificate.h"
#include "tests/support/TestSupport.h"

using namespace common;

namespace {

// A child process with its standard output on a pipe.
class TChild {
public:
  explicit TChild(std::vector<std::string> AArguments) {
    int Pipe[2];
    if (pipe(Pipe) != 0) throw std::runtime_error("pipe failed");
    FPid = fork();
    if (FPid == 0) {
      dup2(Pipe[1], STDOUT_FILENO);
      close(Pipe[0]);
      close(Pipe[1]);
      std::vector<char*> Argv;
      for (std::string& Argument : AArguments) Argv.push_back(Argument.data());
      Argv.push_back(nullptr);
      execv(Argv[0], Argv.data());
      // If exec fails, the child exits with status 127, which Wait then reports.
      _exit(127);
    }
    // The parent closes its copy of the write end so ReadLine sees end of file once the child
    // closes its standard output; the child has already redirected its standard output to that
    // write end and closed both pipe ends.
    close(Pipe[1]);
    FOutput = fdopen(Pipe[0], "r");
  }
  // A child never waited for is killed with SIGKILL and reaped, so a failed assertion leaves no
  // running server behind.
  ~TChild() {
    if (FPid > 0 && !FWaited) {
      kill(FPid, SIGKILL);
      Wait();
    }
    fclose(FOutput);
  }
  TChild(const TChild&) = delete;
  TChild& operator=(const TChild&) = delete;

  // Returns one line with its newline, at most 255 bytes, or an empty string at end of file, as
  // when the program exits without printing anything.
  std::string ReadLine() {
    char Line[256] = "";
    if (!fgets(Line, sizeof Line, FOutput)) return {};
    return Line;
  }
  void Signal(int ASignal) const { kill(FPid, ASignal); }
  // The exit status, or -1 when it did not exit normally.
  int Wait() {
    int Status = 0;
    waitpid(FPid, &Status, 0);
    FWaited = true;
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  }

private:
  pid_t FPid = -1;
  FILE* FOutput = nullptr;
  bool FWaited = false;
};

}  // namespace

TEST(TSandboxProgramTest, PrintsItsPortServesAndStopsOnSigterm) {
  // The test takes the port number from the first line the program prints.
  TChild Child({SANDBOX_EXE, "--port", "0"});
  const std::string Line = Child.ReadLine();
  ASSERT_THAT(Line, ::testing::MatchesRegex("listening on [0-9]+\n"));
  THttpRequest Request;
  // "listening on " has 13 characters, so substr(13, size - 14) drops it and the newline:
  // "listening on 40123\n" has 19 characters and yields the 5 characters "40123".
  Request.Url = "http://127.0.0.1:" + Line.substr(13, Line.size() - 14) + "/api/v2/tax_objects/1?api_token=t";
  Request.TimeoutMs = 10000;
  EXPECT_EQ(HttpPerform(Request).Status, 200);
  Child.Signal(SIGTERM);
  // SIGTERM must end the program with exit status 0, not through the signal, which Wait would
  // report as -1.
  EXPECT_EQ(Child.Wait(), 0);
}

TEST(TSandboxProgramTest, AnswersHelpAndVersionAndRefusesUnknownArguments) {
  struct TCase {
    std::vector<std::string> Arguments;
    std::string FirstLine;
    int Status;
  };
  // Each case runs the program once; usage errors print nothing to standard output and exit with
  // 2, a lone --tls-cert or --tls-key counts as one, and a complete pair of missing files exits
  // with 1.
  for (const TCase& Case :
       {TCase{{"--version"}, "fiscal-sandbox " SANDBOX_VERSION "\n", 0},
        TCase{{"--help"}, "Usage: fiscal-sandbox [--port N] [--state FILE] [--tls-cert FILE --tls-key FILE] [--latency-ms N]\n", 0},
        TCase{{"--port", "x"}, "", 2}, TCase{{"--port"}, "", 2}, TCase{{"--bogus"}, "", 2},
        TCase{{"--latency-ms", "soon"}, "", 2}, TCase{{"--latency-ms", "-1"}, "", 2},
        TCase{{"--tls-cert", "server.crt"}, "", 2}, TCase{{"--tls-key", "server.key"}, "", 2},
        TCase{{"--tls-cert", "/nonexistent.crt", "--tls-key", "/nonexistent.key"}, "", 1}}) {
    std::vector<std::string> Arguments{SANDBOX_EXE};
    Arguments.insert(Arguments.end(), Case.Arguments.begin(), Case.Arguments.end());
    TChild Child(Arguments);
    EXPECT_EQ(Child.ReadLine(), Case.FirstLine);
    EXPECT_EQ(Child.Wait(), Case.Status);
  }
}

TEST(TSandboxProgramTest, ServesHttpsWithTheCertificateItIsGiven) {
  testsupport::TTempDir Dir;
  const testsupport::TTestCertificate Certificate = testsupport::MakeSelfSignedCertificate(Dir.Path(), "sandbox");
  // The latency option is given along with TLS so both are parsed together.
  TChild Child({SANDBOX_EXE, "--tls-cert", Certificate.CertificateFile.string(), "--tls-key", Certificate.KeyFile.string(),
                "--latency-ms", "1"});
  const std::string Line = Child.ReadLine();
  ASSERT_THAT(Line, ::testing::MatchesRegex("listening on [0-9]+\n"));
  THttpRequest Request;
  Request.Url = "https://127.0.0.1:" + Line.substr(13, Line.size() - 14) + "/api/v2/tax_objects/1?api_token=t";
  Request.TimeoutMs = 10000;
  EXPECT_THROW(HttpPerform(Request), EHttpTransportError);  // not trusted without its certificate
  // Naming the self-signed certificate as the CA file makes the same request succeed.
  Request.CaFile = Certificate.CertificateFile.string();
  EXPECT_EQ(HttpPerform(Request).Status, 200);
  Child.Signal(SIGTERM);
  EXPECT_EQ(Child.Wait(), 0);
}
