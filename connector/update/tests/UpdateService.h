#pragma once
// The maker's side of an update in tests: a key pair with sign-update, and a local update service
// that answers the package it holds (404 without one) and notes each request.

#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestSupport.h"

namespace rivonex::update {

// The maker's side: a key pair and sign-update.
struct TSigner {
  explicit TSigner(const std::filesystem::path& AFolder, const std::string& AName) : Key(AFolder / (AName + ".pem")) {
    testsupport::CommandOutput(std::string(SIGN_UPDATE_PATH) + " --new-key " + Key.string());
    PublicKey = testsupport::CommandOutput(std::string(SIGN_UPDATE_PATH) + " --public-key " + Key.string());
    while (!PublicKey.empty() && PublicKey.back() == '\n') PublicKey.pop_back();
  }
  // The signed archive of the given program files.
  std::string Archive(const std::filesystem::path& AFolder, const std::map<std::string, std::string>& AFiles) const {
    const std::filesystem::path Source = AFolder / "source";
    std::filesystem::create_directories(Source);
    std::string Command = std::string(SIGN_UPDATE_PATH) + " --key " + Key.string() + " --out " + (AFolder / "update.zip").string();
    for (const auto& [Name, Content] : AFiles) {
      std::ofstream(Source / Name, std::ios::binary) << Content;
      Command += " " + (Source / Name).string();
    }
    testsupport::CommandOutput(Command + " 2>&1");
    const std::string Bytes = testsupport::ReadFileText(AFolder / "update.zip");
    std::filesystem::remove_all(Source);
    return Bytes;
  }
  std::filesystem::path Key;
  std::string PublicKey;
};

// The update service: answers the package it holds (none: 404) and notes each request.
struct TUpdateService {
  TUpdateService() {
    Server.Get("/rivonex/download", [this](const httplib::Request& ARequest, httplib::Response& AResponse) {
      std::lock_guard Guard(Lock);
      Requests.push_back(ARequest);
      if (Package.empty()) {
        AResponse.status = 404;
        return;
      }
      AResponse.set_content(Package, "application/zip");
    });
    Server.set_keep_alive_max_count(1);  // each request on its own connection: stop() waits for none
    Port = Server.bind_to_any_port("127.0.0.1");
    Thread = std::thread([this] { Server.listen_after_bind(); });
    while (!Server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~TUpdateService() {
    Server.stop();
    Thread.join();
  }
  httplib::Server Server;
  int Port = 0;
  std::thread Thread;
  std::mutex Lock;
  std::string Package;
  std::vector<httplib::Request> Requests;
};

}  // namespace rivonex::update
