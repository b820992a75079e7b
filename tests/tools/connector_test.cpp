// The connector against portals that answer well, badly or not at all: only
// an answer that names an acknowledgement counts, everything else keeps the
// invoices and ends with status 75 (kept for the next run); the log stays one line per message and
// free of credentials.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "core/file_lock.hpp"
#include "core/files.hpp"
#include "core/process.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/sandbox.hpp"
#include "tests/support/wait_for.hpp"
#include "tests/tools/connector_testing.hpp"

namespace wfdesk {
namespace {

using testing::ConnectorBox;
using testing::Envelope;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::ProgramOutput;
using testing::With;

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

std::string Acknowledged(const std::string& ack) {
  return "<ws:InvoiceNumber>1</ws:InvoiceNumber><ws:AcknowledgementId>" + ack +
         "</ws:AcknowledgementId>";
}

std::string Fault(const std::string& text, const std::string& detail = "") {
  return Envelope("<s:Fault><faultcode>s:Client</faultcode><faultstring>" + text +
                  "</faultstring>" + detail + "</s:Fault>");
}

// A portal on 127.0.0.1 that gives every upload the same answer, after
// `delay` when asked to take its time. It counts the uploads and keeps the
// last request.
class FakePortal {
 public:
  FakePortal(int status, std::string body,
             std::chrono::milliseconds delay = std::chrono::milliseconds(0)) {
    server_.Post(".*", [this, status, body, delay](const httplib::Request& request,
                                                   httplib::Response& response) {
      ++requests_;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        last_request_ = request.body;
      }
      const auto until = std::chrono::steady_clock::now() + delay;
      while (!stopping_ && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      response.status = status;
      response.set_content(body, "text/xml");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // A stop before the listening begins would be lost, and the join hang.
    testing::WaitFor([this] { return server_.is_running(); });
  }
  ~FakePortal() {
    stopping_ = true;
    server_.stop();
    thread_.join();
  }
  int port() const { return port_; }
  int requests() const { return requests_; }
  std::string last_request() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_request_;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::atomic<int> requests_{0};
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::string last_request_;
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
  ~SilentPort() {
#ifdef _WIN32
    ::closesocket(fd_);
#else
    ::close(fd_);
#endif
  }
  int port() const {
    return port_;
  }

 private:
  decltype(::socket(AF_INET, SOCK_STREAM, 0)) fd_;  // SOCKET on Windows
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
    ConnectorBox box;
    box.Write(std::string("outbox/") + kForgedName, "<?xml version=\"1.0\"?><Invoice/>");
    box.Write("outbox/INV_2.xml", "<Invoice/>");
    std::unique_ptr<FakePortal> portal;
    std::unique_ptr<SilentPort> silent;
    int port = 1;
    if (c.portal == Portal::kAnswers)
      port = (portal = std::make_unique<FakePortal>(c.status, c.body))->port();
    if (c.portal == Portal::kNeverAnswers) port = (silent = std::make_unique<SilentPort>())->port();

    const ProgramOutput run = box.Run(port);
    const std::string log = box.Read("connector.log");
    EXPECT_EQ(run.status, c.accepted ? 0 : core::kExitKeptForNextRun) << log;
    EXPECT_EQ(box.Files("outbox").size(), c.accepted ? 0u : 2u);
    EXPECT_EQ(core::FolderFileNames(box.Path("sent")).size(), c.accepted ? 2u : 0u);
    EXPECT_EQ(core::FolderFileNames(box.Path("acks")).size(), c.accepted ? 2u : 0u);
    const std::string record = box.Read("acks/ACK_INV_2.ack");
    EXPECT_THAT(c.accepted ? record : log, HasSubstr(c.logged));
    if (c.portal != Portal::kAnswers) {
      EXPECT_THAT(log, HasSubstr("1 more invoice(s) kept for the next run without trying"));
    }
    EXPECT_THAT(log, HasSubstr(kForgedLogged));
    EXPECT_THAT(log, Not(HasSubstr("\nforged")));
    EXPECT_THAT(log, Not(HasSubstr("-secret")));
  }
}

TEST(Connector, RefusesTimeOutsThatAreNoWholeSecondsFromOneToADay) {
  for (const char* value : {"0", "-1", "1.5", "86401", "ten", ""}) {
    SCOPED_TRACE(value);
    const ProgramOutput run = testing::RunProgram({WFDESK_CONNECTOR, "-cto", value});
    EXPECT_EQ(run.status, 2);
    EXPECT_THAT(run.err, HasSubstr("time-outs"));
  }
}

const std::string kUploadFormatInvoice =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<inv:Invoice xmlns:inv=\"urn:wfdesk:portal:invoice:1\" number=\"2026-0002\" "
    "issued=\"2026-01-07\" currency=\"EUR\"><inv:Recipient name=\"Stadtwerke Linz\"/>"
    "<inv:Totals net=\"72.83\" payable=\"87.40\"/></inv:Invoice>\n";

const std::string kUblCreditNote =
    "<CreditNote xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:CreditNote-2\" "
    "xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\" "
    "xmlns:cac=\"urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2\">"
    "<cbc:ID>2026-0003</cbc:ID><cbc:IssueDate>2026-01-09</cbc:IssueDate>"
    "<cbc:DocumentCurrencyCode>EUR</cbc:DocumentCurrencyCode><cac:AccountingCustomerParty>"
    "<cac:Party><cac:PartyName><cbc:Name>Gasthof P\xC3\xB6stl</cbc:Name></cac:PartyName>"
    "</cac:Party></cac:AccountingCustomerParty><cac:LegalMonetaryTotal>"
    "<cbc:PayableAmount currencyID=\"EUR\">12.00</cbc:PayableAmount></cac:LegalMonetaryTotal>"
    "</CreditNote>";

// A database in Windows-1252, as written on Windows, without its last line end.
const std::string kEarlierRecords =
    "2026-0001;INV_2026-0001.xml;Invoice 2026-0001 to B\xE4"
    "ckerei Huber;ACK-07919;EUR;"
    "2026-01-04;49.90;UBL 2.1;ebi40;accepted;;;0";

std::string Records(const std::string& ack, const std::string& state) {
  return "2026-0003;CN_3.xml;Credit note 2026-0003 to Gasthof P\xF6stl;" + ack +
         ";EUR;2026-01-09;12.00;UBL 2.1;ebi40;" + state + ";;;0\r\n" +
         "2026-0002;INV_2.xml;Invoice 2026-0002 to Stadtwerke Linz;" + ack +
         ";EUR;2026-01-07;87.40;UBL 2.1;ebi40;" + state + ";;;0\r\n";
}

void Export(const ConnectorBox& box) {
  box.Write("outbox/INV_2.xml", kUploadFormatInvoice);
  box.Write("outbox/CN_3.xml", kUblCreditNote);
}

TEST(ConnectorRecords, RecordWhatThePortalSaidOfEachInvoiceOnce) {
  struct Answer {
    const char* name;
    int status;
    std::string body;
    int exit_status;
    std::string records;
  };
  const std::vector<Answer> answers = {
      {"accepted", 200, Envelope(Acknowledged("ACK-9")), 0, Records("ACK-9", "accepted")},
      {"uploaded before", 409,
       Fault("uploaded before", "<detail>" + Acknowledged("ACK-OLD") + "</detail>"), 0,
       Records("ACK-OLD", "accepted")},
      {"refused", 500, Fault("disk full"), core::kExitKeptForNextRun, Records("", "refused")},
  };
  for (const Answer& a : answers) {
    SCOPED_TRACE(a.name);
    ConnectorBox box;
    box.Write("db/transmissions.csv", kEarlierRecords);
    Export(box);
    FakePortal portal(a.status, a.body);
    const ProgramOutput run = box.Run(portal.port(), box.Environment());
    EXPECT_EQ(run.status, a.exit_status) << box.Read("connector.log");
    EXPECT_EQ(box.Read("db/transmissions.csv"), kEarlierRecords + "\r\n" + a.records);
    EXPECT_EQ(portal.requests(), 2);
  }
}

TEST(ConnectorRecords, AnInvoiceRecordedAsAcceptedIsNotSentAgainUntilItsRecordGoes) {
  ConnectorBox box;
  box.Write("db/transmissions.csv", kEarlierRecords);
  FakePortal refusing(500, Fault("disk full"));
  Export(box);
  EXPECT_EQ(box.Run(refusing.port(), box.Environment()).status, core::kExitKeptForNextRun);
  // This portal never refuses a duplicate: only our records keep the
  // re-exported invoices from being sent twice.
  FakePortal portal(200, Envelope(Acknowledged("ACK-9")));
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    Export(box);
    EXPECT_EQ(box.Run(portal.port(), box.Environment()).status, 0);
    EXPECT_EQ(portal.requests(), 2);
    EXPECT_EQ(box.Read("db/transmissions.csv"),
              kEarlierRecords + "\r\n" + Records("ACK-9", "accepted"));
    EXPECT_TRUE(box.Files("outbox").empty());
    EXPECT_EQ(core::FolderFileNames(box.Path("sent")).size(), 2u * run);
  }
  // The connector joins the folder and the name with "/" on every system.
  EXPECT_THAT(box.Read("connector.log"),
              HasSubstr("INV_2.xml) was accepted before, acknowledgement ACK-9; not sent again"));
  // Another invoice under an accepted number stays, and the log says why.
  std::string changed = kUploadFormatInvoice;
  changed.replace(changed.find("87.40"), 5, "90.00");
  box.Write("outbox/INV_2.xml", changed);
  EXPECT_EQ(box.Run(portal.port(), box.Environment()).status, core::kExitKeptForNextRun);
  EXPECT_EQ(portal.requests(), 2);
  EXPECT_THAT(box.Read("connector.log"),
              HasSubstr(", as 87.40 EUR of 2026-01-07; now it reads 90.00 EUR"));
  // The operator clears its acknowledgement in the window: the invoice
  // goes out. Deleting the records does the same.
  std::string records = box.Read("db/transmissions.csv");
  records.erase(records.rfind("ACK-9"), 5);  // the record of 2026-0002 comes last
  box.Write("db/transmissions.csv", records);
  EXPECT_EQ(box.Run(portal.port(), box.Environment()).status, 0);
  EXPECT_EQ(portal.requests(), 3);
  box.Write("db/transmissions.csv", "");
  Export(box);
  EXPECT_EQ(box.Run(portal.port(), box.Environment()).status, 0);
  EXPECT_EQ(portal.requests(), 5);
}

// What keeps an accepted invoice from being done, for its first run.
struct Spoiled {
  const char* name;
  std::string acks_prefix;   // -kx
  bool acks_folder_a_file;   // a file where the acknowledgements' folder should be
  bool database_locked;      // another writer holds the database all the while
  std::string first_record;  // after the first run
  int second_requests;       // uploads of the second run
  std::string second_ack;    // the acknowledgement it writes
};

TEST(ConnectorRecords, AnAcceptedInvoiceStaysUntilItsAcknowledgementAndRecordAreWritten) {
  const std::string record =
      "2026-0002;INV_2.xml;Invoice 2026-0002 to Stadtwerke Linz;ACK-9;EUR;2026-01-07;87.40;"
      "UBL 2.1;ebi40;";
  // The portal's acknowledgement is in the record: the next run completes
  // from it, without sending the invoice again. Without a record, the next
  // run's upload is answered with the earlier acknowledgement.
  const std::vector<Spoiled> cases = {
      {"a file where the folder should be", "ACK_", true, false, record + "kept;;;0\r\n", 0,
       "ACK_INV_2.ack"},
      {"a name too long", std::string(300, 'x'), false, false, record + "kept;;;0\r\n", 0,
       "ACK_INV_2.ack"},
      // The first run's acknowledgement stays beside the second one.
      {"a database held by another writer", "ACK_", false, true, "", 1, "ACK_INV_2.ack.2"},
  };
  for (const Spoiled& c : cases) {
    SCOPED_TRACE(c.name);
    ConnectorBox box;
    if (c.acks_folder_a_file) {
      std::filesystem::remove(box.Path("acks"));
      box.Write("acks", "");
    }
    box.Write("outbox/INV_2.xml", kUploadFormatInvoice);
    {
      const std::optional<core::FileLock> held =
          c.database_locked
              ? std::make_optional<core::FileLock>(box.Path("db/.transmissions.csv.lock"))
              : std::nullopt;
      FakePortal portal(200, Envelope(Acknowledged("ACK-9")));
      const auto argv = With(box.Arguments(portal.port()), "-kx", c.acks_prefix);
      const ProgramOutput run = testing::RunProgram(argv, box.Environment());
      EXPECT_EQ(run.status, core::kExitKeptForNextRun) << box.Read("connector.log");
    }
    EXPECT_TRUE(box.Exists("outbox/INV_2.xml"));
    EXPECT_TRUE(core::FolderFileNames(box.Path("sent")).empty());
    EXPECT_EQ(box.Read("db/transmissions.csv"), c.first_record);
    if (c.acks_folder_a_file) {
      std::filesystem::remove(box.Path("acks"));
      box.MakeFolder("acks");
    }
    FakePortal portal(409,
                      Fault("uploaded before", "<detail>" + Acknowledged("ACK-9") + "</detail>"));
    EXPECT_EQ(box.Run(portal.port(), box.Environment()).status, 0);
    EXPECT_EQ(portal.requests(), c.second_requests);
    EXPECT_EQ(box.Read("db/transmissions.csv"), record + "accepted;;;0\r\n");
    EXPECT_THAT(box.Read("acks/" + c.second_ack),
                HasSubstr("acknowledgement=ACK-9\r\nstate=accepted\r\nuploaded_before=yes"));
    EXPECT_FALSE(box.Exists("outbox/INV_2.xml"));
  }
}

// The first element of that local name, searched depth first.
xmlNode* FindElement(xmlNode* node, std::string_view name) {
  for (; node; node = node->next) {
    if (node->type == XML_ELEMENT_NODE && reinterpret_cast<const char*>(node->name) == name) {
      return node;
    }
    if (xmlNode* inner = FindElement(node->children, name)) return inner;
  }
  return nullptr;
}

std::string Content(xmlNode* node) {
  if (!node) return "(none)";
  xmlChar* content = xmlNodeGetContent(node);
  std::string text = reinterpret_cast<const char*>(content);
  xmlFree(content);
  return text;
}

std::string Attribute(xmlNode* node, const char* name) {
  xmlChar* value = node ? xmlGetProp(node, BAD_CAST name) : nullptr;
  std::string text = value ? reinterpret_cast<const char*>(value) : "(none)";
  xmlFree(value);
  return text;
}

TEST(ConnectorRequest, IsWellFormedXmlWithTheValuesInPlaceWhateverTheInvoiceHolds) {
  ConnectorBox box;
  const std::string comment =
      " The connector fills in {{OPERATION}}, {{SENDER}}, {{FILENAME}} and {{INVOICE}}. ";
  box.Write("template.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!--" + comment +
                "-->\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                "xmlns:ws=\"urn:wfdesk:portal:ws:1\"><s:Body><ws:{{OPERATION}} "
                "file=\"{{FILENAME}}\"><ws:Sender>{{SENDER}}</ws:Sender><ws:Document>"
                "{{INVOICE}}</ws:Document></ws:{{OPERATION}}></s:Body></s:Envelope>\n");
  box.Write("outbox/INV_7.xml",
            "<?xml version=\"1.0\"?>\n<inv:Invoice xmlns:inv=\"urn:wfdesk:portal:invoice:1\" "
            "number=\"7\" note=\"a &quot;b&quot; &lt;c&gt;\">x ]]&gt; {{INVOICE}} &amp;amp; "
            "--> <![CDATA[<raw>]]></inv:Invoice>");
  FakePortal portal(200, Envelope(Acknowledged("ACK-9")));
  const auto argv = With(box.Arguments(portal.port()), "-sf", "A & B <{{INVOICE}}>");
  ASSERT_EQ(testing::RunProgram(argv).status, 0) << box.Read("connector.log");
  const std::string request = portal.last_request();
  xmlDoc* doc = xmlReadMemory(request.data(), static_cast<int>(request.size()), "request.xml",
                              nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR);
  ASSERT_NE(doc, nullptr) << request;
  ASSERT_EQ(doc->children->type, XML_COMMENT_NODE) << request;
  EXPECT_EQ(Content(doc->children), comment);
  xmlNode* root = xmlDocGetRootElement(doc);
  xmlNode* operation = FindElement(root, "UploadInvoice");
  EXPECT_EQ(Attribute(operation, "file"), "INV_7.xml");
  EXPECT_EQ(Content(FindElement(root, "Sender")), "A & B <{{INVOICE}}>");
  xmlNode* invoice = FindElement(FindElement(root, "Document"), "Invoice");
  EXPECT_EQ(Content(invoice), "x ]]> {{INVOICE}} &amp; --> <raw>");
  EXPECT_EQ(Attribute(invoice, "note"), "a \"b\" <c>");
  xmlFreeDoc(doc);
  EXPECT_EQ(box.Read("requests/INV_7.xml"), request);
}

TEST(ConnectorRequest, KeepsAnInvoiceThatIsNoPlainXmlAndRefusesAnOperationNoElementCanHave) {
  struct Input {
    const char* name;
    std::string invoice;
    std::string operation;
    int exit_status;
    std::string logged;
  };
  const std::vector<Input> cases = {
      {"not well-formed", "<inv:Invoice number=\"1\">", "UploadInvoice", core::kExitKeptForNextRun,
       "INV_1.xml: the invoice is not well-formed XML"},
      {"an external entity", "<!DOCTYPE i [<!ENTITY x SYSTEM \"file:///etc/hostname\">]><i>&x;</i>",
       "UploadInvoice", core::kExitKeptForNextRun, "the invoice has a document type declaration"},
      {"an operation with a blank", "<i/>", "Upload Invoice", 2,
       "the operation \"Upload Invoice\" (-m) is no valid XML element name"},
      {"an operation with markup", "<i/>", "x><evil/", 2, "is no valid XML element name"},
  };
  for (const Input& c : cases) {
    SCOPED_TRACE(c.name);
    ConnectorBox box;
    box.Write("template.xml",
              "<r xmlns:ws=\"urn:ws\"><ws:{{OPERATION}}>{{INVOICE}}"
              "</ws:{{OPERATION}}></r>");
    box.Write("outbox/INV_1.xml", c.invoice);
    FakePortal portal(200, Envelope(Acknowledged("ACK-9")));
    const auto argv = With(box.Arguments(portal.port()), "-m", c.operation);
    EXPECT_EQ(testing::RunProgram(argv).status, c.exit_status);
    EXPECT_THAT(box.Read("connector.log"), HasSubstr(c.logged));
    EXPECT_EQ(portal.requests(), 0);
    EXPECT_TRUE(box.Exists("outbox/INV_1.xml"));
  }
}

TEST(Connector, TwoConnectorsOnOneFolderPostEachInvoiceOnce) {
  ConnectorBox box;
  box.Write("outbox/INV_1.xml", "<Invoice/>");
  box.Write("outbox/INV_2.xml", "<Invoice/>");
  FakePortal portal(200, Envelope(Acknowledged("ACK-9")), std::chrono::milliseconds(700));
  const auto argv = With(box.Arguments(portal.port()), "-tto", "20");
  ProgramOutput first, second;
  std::thread other([&] { second = testing::RunProgram(argv); });
  first = testing::RunProgram(argv);
  other.join();
  EXPECT_EQ(portal.requests(), 2);
  EXPECT_EQ(first.status + second.status, core::kExitKeptForNextRun);
  EXPECT_THAT(box.Read("connector.log"),
              HasSubstr("another connector uploads from " + box.Path("outbox") +
                        "; every invoice kept for the next run"));
  EXPECT_TRUE(box.Files("outbox").empty());
}

#ifndef _WIN32
std::set<std::string> CurlFilesInTmp() {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("/tmp")) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("portalsend-curl-")) names.insert(name);
  }
  return names;
}

TEST(Connector, StoppingTheConnectorMidUploadEndsCurlAndLeavesNoFileOfIt) {
  for (const int signal : {SIGKILL, SIGTERM}) {
    SCOPED_TRACE(signal);
    ConnectorBox box;
    box.Write("outbox/INV_1.xml", "<Invoice/>");
    FakePortal portal(200, Envelope(Acknowledged("ACK-9")), std::chrono::seconds(20));
    const std::set<std::string> before = CurlFilesInTmp();
    testing::BackgroundProgram connector(With(box.Arguments(portal.port()), "-tto", "30"),
                                         {"TMPDIR=" + box.Path("tmp")});
    ASSERT_GT(connector.pid(), 0);
    ASSERT_TRUE(testing::WaitFor([&] { return portal.requests() == 1; }));
    const std::vector<pid_t> curl = testing::ChildrenOf(connector.pid());
    ASSERT_EQ(curl.size(), 1u);
    ::kill(connector.pid(), signal);
    EXPECT_EQ(connector.Wait(), 128 + signal);
    EXPECT_TRUE(
        testing::WaitFor([&] { return !testing::Running(curl[0]); }, std::chrono::seconds(5)));
    EXPECT_TRUE(core::FolderFileNames(box.Path("tmp")).empty());
    EXPECT_TRUE(
        testing::WaitFor([&] { return CurlFilesInTmp() == before; }, std::chrono::seconds(2)));
    EXPECT_TRUE(box.Exists("outbox/INV_1.xml"));
    if (testing::Running(curl[0])) ::kill(curl[0], SIGKILL);
  }
}
#endif

}  // namespace
}  // namespace wfdesk
