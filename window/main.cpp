#include "window/application.h"

int main(int argc, char** argv) {
  return window::RunTavrelMonitor(argc, argv);
}
