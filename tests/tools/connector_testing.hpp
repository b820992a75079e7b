#pragma once

// What the connector's test programs share: its folders in a sandbox, its
// command line, the envelope of the portal's answers, and on POSIX the
// programs it starts and the local portal.
#ifndef _WIN32
#include <sys/types.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/files.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/sandbox.hpp"
#include "tests/support/wait_for.hpp"

namespace wfdesk::testing {

inline std::string Envelope(const std::string& body) {
  return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "xmlns:ws=\"urn:wfdesk:portal:ws:1\"><s:Body>" +
         body + "</s:Body></s:Envelope>";
}

// The argv with a switch set to `value`, replacing the value it had.
inline std::vector<std::string> With(std::vector<std::string> argv, const std::string& name,
                                     const std::string& value) {
  const auto at = std::find(argv.begin(), argv.end(), name);
  if (at == argv.end()) {
    argv.insert(argv.end(), {name, value});
  } else {
    *(at + 1) = value;
  }
  return argv;
}

// A sandbox with the connector's folders and a template.
struct ConnectorBox : Sandbox {
  ConnectorBox() {
    for (const char* folder :
         {"outbox", "requests", "responses", "acks", "sent", "db", "store", "tmp"}) {
      MakeFolder(folder);
    }
    Write("template.xml", "<r><f>{{FILENAME}}</f>{{INVOICE}}</r>");
  }

  // The connector on the outbox against a portal on 127.0.0.1, with
  // credentials in the address as well as in their switches.
  std::vector<std::string> Arguments(int port) const {
    std::vector<std::string> argv = {
        WFDESK_CONNECTOR, "-cp",
        "http://portal-user:url-secret@127.0.0.1:" + std::to_string(port) + "/ws"};
    // Each switch with its value; the values of the second list lie in the box.
    for (const std::string pair :
         {"-cun demo", "-cpw cpw-secret", "-m UploadInvoice", "-fe xml", "-kx ACK_", "-tto 1"}) {
      argv.insert(argv.end(), {pair.substr(0, pair.find(' ')), pair.substr(pair.find(' ') + 1)});
    }
    for (const std::string pair : {"-f outbox", "-coa template.xml", "-fp requests",
                                   "-lp responses", "-kp acks", "-ap sent", "-lf connector.log"}) {
      argv.insert(argv.end(),
                  {pair.substr(0, pair.find(' ')), Path(pair.substr(pair.find(' ') + 1))});
    }
    return argv;
  }

  // The database in db/, temporary files in tmp/.
  std::vector<std::string> Environment() const {
    return {"WFDESK_TRANSMISSION_DB=" + Path("db/transmissions.csv"), "TMPDIR=" + Path("tmp")};
  }

  ProgramOutput Run(int port, const std::vector<std::string>& environment = {}) const {
    return RunProgram(Arguments(port), environment);
  }

  // The names of a folder's files, the connector's lock (no hidden file on
  // Windows) left out.
  std::set<std::string> Files(const std::string& folder) const {
    const std::vector<std::string> names = core::FolderFileNames(Path(folder));
    std::set<std::string> files(names.begin(), names.end());
    files.erase(".portalsend-lock");
    return files;
  }
};

#ifndef _WIN32
// The running children of a process.
inline std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string stat = ReadFile(entry.path().string() + "/stat");
    const auto end = stat.rfind(')');
    char state = 0;
    int ppid = 0;
    if (end != std::string::npos &&
        std::sscanf(stat.c_str() + end + 1, " %c %d", &state, &ppid) == 2 && ppid == parent &&
        state != 'Z') {
      children.push_back(std::stoi(entry.path().filename().string()));
    }
  }
  return children;
}

inline bool Running(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const auto end = stat.rfind(')');
  return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] != 'Z';
}

#ifdef WFDESK_PORTAL
// The local portal on a free port of 127.0.0.1 for the user "demo", keeping
// what it accepts in `store` (made if missing), each answer `delay_ms` late.
class LocalPortal {
 public:
  LocalPortal(const std::string& store, const std::string& password, int delay_ms = 0) {
    std::filesystem::create_directories(store);
    const std::string port_file = store + ".port";
    std::filesystem::remove(port_file);
    program_ = std::make_unique<BackgroundProgram>(std::vector<std::string>{
        WFDESK_PORTAL, "--store", store, "--user", "demo", "--password", password, "--port-file",
        port_file, "--delay", std::to_string(delay_ms)});
    EXPECT_TRUE(WaitFor([&] { return !ReadFile(port_file).empty(); })) << "no portal started";
    port_ = std::atoi(ReadFile(port_file).c_str());
  }
  int port() const { return port_; }

 private:
  std::unique_ptr<BackgroundProgram> program_;
  int port_ = 0;
};
#endif
#endif

}  // namespace wfdesk::testing
