/*
 * Tests CPortMonitor, which polls a port and calls the given callback when its device disappears.
 * One case names COM3 with SERIAL_PORT_DIR pointing at a temporary directory that holds a COM3
 * symlink to a pseudo-terminal. Removing and recreating the link produces removals and
 * reconnection. Other cases treat a hung-up pseudo-terminal as a removal and check Stop and
 * destruction in every state.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "termbridge/link/PortMonitor.h"
#include "termbridge/link/tests/LinkPeer.h"
#include "tests/support/TestSupport.h"

using namespace termbridge;
using namespace std::chrono_literals;

namespace {

// A 10 ms poll keeps the waits for a removal short.
constexpr auto kPoll = 10ms;

// Waits (real time, at most 5 s) until ACondition holds.
bool Eventually(const std::function<bool()>& ACondition) {
  // 500 rounds of 10 ms give about 5 s, followed by one last check.
  for (int Round = 0; Round < 500; ++Round) {
    if (ACondition()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return ACondition();
}

}  // namespace

TEST(PortMonitor, RemovalOfTheLinkedDeviceAndItsReturn) {
  TLinkPeer Peer;
  testsupport::TTempDir Dir;
  const std::filesystem::path Link = Dir.Path() / "COM3";
  std::filesystem::create_symlink(Peer.Path(), Link);
  // The monitor is given the bare name COM3 with SERIAL_PORT_DIR set to the directory holding the
  // link.
  const testsupport::TScopedVariable PortDir("SERIAL_PORT_DIR", Dir.Path().string());
  std::atomic<int> Removals = 0;
  CPortMonitor Monitor([&] { ++Removals; }, kPoll);
  Monitor.Start("COM3");
  EXPECT_TRUE(Monitor.Connected());
  std::filesystem::remove(Link);
  // Removing the link must produce exactly one callback.
  EXPECT_TRUE(Eventually([&] { return Removals == 1; }));
  EXPECT_FALSE(Monitor.Connected());
  std::filesystem::create_symlink(Peer.Path(), Link);
  // Recreating the link restores Connected without a new Start.
  EXPECT_TRUE(Eventually([&] { return Monitor.Connected(); }));
  std::filesystem::remove(Link);
  EXPECT_TRUE(Eventually([&] { return Removals == 2; }));
  Monitor.Stop();
  // Stop must not add a callback of its own, so the count stays at 2.
  EXPECT_EQ(Removals, 2);
}

TEST(PortMonitor, AClosedPseudoTerminalIsARemovedDevice) {
  TLinkPeer Peer;
  std::atomic<int> Removals = 0;
  CPortMonitor Monitor([&] { ++Removals; }, kPoll);
  Monitor.Start(Peer.Path());
  EXPECT_TRUE(Monitor.Connected());
  Peer.HangUp();
  EXPECT_TRUE(Eventually([&] { return Removals == 1; }));
  EXPECT_FALSE(Monitor.Connected());
}

TEST(PortMonitor, StopAndDestructionAtAnyTime) {
  TLinkPeer Peer;
  std::atomic<int> Removals = 0;
  {
    // This monitor uses the constructor's default poll interval.
    CPortMonitor Idle([&] { ++Removals; });
    Idle.Stop();  // not running: ignored
    EXPECT_FALSE(Idle.Connected());
  }
  {
    CPortMonitor Running([&] { ++Removals; });  // destroyed while its thread polls
    Running.Start(Peer.Path());
    Running.Start(Peer.Path());  // a second start replaces the first watch
    EXPECT_TRUE(Running.Connected());
  }
  CPortMonitor Stopped([&] { ++Removals; }, kPoll);
  Stopped.Start(Peer.Path());
  Stopped.Stop();
  Stopped.Stop();
  // The hang-up comes after Stop, and five poll periods pass with no callback.
  Peer.HangUp();
  std::this_thread::sleep_for(5 * kPoll);
  EXPECT_EQ(Removals, 0);
}
