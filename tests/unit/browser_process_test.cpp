// The agent's side of the browser window program: the message format and its refusals, the
// socket channel (order, partial reads, large messages, a peer that goes or lies), the page's
// origin, and the host against a stand-in window program.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/BrowserChannel.h"
#include "platform/BrowserProcess.h"
#include "platform/PageOrigin.h"

namespace quorvel {
namespace {

bool RunUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
  const gint64 deadline = g_get_monotonic_time() + gint64{timeoutMs} * 1000;
  while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
  return done();
}

WindowMessage Sample() {
  WindowMessage message{
      WindowMessageType::External, 7, {"SearchCallback", std::string("a\0b", 3)}, {}};
  message.values = {ScriptValue::Of("x"),
                    ScriptValue::Of(2147483648.0),
                    ScriptValue::OfKind(ScriptValue::Kind::Null),
                    ScriptValue::Body(),
                    {ScriptValue::Kind::Boolean, 0, true, {}},
                    ScriptValue::Of(NAN)};
  return message;
}

TEST(WindowMessages, RoundTripKeepsEveryField) {
  const WindowMessage sent = Sample();
  const auto got = DecodeWindowMessage(EncodeWindowMessage(sent));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->type, sent.type);
  EXPECT_EQ(got->id, 7u);
  EXPECT_EQ(got->texts, sent.texts);
  ASSERT_EQ(got->values.size(), sent.values.size());
  for (std::size_t i = 0; i < sent.values.size(); ++i) {
    EXPECT_EQ(got->values[i].kind, sent.values[i].kind) << i;
    EXPECT_EQ(got->values[i].text, sent.values[i].text) << i;
    EXPECT_EQ(got->values[i].boolean, sent.values[i].boolean) << i;
  }
  EXPECT_EQ(got->values[1].number, 2147483648.0);
  EXPECT_TRUE(std::isnan(got->values[5].number));
}

TEST(WindowMessages, AnythingButOneWholeMessageIsRefused) {
  const std::string whole = EncodeWindowMessage(Sample());
  for (std::size_t size = 0; size < whole.size(); ++size) {
    EXPECT_FALSE(DecodeWindowMessage(whole.substr(0, size))) << "cut at " << size;
  }
  EXPECT_FALSE(DecodeWindowMessage(whole + "x"));
  const std::vector<std::string> hostile = {
      std::string("\0\0\0\0\0\0\0\0\0\0\0\0\0", 13),              // type 0
      std::string("\x7f\0\0\0\0\0\0\0\0\0\0\0\0", 13),            // unknown type
      std::string("\x07\0\0\0\0\xff\xff\xff\xff", 9),             // four billion texts
      std::string("\x07\0\0\0\0\x01\0\0\0\xff\xff\xff\x7f", 13),  // a 2 GB text
      std::string("\x07\0\0\0\0\0\0\0\0\x01\0\0\0\x09", 14),      // an unknown value kind
  };
  for (const auto& body : hostile) EXPECT_FALSE(DecodeWindowMessage(body));
}

struct ChannelPair {
  int fds[2] = {-1, -1};
  std::vector<WindowMessage> got;
  int closed = 0;
  std::unique_ptr<WindowChannel> a, b;

  ChannelPair() {
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    a = std::make_unique<WindowChannel>(fds[0], nullptr, nullptr);
  }
  // The receiving end on fds[1]; raw writes may go to fds[0] before a takes it over.
  void Receive() {
    b = std::make_unique<WindowChannel>(
        fds[1], [this](WindowMessage m) { got.push_back(std::move(m)); }, [this] { ++closed; });
  }
};

TEST(WindowChannelTest, DeliversManyAndLargeMessagesInOrder) {
  ChannelPair pair;
  pair.Receive();
  const std::string large(20u << 20, 'r');
  for (uint32_t i = 1; i <= 1000; ++i) {
    pair.a->Send(
        {WindowMessageType::Call, i, {"PopulateMyShowsTable", i == 500 ? large : "row"}, {}});
  }
  ASSERT_TRUE(RunUntil([&] { return pair.got.size() == 1000; }, 20000));
  for (uint32_t i = 0; i < 1000; ++i) EXPECT_EQ(pair.got[i].id, i + 1);
  EXPECT_EQ(pair.got[499].texts[1].size(), large.size());
  EXPECT_EQ(pair.closed, 0);
}

TEST(WindowChannelTest, AMessageArrivingByteByByteIsDeliveredOnceWhole) {
  ChannelPair pair;
  pair.a.reset();  // writes go to the raw descriptor
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair.fds), 0);
  pair.Receive();
  const std::string body = EncodeWindowMessage(Sample());
  std::string framed = {static_cast<char>(body.size()), 0, 0, 0};
  framed += body;
  for (char c : framed) {
    ASSERT_EQ(write(pair.fds[0], &c, 1), 1);
    RunUntil([] { return false; }, 2);
  }
  ASSERT_TRUE(RunUntil([&] { return pair.got.size() == 1; }));
  EXPECT_EQ(pair.got[0].texts, Sample().texts);
  close(pair.fds[0]);
  EXPECT_TRUE(RunUntil([&] { return pair.closed == 1; }));
}

TEST(WindowChannelTest, LiesAndEndsCloseTheChannelOnceAfterWhatCameBefore) {
  struct Case {
    const char* what;
    std::string tail;
  };
  const std::string body = EncodeWindowMessage(Sample());
  const std::string valid = std::string{static_cast<char>(body.size()), 0, 0, 0} + body;
  const std::vector<Case> cases = {
      {"the peer goes", ""},
      {"half a message, then the peer goes", valid.substr(0, valid.size() / 2)},
      {"a 4 GB message announced", "\xff\xff\xff\xff"},
      {"a body that does not decode, then the peer goes", std::string("\x03\0\0\0\x7f\x7f\x7f", 7)},
  };
  for (const auto& c : cases) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    std::vector<WindowMessage> got;
    int closed = 0;
    WindowChannel end(
        fds[1], [&](WindowMessage m) { got.push_back(std::move(m)); }, [&] { ++closed; });
    const std::string bytes = valid + c.tail;
    ASSERT_EQ(write(fds[0], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fds[0]);
    EXPECT_TRUE(RunUntil([&] { return closed > 0; })) << c.what;
    RunUntil([] { return false; }, 20);
    EXPECT_EQ(closed, 1) << c.what;
    EXPECT_EQ(got.size(), 1u) << c.what;
    EXPECT_FALSE(end.IsOpen()) << c.what;
  }
}

TEST(WindowChannelTest, AHandlerMayDestroyItsChannel) {
  ChannelPair pair;
  int seen = 0;
  pair.b = std::make_unique<WindowChannel>(
      pair.fds[1],
      [&](WindowMessage) {
        ++seen;
        pair.b.reset();
      },
      nullptr);
  for (int i = 0; i < 3; ++i) pair.a->Send({WindowMessageType::Escape, 0, {}, {}});
  EXPECT_TRUE(RunUntil([&] { return !pair.b; }));
  RunUntil([] { return false; }, 20);
  EXPECT_EQ(seen, 1);
}

TEST(PageOriginTest, OnlyThePagesOwnDocumentsBelongToIt) {
  struct Case {
    const char* page;
    const char* uri;
    bool belongs;
  };
  const std::vector<Case> cases = {
      {"http://127.0.0.1:8080/main.html?v=1", "http://127.0.0.1:8080/other.html", true},
      {"http://127.0.0.1:8080/main.html", "HTTP://127.0.0.1:8080/main.html#x", true},
      {"http://127.0.0.1:8080/main.html", "http://127.0.0.1:8081/main.html", false},
      {"http://127.0.0.1:8080/main.html", "https://127.0.0.1:8080/main.html", false},
      {"http://127.0.0.1:8080/main.html", "http://localhost:8080/main.html", false},
      {"http://127.0.0.1:8080/main.html", "http://127.0.0.1:8080@evil.example/", false},
      {"http://example.org/main.html", "http://example.org:80/x", true},
      {"http://[::1]:9/main.html", "http://[::1]:9/x", true},
      {"file:///usr/share/quorvel/page/main.html?v=1", "file:///usr/share/quorvel/page/a.html",
       true},
      {"file:///usr/share/quorvel/page/main.html", "file:///usr/share/quorvel/pages/main.html",
       false},
      {"file:///usr/share/quorvel/page/main.html", "file:///etc/passwd", false},
      {"file:///usr/share/quorvel/page/main.html",
       "file:///usr/share/quorvel/page/../../../../etc/passwd", false},
      {"file:///usr/share/quorvel/page/main.html", "file:///usr/share/quorvel/page/%2e%2e/%2e%2e/x",
       false},
      {"file:///usr/share/quorvel/page/main.html", "http://127.0.0.1/main.html", false},
      {"file:///usr/share/quorvel/page/main.html", "data:text/html,<p>x", false},
      {"file:///usr/share/quorvel/page/main.html", "about:blank", false},
  };
  for (const auto& c : cases) {
    const auto page = PageOriginOf(c.page);
    ASSERT_TRUE(page) << c.page;
    EXPECT_EQ(IsPageDocument(*page, c.uri), c.belongs) << c.page << " / " << c.uri;
  }
  EXPECT_EQ(PageOriginOf("http://127.0.0.1:8080/main.html")->origin, "http://127.0.0.1:8080");
  for (const char* address : {"", "main.html", "about:blank", "ftp://a/b", "http:///x"}) {
    EXPECT_FALSE(PageOriginOf(address)) << address;
  }
}

struct Events : BrowserEvents {
  std::vector<std::pair<std::string, std::vector<ScriptValue>>> calls;
  int escapes = 0;
  int closeRequests = 0;
  std::function<void()> onClose;
  void OnExternalCall(const std::string& name, const std::vector<ScriptValue>& args) override {
    calls.emplace_back(name, args);
  }
  void OnEscape() override { ++escapes; }
  void OnCloseRequest() override {
    ++closeRequests;
    if (onClose) onClose();
  }
  void OnNewWindowRequest(const std::string&) override {}
};

class BrowserProcessTest : public testing::Test {
 protected:
  std::unique_ptr<BrowserProcessHost> Start() {
    auto host = std::make_unique<BrowserProcessHost>(events, std::vector<std::string>{"OnClick"},
                                                     std::vector<std::string>{WINDOW_STANDIN});
    EXPECT_TRUE(host->Create());
    EXPECT_TRUE(RunUntil([&] { return host->HasDocument(); }));
    return host;
  }
  Events events;
};

TEST_F(BrowserProcessTest, CallsArriveInOrderAndErrorsReachTheirCall) {
  auto host = Start();
  std::vector<std::string> errors;
  for (int i = 0; i < 200; ++i) {
    host->Call(i == 100 ? "missing" : "PopulateMyShowsTable", {std::to_string(i), "x"},
               [&errors, i](const std::string& e) { errors.push_back(std::to_string(i) + e); });
  }
  ASSERT_TRUE(RunUntil([&] { return events.calls.size() == 200; }));
  for (int i = 0; i < 200; ++i) EXPECT_EQ(events.calls[i].second[1].text, std::to_string(i));
  EXPECT_TRUE(RunUntil([&] { return !errors.empty(); }));
  EXPECT_EQ(errors, std::vector<std::string>{"100ReferenceError: Can't find variable: missing"});
  host->Present();
  EXPECT_TRUE(RunUntil([&] { return events.escapes == 1; }));
}

TEST_F(BrowserProcessTest, AKilledProgramClosesTheWindowAndTheNextOneStartsAfresh) {
  auto host = Start();
  const int pid = host->ProcessId();
  ASSERT_GT(pid, 0);
  events.onClose = [&] { host->Destroy(); };
  kill(pid, SIGKILL);
  ASSERT_TRUE(RunUntil([&] { return events.closeRequests == 1; }));
  EXPECT_FALSE(host->HasDocument());
  host->Call("PopulateMyShowsTable", {"after"}, nullptr);  // goes nowhere, harmlessly
  events.onClose = nullptr;
  auto again = Start();
  EXPECT_NE(again->ProcessId(), pid);
}

TEST_F(BrowserProcessTest, AProgramThatLiesOrBreaksOffOnlyClosesTheWindow) {
  for (const char* how : {"truncated", "oversized"}) {
    events.closeRequests = 0;
    auto host = Start();
    events.onClose = [&] { host.reset(); };  // as the main window does: the host goes at once
    host->Navigate(how);
    EXPECT_TRUE(RunUntil([&] { return events.closeRequests == 1; })) << how;
    EXPECT_FALSE(host) << how;
    events.onClose = nullptr;
  }
}

TEST_F(BrowserProcessTest, DestroyEndsTheProgram) {
  auto host = Start();
  const int pid = host->ProcessId();
  host->Destroy();
  EXPECT_FALSE(host->HasDocument());
  // Reaped by GLib once it has ended: then the process id is free.
  EXPECT_TRUE(RunUntil([&] { return kill(pid, 0) != 0; }));
  EXPECT_EQ(events.closeRequests, 0);
}

}  // namespace
}  // namespace quorvel
