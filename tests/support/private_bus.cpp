/*
 * Writes a bus configuration from a template, starts a dbus-daemon on it as a child process and
 * waits until its socket appears. One temporary folder holds the socket, the configuration, the
 * service files and the gate that holds back a slow start, so the daemon is stopped before the
 * folder is removed.
 */
#include "tests/support/private_bus.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace testsupport {

namespace {

// `text` as XML character data.
std::string Escaped(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    if (c == '&')
      escaped += "&amp;";
    else if (c == '<')
      escaped += "&lt;";
    else if (c == '>')
      escaped += "&gt;";
    else
      escaped += c;
  }
  return escaped;
}

// The search goes on behind the inserted value, so a value that contains its own placeholder is
// not filled again and the loop ends.
void Fill(std::string& text, const std::string& placeholder, const std::string& value) {
  for (std::size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size()))
    text.replace(at, placeholder.size(), value);
}

}  // namespace

std::string PrivateBusConfig(const std::string& listen, const std::string& auth,
                             const std::string& services) {
  std::ifstream in(TAVREL_PRIVATE_BUS_TEMPLATE);
  if (!in)
    throw std::runtime_error("cannot read " TAVREL_PRIVATE_BUS_TEMPLATE);
  std::stringstream read;
  read << in.rdbuf();
  std::string text = read.str();
  Fill(text, "@LISTEN@", Escaped(listen));
  Fill(text, "@AUTH@", auth.empty() ? "" : "<auth>" + Escaped(auth) + "</auth>");
  Fill(text, "@SERVICEDIR@",
       services.empty() ? "" : "<servicedir>" + Escaped(services) + "</servicedir>");
  return text;
}

PrivateBus::PrivateBus() {
  // A writable array, since mkdtemp puts the real name in place of the six X.
  char pattern[] = "/tmp/tavrel-bus-XXXXXX";
  if (!mkdtemp(pattern))
    throw std::runtime_error("mkdtemp failed");
  folder_ = pattern;
  serviceDir_ = folder_ + "/services";
  std::filesystem::create_directory(serviceDir_);
  const std::string socket = folder_ + "/bus";
  address_ = "unix:path=" + socket;
  const std::string config = folder_ + "/bus.conf";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // daemon reads it.
  std::ofstream(config) << PrivateBusConfig(address_, "", serviceDir_);
  // Set before the daemon starts, so the servers it activates inherit the address too.
  setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  daemon_ = fork();
  if (daemon_ == 0) {
    execlp("dbus-daemon", "dbus-daemon", "--nofork", "--nopidfile",
           ("--config-file=" + config).c_str(), static_cast<char*>(nullptr));
    // Reached only when exec failed; _exit keeps the child from running the parent's exit handlers
    // or flushing its copied buffers.
    _exit(127);
  }
  // Ready once the socket exists.
  for (int i = 0; i < 500; ++i) {
    struct stat info {};
    if (stat(socket.c_str(), &info) == 0)
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  throw std::runtime_error("dbus-daemon did not start");
}

PrivateBus::~PrivateBus() {
  Stop();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

void PrivateBus::AddService(const std::string& name, const std::string& exec) const {
  std::ofstream out(serviceDir_ + "/" + name + ".service");
  out << "[D-BUS Service]\nName=" << name << "\nExec=" << exec << "\n";
}

std::string PrivateBus::GatedExec(const std::string& program) const {
  // 300 tries 0.1 s apart make the 30 s; exec puts the program in the shell's place, under the
  // same process id.
  return "/bin/sh -c \"for i in $(seq 300); do [ -e " + folder_ + "/gate ] && exec " + program +
         "; sleep 0.1; done; exit 1\"";
}

void PrivateBus::OpenGate() const {
  std::ofstream(folder_ + "/gate").close();
}

void PrivateBus::Stop() {
  // Makes a second call do nothing, and keeps -1 from kill, which would signal every process it
  // may reach.
  if (daemon_ <= 0)
    return;
  kill(daemon_, SIGTERM);
  waitpid(daemon_, nullptr, 0);
  daemon_ = -1;
}

}  // namespace testsupport
