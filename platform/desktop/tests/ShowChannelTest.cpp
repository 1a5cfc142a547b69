/*
 * Tests the show channel: a named shared-memory page holding a zero-terminated, little-endian
 * UTF-16 text, through which one process asks a listening copy to show itself. ShowRequest writes
 * the request and waits for the listener's answer. The listener runs in a separate peer process
 * that prints "listening" once it is ready and "shown" once it has answered. TRawPage maps the
 * same object directly, so the byte layout and the bounds can be checked from outside the channel
 * class. The object lives while any holder keeps it open; the last holder to go removes it, and a
 * failing sender also removes a channel that a killed listener left behind.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/DesktopNames.h"
#include "platform/ShowChannel.h"
#include "platform/desktop/tests/DesktopTestEnvironment.h"

namespace {

using namespace std::chrono_literals;
using desktoptest::ChannelObjectExists;
using desktoptest::kPeer;
using platform::ShowChannelName;
using platform::TShowChannel;
using testsupport::TChildProcess;

// The object's page as another program sees it, mapped apart from any channel object.
class TRawPage {
 public:
  // The size comes from sysconf, so it is the system page size. The object is opened without
  // O_CREAT, so it must already exist. The handle can be closed once mapped, because the mapping
  // keeps the object reachable.
  explicit TRawPage(const std::string& AChannelName) : FSize(static_cast<std::size_t>(::sysconf(_SC_PAGESIZE))) {
    const int Handle = ::shm_open(("/" + AChannelName).c_str(), O_RDWR, 0);
    if (Handle < 0) throw std::runtime_error("no object " + AChannelName);
    void* View = ::mmap(nullptr, FSize, PROT_READ | PROT_WRITE, MAP_SHARED, Handle, 0);
    ::close(Handle);
    if (View == MAP_FAILED) throw std::runtime_error("cannot map " + AChannelName);
    FBytes = static_cast<unsigned char*>(View);
  }
  // Copies are deleted so that two objects can never unmap the same view.
  ~TRawPage() { ::munmap(FBytes, FSize); }
  TRawPage(const TRawPage&) = delete;
  TRawPage& operator=(const TRawPage&) = delete;

  std::size_t Size() const { return FSize; }
  // Bytes copies the first ACount bytes, and Put overwrites the start of the page, which is where
  // the channel keeps its text.
  std::vector<unsigned char> Bytes(std::size_t ACount) const { return {FBytes, FBytes + ACount}; }
  void Put(const std::vector<unsigned char>& ABytes) const { std::copy(ABytes.begin(), ABytes.end(), FBytes); }
  void Fill(unsigned char AByte) const { std::fill(FBytes, FBytes + FSize, AByte); }

 private:
  std::size_t FSize;
  unsigned char* FBytes;
};

class ShowChannelTest : public desktoptest::TDesktopTest {};

// Waiting for "listening" first means the request cannot arrive before the listener has opened the
// channel.
TEST_F(ShowChannelTest, AListeningProgramAnswersAndIsToldToShow) {
  const std::string Word = UniqueWord("Listening");
  TChildProcess Listener(kPeer, {"listen", Word});
  ASSERT_EQ(Listener.ReadLine(), "listening");

  EXPECT_TRUE(platform::ShowRequest(Word));
  EXPECT_EQ(Listener.ReadLine(), "shown");
  // The sender was not the last holder: the channel stays for the next request.
  EXPECT_TRUE(ChannelObjectExists(ShowChannelName(Word)));
}

// With no listener, the request gives up after 20ms, and because the sender was the only holder,
// the object goes with it.
TEST_F(ShowChannelTest, WithoutAListenerTheRequestFailsAndLeavesNothing) {
  const std::string Word = UniqueWord("Nobody");
  EXPECT_FALSE(platform::ShowRequest(Word, 20ms));
  EXPECT_FALSE(ChannelObjectExists(ShowChannelName(Word)));
}

// Creator writes and then leaves while Second still holds the object; Third opens the existing
// object and must see the text. Once the block ends, no holder is left and the object must be
// gone.
TEST_F(ShowChannelTest, TheObjectLivesWhileAnyHolderHasItOpen) {
  const std::string Name = ShowChannelName(UniqueWord("Holders"));
  std::optional<TShowChannel> Creator(std::in_place, Name);
  {
    TShowChannel Second(Name);
    Creator->Write(u"show");
    Creator.reset();
    ASSERT_TRUE(ChannelObjectExists(Name)) << "removed while another holder has it open";
    const TShowChannel Third(Name);
    EXPECT_EQ(Third.Read(), u"show");
  }
  EXPECT_FALSE(ChannelObjectExists(Name));
}

// The sender creates the object before the listener exists; the listener must not discard the
// channel when it joins, and must keep it after the sender leaves.
TEST_F(ShowChannelTest, AListenerKeepsAChannelThatASenderCreated) {
  const std::string Word = UniqueWord("LateListener");
  std::optional<TShowChannel> Sender(std::in_place, ShowChannelName(Word));
  TChildProcess Listener(kPeer, {"listen", Word});
  ASSERT_EQ(Listener.ReadLine(), "listening");
  Sender.reset();

  EXPECT_TRUE(platform::ShowRequest(Word));
  EXPECT_EQ(Listener.ReadLine(), "shown");
}

// SIGTERM lets the listener end normally (exit status 0), and its cleanup removes the object.
TEST_F(ShowChannelTest, AListenerThatEndsRemovesTheChannel) {
  const std::string Word = UniqueWord("Ending");
  TChildProcess Listener(kPeer, {"listen", Word});
  ASSERT_EQ(Listener.ReadLine(), "listening");
  ASSERT_TRUE(ChannelObjectExists(ShowChannelName(Word)));
  Listener.Signal(SIGTERM);
  ASSERT_EQ(Listener.Wait(), 0);
  EXPECT_FALSE(ChannelObjectExists(ShowChannelName(Word)));
}

// SIGKILL skips all cleanup, so the object survives the listener; 128 + SIGKILL is the status the
// test expects for a killed peer. The next sender finds no answer within 20ms and removes the
// leftover object.
TEST_F(ShowChannelTest, AKilledListenersChannelGoesWithTheNextSender) {
  const std::string Word = UniqueWord("Killed");
  TChildProcess Listener(kPeer, {"listen", Word});
  ASSERT_EQ(Listener.ReadLine(), "listening");
  Listener.Signal(SIGKILL);
  ASSERT_EQ(Listener.Wait(), 128 + SIGKILL);
  ASSERT_TRUE(ChannelObjectExists(ShowChannelName(Word)));

  EXPECT_FALSE(platform::ShowRequest(Word, 20ms));
  EXPECT_FALSE(ChannelObjectExists(ShowChannelName(Word)));
}

TEST_F(ShowChannelTest, TextsAreZeroTerminatedLittleEndianUtf16) {
  const std::string Name = ShowChannelName(UniqueWord("Bytes"));
  TShowChannel Channel(Name);
  const TRawPage Page(Name);

  Channel.Write(u"show_ok");
  // Seven characters take two bytes each, low byte first, and then two zero bytes end the text: 16
  // bytes in all.
  EXPECT_EQ(Page.Bytes(16), (std::vector<unsigned char>{'s', 0, 'h', 0, 'o', 0, 'w', 0, '_', 0, 'o', 0, 'k', 0, 0, 0}));
  Channel.Write(u"ї");  // U+0457
  EXPECT_EQ(Page.Bytes(4), (std::vector<unsigned char>{0x57, 0x04, 0, 0}));

  // Read stops at the first zero unit, so the 'x' written after it is never returned.
  Page.Put({'s', 0, 'h', 0, 'o', 0, 'w', 0, 0, 0, 'x', 0});
  EXPECT_EQ(Channel.Read(), u"show");
  // The two bytes are read low byte first, as the earlier write showed, giving one UTF-16 unit
  // followed by the terminator.
  Page.Put({0x3F, 0x04, 0, 0});
  EXPECT_EQ(Channel.Read(), u"п");
}

// With a 4096-byte page, Units is 2048. A page with no zero unit reads back as all 2048 units,
// each made from the bytes 'a','a'. A text of 2047 units still leaves room for the terminator,
// while a text of 2048 units throws length_error and leaves the stored text unchanged.
TEST_F(ShowChannelTest, ReadsAndWritesStayWithinThePage) {
  const std::string Name = ShowChannelName(UniqueWord("Bounds"));
  TShowChannel Channel(Name);
  const TRawPage Page(Name);
  const std::size_t Units = Page.Size() / 2;

  Page.Fill('a');  // no terminator anywhere
  EXPECT_EQ(Channel.Read(), std::u16string(Units, u'\u6161'));

  const std::u16string Fitting(Units - 1, u'z');
  Channel.Write(Fitting);
  EXPECT_EQ(Channel.Read(), Fitting);
  EXPECT_THROW(Channel.Write(std::u16string(Units, u'z')), std::length_error);
  EXPECT_EQ(Channel.Read(), Fitting);
}

// A 300-character name cannot be opened, and the test expects every operation on it to do nothing
// rather than throw: no write, no text read, no request taken, and no request sent.
TEST_F(ShowChannelTest, AChannelThatCannotBeOpenedDoesNothing) {
  const std::string Impossible(300, 'x');  // longer than any name the system takes
  TShowChannel Channel(Impossible);
  EXPECT_FALSE(Channel.IsOpen());
  EXPECT_NO_THROW(Channel.Write(u"show"));
  EXPECT_EQ(Channel.Read(), std::nullopt);
  platform::TShowChannelListener Listener(Impossible);
  EXPECT_FALSE(Listener.TakeShowRequest());
  EXPECT_FALSE(platform::ShowRequest(Impossible, 1ms));
}

// The listener takes only the exact kShowRequest text and replaces it with kShowAnswer; any other
// text stays in place, and an answered request is not taken again.
TEST_F(ShowChannelTest, AListenerAnswersOnlyARequestAndOnlyOnce) {
  const std::string Name = ShowChannelName(UniqueWord("Answers"));
  platform::TShowChannelListener Listener(Name);
  TShowChannel Sender(Name);
  EXPECT_FALSE(Listener.TakeShowRequest()) << "an empty channel";

  Sender.Write(u"hide");
  EXPECT_FALSE(Listener.TakeShowRequest());
  EXPECT_EQ(Sender.Read(), u"hide");

  Sender.Write(platform::kShowRequest);
  EXPECT_TRUE(Listener.TakeShowRequest());
  EXPECT_EQ(Sender.Read(), platform::kShowAnswer);
  EXPECT_FALSE(Listener.TakeShowRequest()) << "an answered request";
}

}  // namespace
