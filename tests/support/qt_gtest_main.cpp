// The main of the tests that need a Qt application. They run on Qt's offscreen platform unless
// QT_QPA_PLATFORM names another, also when CTest lists them (without their environment).
// Death tests re-run the binary rather than fork a process that has Qt's threads.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  return RUN_ALL_TESTS();
}
