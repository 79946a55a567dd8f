#include "tests/support/private_bus.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace testsupport {

PrivateBus::PrivateBus() {
  char pattern[] = "/tmp/tavrel-bus-XXXXXX";
  if (!mkdtemp(pattern))
    throw std::runtime_error("mkdtemp failed");
  folder_ = pattern;
  serviceDir_ = folder_ + "/services";
  std::filesystem::create_directory(serviceDir_);
  const std::string socket = folder_ + "/bus";
  address_ = "unix:path=" + socket;
  const std::string config = folder_ + "/bus.conf";
  {
    std::ofstream out(config);
    out << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>"
        << address_
        << "</listen>\n"
           "  <servicedir>"
        << serviceDir_
        << "</servicedir>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
  }
  // Set before the daemon starts, so the servers it activates inherit the address too.
  setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  daemon_ = fork();
  if (daemon_ == 0) {
    execlp("dbus-daemon", "dbus-daemon", "--nofork", "--nopidfile",
           ("--config-file=" + config).c_str(), static_cast<char*>(nullptr));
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

void PrivateBus::Stop() {
  if (daemon_ <= 0)
    return;
  kill(daemon_, SIGTERM);
  waitpid(daemon_, nullptr, 0);
  daemon_ = -1;
}

}  // namespace testsupport
