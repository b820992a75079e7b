// The connector against portals that answer well, badly or not at all: only
// an answer that names an acknowledgement counts, everything else keeps the
// invoices and ends with status 75 (kept for the next run); the log stays one line per message and
// free of credentials.
#include <gtest/gtest.h>
#include <httplib.h>
#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <thread>

#include "core/files.hpp"
#include "core/process.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/sandbox.hpp"
#include "tools/common/switches.hpp"

namespace wfdesk {
namespace {

using testing::ProgramOutput;
using testing::Sandbox;

#ifdef _WIN32
// Windows file names hold no control characters.
const char* const kForgedName = "INV_1 forged line.xml";
const char* const kForgedLogged = "INV_1 forged line.xml";
// How WinHTTP's failures to connect and to get an answer in time are told.
const char* const kRefused = "failed (WinHTTP: (12029)";
const char* const kSilent = "failed (WinHTTP: (12002)";
#else
const char* const kForgedName = "INV_1\nforged line.xml";
const char* const kForgedLogged = "INV_1\\nforged line.xml";
const char* const kRefused = "failed (curl: (7)";
const char* const kSilent = "failed (curl: (28)";
#endif

std::string Envelope(const std::string& body) {
  return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "xmlns:ws=\"urn:wfdesk:portal:ws:1\"><s:Body>" +
         body + "</s:Body></s:Envelope>";
}

std::string Acknowledged(const std::string& ack) {
  return "<ws:InvoiceNumber>1</ws:InvoiceNumber><ws:AcknowledgementId>" + ack +
         "</ws:AcknowledgementId>";
}

std::string Fault(const std::string& text, const std::string& detail = "") {
  return Envelope("<s:Fault><faultcode>s:Client</faultcode><faultstring>" + text +
                  "</faultstring>" + detail + "</s:Fault>");
}

// A portal on 127.0.0.1 that gives every upload the same answer.
class FakePortal {
 public:
  FakePortal(int status, std::string body) {
    server_.Post(".*", [status, body](const httplib::Request&, httplib::Response& response) {
      response.status = status;
      response.set_content(body, "text/xml");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~FakePortal() {
    server_.stop();
    thread_.join();
  }
  int port() const { return port_; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// A port that takes connections into its queue and never answers them.
// (On Windows, httplib's header starts the sockets library.)
class SilentPort {
 public:
  SilentPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size);
    ::listen(fd_, 8);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
  }
#ifdef _WIN32
  ~SilentPort() {
    ::closesocket(fd_);
  }
#else
  ~SilentPort() {
    ::close(fd_);
  }
#endif
  int port() const {
    return port_;
  }

 private:
#ifdef _WIN32
  SOCKET fd_;
#else
  int fd_;
#endif
  int port_ = 0;
};

enum class Portal { kAnswers, kRefusesConnections, kNeverAnswers };

struct Case {
  const char* name;
  Portal portal;
  int status;
  std::string body;
  bool accepted;
  std::string logged;  // in the log, or in the acknowledgement record when accepted
};

ProgramOutput RunConnector(const Sandbox& box, int port) {
  const std::string url = "http://portal-user:url-secret@127.0.0.1:" + std::to_string(port) + "/ws";
  std::vector<std::string> argv = {
      WFDESK_CONNECTOR, "-cp", url,   "-cun", "demo", "-cpw", "cpw-secret", "-m",
      "UploadInvoice",  "-fe", "xml", "-kx",  "ACK_", "-tto", "1"};
  const std::string folders[] = {"-f",       "outbox", "-coa",      "template.xml", "-fp",
                                 "requests", "-lp",    "responses", "-kp",          "acks",
                                 "-ap",      "sent",   "-lf",       "connector.log"};
  for (std::size_t i = 0; i < std::size(folders); i += 2) {
    argv.insert(argv.end(), {folders[i], box.Path(folders[i + 1])});
  }
  return testing::RunProgram(argv);
}

TEST(Connector, CountsOnlyAnAcknowledgedUploadAsAcceptedAndKeepsEveryOtherInvoice) {
  const std::vector<Case> cases = {
      {"accepted", Portal::kAnswers, 200, Envelope(Acknowledged("ACK-9")), true,
       "acknowledgement=ACK-9\r\n"},
      {"uploaded before", Portal::kAnswers, 409,
       Fault("uploaded before", "<detail>" + Acknowledged("ACK-OLD") + "</detail>"), true,
       "acknowledgement=ACK-OLD\r\nstate=accepted\r\nuploaded_before=yes\r\n"},
      {"409 without an id", Portal::kAnswers, 409, Fault("uploaded before"), false,
       "HTTP 409, uploaded before (no earlier acknowledgement id)"},
      {"server error", Portal::kAnswers, 500, Fault("disk full"), false, "HTTP 500, disk full;"},
      {"200 with a fault", Portal::kAnswers, 200, Fault("bad", Acknowledged("ACK-1")), false,
       "HTTP 200, bad (the answer carries a fault)"},
      {"200 with an error", Portal::kAnswers, 200,
       Envelope("<ws:Error>no such buyer</ws:Error>" + Acknowledged("ACK-1")), false,
       "HTTP 200, no such buyer (the answer carries a fault)"},
      {"200 rejected", Portal::kAnswers, 200,
       Envelope(Acknowledged("ACK-1") + "<ws:State>rejected</ws:State>"), false,
       "(the state is rejected)"},
      {"200 without an id", Portal::kAnswers, 200, Envelope("<ws:State>accepted</ws:State>"), false,
       "(the answer holds no acknowledgement id)"},
      {"200 with an id of two lines", Portal::kAnswers, 200,
       Envelope(Acknowledged("A\r\nstate=forged")), false, "is not one line of text"},
      {"200 with garbage", Portal::kAnswers, 200, "<html><AcknowledgementId>X</Ack", false,
       "(the answer is not well-formed XML)"},
      {"200 empty", Portal::kAnswers, 200, "", false, "(the answer is not well-formed XML)"},
      {"portal down", Portal::kRefusesConnections, 0, "", false,
       std::string("the upload to http://portal-user:********@127.0.0.1:1/ws ") + kRefused},
      {"portal silent", Portal::kNeverAnswers, 0, "", false, kSilent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    for (const char* folder : {"requests", "responses", "acks", "sent"}) box.MakeFolder(folder);
    box.Write("template.xml", "<r><f>{{FILENAME}}</f>{{INVOICE}}</r>");
    box.Write(std::string("outbox/") + kForgedName, "<?xml version=\"1.0\"?><Invoice/>");
    box.Write("outbox/INV_2.xml", "<Invoice/>");
    std::unique_ptr<FakePortal> portal;
    std::unique_ptr<SilentPort> silent;
    int port = 1;
    if (c.portal == Portal::kAnswers)
      port = (portal = std::make_unique<FakePortal>(c.status, c.body))->port();
    if (c.portal == Portal::kNeverAnswers) port = (silent = std::make_unique<SilentPort>())->port();

    const ProgramOutput run = RunConnector(box, port);
    const std::string log = box.Read("connector.log");
    EXPECT_EQ(run.status, c.accepted ? 0 : core::kExitKeptForNextRun) << log;
    EXPECT_EQ(core::FolderFileNames(box.Path("outbox")).size(), c.accepted ? 0u : 2u);
    EXPECT_EQ(core::FolderFileNames(box.Path("sent")).size(), c.accepted ? 2u : 0u);
    EXPECT_EQ(core::FolderFileNames(box.Path("acks")).size(), c.accepted ? 2u : 0u);
    const std::string record = box.Read("acks/ACK_INV_2.ack");
    EXPECT_NE((c.accepted ? record : log).find(c.logged), std::string::npos) << log << record;
    if (c.portal != Portal::kAnswers) {
      EXPECT_NE(log.find("1 more invoice(s) kept for the next run without trying"),
                std::string::npos);
    }
    EXPECT_NE(log.find(kForgedLogged), std::string::npos) << log;
    EXPECT_EQ(log.find("\nforged"), std::string::npos);
    EXPECT_EQ(log.find("-secret"), std::string::npos) << log;
  }
}

TEST(Connector, RefusesTimeOutsThatAreNoWholeSecondsFromOneToADay) {
  for (const char* value : {"0", "-1", "1.5", "86401", "ten", ""}) {
    SCOPED_TRACE(value);
    const ProgramOutput run = testing::RunProgram({WFDESK_CONNECTOR, "-cto", value});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("time-outs"), std::string::npos);
  }
}

TEST(ToolLog, MasksOnlyTheCredentialsOfWebAddresses) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"to http://u:p@h/x failed", "to http://u:********@h/x failed"},
      {"https://token@h:1 and ftp://a:b@c", "https://********@h:1 and ftp://a:********@c"},
      {"http://h/path@x?u:p@y", "http://h/path@x?u:p@y"},
      {"no address: a:b@c", "no address: a:b@c"},
  };
  for (const auto& [text, masked] : cases) EXPECT_EQ(tools::MaskUrlCredentials(text), masked);
}

}  // namespace
}  // namespace wfdesk
