// ebiUpload: its own checks, the template choice, the switch list and the
// password that never reaches a log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "engine/workflow.hpp"
#include "tests/support/installation.hpp"

namespace wfdesk::engine {
namespace {

using testing::TestInstallation;

constexpr const char* kConnector = "mod_portalsend001_x86_32";
const std::string kRequired =
    "mpProxy=https://portal.example/ws\r\nmpUsername=acme\r\nmpPassword=se\"cret 1\r\n"
    "mpFile=in\r\nmpFileOutPath=out\r\nmpFileOutExtension=xml\r\n"
    "mpOASISfile=etc/prod.xml\r\nmpOASISfileTest=etc/test.xml\r\n";

class UploadModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    inst.FakeProgram(kConnector);
    inst.box().Write("etc/prod.xml", "<prod/>");
    inst.box().Write("etc/test.xml", "<test/>");
  }
  std::string Run(const std::string& keys) {
    inst.Workflow("up.ini", "[MOD001]\r\nmtype=ebiUpload\r\n" + keys);
    return WorkflowRunner().RunWorkflow(inst.context(), "up.ini").result;
  }
  std::vector<std::string> LastCall() { return inst.Calls(kConnector).back(); }
  std::string Value(const std::vector<std::string>& call, const std::string& name) {
    const auto at = std::find(call.begin(), call.end(), name);
    return at != call.end() && at + 1 != call.end() ? at[1] : "(absent)";
  }

  TestInstallation inst;
};

TEST_F(UploadModuleTest, EveryOptionalSwitchKeepsItsPlace) {
  const std::string connector =
      "modules/" + std::string(kConnector) + std::string(core::kProgramSuffix);
  ASSERT_EQ(
      Run("mpCURLpath=" + connector +
          "\r\nmpSenderFromFile=1\r\nmpFileMask=*.xml\r\nmpAckPrefix=ACK_\r\n"
          "mpAckState=done\r\nmpAckExtension=ack\r\nmpAckPath=out\r\nmpArchivePath=archive\r\n"
          "mpLogExtension=log\r\nmpLogPath=out\r\nmpTest=0\r\n" +
          kRequired),
      "OK");
  std::string call;
  for (const auto& argument : LastCall()) call += argument + " ";
  EXPECT_EQ(LastCall().size(), 38u);
  const std::string in = inst.Path("in"), out = inst.Path("out");
  EXPECT_EQ(call, "-cp https://portal.example/ws -cun acme -cpw se\"cret 1 -f " + in + " -coa " +
                      inst.Path("") + "etc/prod.xml -m UploadInvoice_ebi40 -fp " + out +
                      " -fe xml -lf " + inst.Path("system.log") + " -lp " + out + " -le log -ap " +
                      inst.Path("archive") + " -kp " + out + " -ke ack -ks done -kx ACK_ -ifm " +
                      "*.xml -exp " + inst.Path("") + connector + " -sf 1 ");
}

// Passwords are masked in the log, one in the portal's address (holding an
// "@") too.
TEST_F(UploadModuleTest, OnlyTheSwitchesOfSetKeysArePassedAndThePasswordIsMaskedInTheLog) {
  ASSERT_EQ(
      Run("mpProxy=http://user:p@ss@portal.example/ws\r\n" + kRequired + "mpLogExtension=log\r\n"),
      "OK");
  const auto call = LastCall();
  EXPECT_EQ(Value(call, "-cp"), "http://user:p@ss@portal.example/ws");
  EXPECT_EQ(Value(call, "-cpw"), "se\"cret 1");
  EXPECT_EQ(Value(call, "-le"), "log");
  EXPECT_EQ(Value(call, "-lp"), "(absent)");
  EXPECT_EQ(Value(call, "-ifm"), "(absent)");
  EXPECT_EQ(call.size(), 20u);
  const std::string log = inst.box().Read("system.log");
  EXPECT_EQ(log.find("cret"), std::string::npos);
  EXPECT_EQ(log.find("ss@"), std::string::npos);
  EXPECT_NE(log.find("-cp \"http://user:********@portal.example/ws\""), std::string::npos);
  EXPECT_NE(log.find(" -cun \"acme\" -cpw \"********\" -f "), std::string::npos);
}

TEST_F(UploadModuleTest, MpTestChoosesTheTemplateAsANumber) {
  ASSERT_EQ(Run("mpTest=01\r\n" + kRequired), "OK");
  EXPECT_EQ(Value(LastCall(), "-coa"), inst.Path("") + "etc/test.xml");
  for (const char* production : {"mpTest=0\r\n", "mpTest=abc\r\n", ""}) {
    ASSERT_EQ(Run(production + kRequired), "OK");
    EXPECT_EQ(Value(LastCall(), "-coa"), inst.Path("") + "etc/prod.xml") << production;
  }
  std::remove(inst.Path("etc/test.xml").c_str());
  // No fallback to the production template.
  EXPECT_EQ(Run("mpTest=1\r\n" + kRequired).rfind("MOD001: Kein OASIS Template gefunden!", 0), 0u);
}

TEST_F(UploadModuleTest, ItsOwnChecksComeInTheirOrder) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"mpProxy=\r\n", ": Webadresse für das Portal fehlt!"},
      {"mpProxy=p\r\nmpUsername=\r\n", ": Benutzername für das Portal fehlt!"},
      {"mpProxy=p\r\nmpUsername=u\r\nmpPassword=\r\n", ": Passwort für das Portal fehlt!"},
      {"mpLogPath=nowhere\r\nmpArchivePath=nowhere\r\n", ": Verzeichnis für Logdateien existiert"},
      {"mpArchivePath=nowhere\r\nmpAckPath=nowhere\r\n", ": Verzeichnis für die Archivierung"},
      {"mpAckPath=nowhere\r\nmpCURLpath=nowhere\r\n", ": Verzeichnis für Acknowledgement Dateien"},
      {"mpCURLpath=modules\r\n", ": Der Pfad zu Curl exisitiert nicht!"},
  };
  for (const auto& [keys, message] : cases) {
    EXPECT_EQ(Run(keys + kRequired).rfind("MOD001" + message, 0), 0u) << keys;
  }
  EXPECT_TRUE(inst.Calls(kConnector).empty());
}

#ifndef _WIN32
TEST_F(UploadModuleTest, HandsTheConnectorItsWorkflowsTransmissionDatabaseInItsEnvironment) {
  inst.Script(kConnector,
              "printf '%s' \"${WFDESK_TRANSMISSION_DB-unset}\" > '" + inst.Path("variable") + "'");
  const std::string absolute = inst.Path("elsewhere/db.csv");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"[WORKFLOW]\r\ndbfile=db/wf.csv\r\n", inst.Path("db/wf.csv")},
      {"[WORKFLOW]\r\ndbfile=" + absolute + "\r\n", absolute},
      {"[WORKFLOW]\r\ndbfile=\r\n", inst.Path("trans.csv")},  // the settings' textdb
  };
  for (const auto& [workflow, variable] : cases) {
    inst.Workflow("up.ini", workflow + "[MOD001]\r\nmtype=ebiUpload\r\n" + kRequired);
    ASSERT_EQ(WorkflowRunner().RunWorkflow(inst.context(), "up.ini").result, "OK") << workflow;
    EXPECT_EQ(inst.box().Read("variable"), variable) << workflow;
  }
}
#endif

}  // namespace
}  // namespace wfdesk::engine
