#pragma once
// A pseudo-terminal pair for tests: the far end (master) and the path of the port end.

#include <pty.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

class TPtyPair {
 public:
  TPtyPair() {
    char Name[256] = {};
    if (::openpty(&FMaster, &FSlave, Name, nullptr, nullptr) != 0)
      throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
    FPath = Name;
  }
  ~TPtyPair() {
    if (FMaster >= 0) ::close(FMaster);
    ::close(FSlave);
  }
  TPtyPair(const TPtyPair&) = delete;
  TPtyPair& operator=(const TPtyPair&) = delete;

  int Master() const { return FMaster; }
  // Hangs the port end up, as a removed device would.
  void CloseMaster() {
    ::close(FMaster);
    FMaster = -1;
  }
  const std::string& Path() const { return FPath; }

 private:
  int FMaster = -1;
  int FSlave = -1;  // held open so the master never sees a hang-up between openings
  std::string FPath;
};
