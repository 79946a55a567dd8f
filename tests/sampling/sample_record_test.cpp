// The record of samples: rows as CSV, and the file they are appended to.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "sampling/sample_record.h"

namespace {

using sampling::CsvField;
using sampling::RecordFile;
using sampling::RecordHeader;
using sampling::RecordRow;

struct FieldCase {
  const char* what;
  std::string text;
  std::string field;
};

TEST(RecordRow, FieldsAreQuotedWhereCsvNeedsIt) {
  const FieldCase rows[] = {
      {"number", "1234", "1234"},
      {"empty", "", ""},
      {"blanks kept", " 7 ", " 7 "},
      {"comma", "1,5", "\"1,5\""},
      {"quote", "say \"hi\"", "\"say \"\"hi\"\"\""},
      {"line feed", "a\nb", "\"a\nb\""},
      {"carriage return", "a\rb", "\"a\rb\""},
      {"tab needs no quotes", "\t7", "\t7"},
      {"letters beyond ASCII", "\xC3\xA9", "\xC3\xA9"},
  };
  for (const FieldCase& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(CsvField(row.text), row.field);
  }
}

TEST(RecordRow, HoldsTheWorldTimeThirtyCellsAndThreeTotalsAsTheGridShowsThem) {
  sampling::ReadingsTable readings;
  readings[0] = {sampling::CellValue::Number(12), sampling::CellValue::Text("500"),
                 sampling::CellValue::Text("a,b")};
  readings[1] = {sampling::CellValue::Number(-3), sampling::CellValue::Text(""),
                 sampling::CellValue::Text("2.5")};
  const sampling::TotalsRow totals = {sampling::CellValue::Number(9),
                                      sampling::CellValue::Number(500),
                                      sampling::CellValue::Number(2.5)};
  EXPECT_EQ(RecordRow(41, readings, totals),
            "41,12,500,\"a,b\",-3,,2.5" + std::string(24, ',') + ",9,500,2.5\r\n");
  // Before any reading, and after an empty reply: every field blank.
  EXPECT_EQ(RecordRow(-2147483647 - 1, {}, {}), "-2147483648" + std::string(33, ',') + "\r\n");

  const std::string header = RecordHeader();
  EXPECT_EQ(header.substr(0, 37), "world_time,age_1,energy_1,speed_1,age");
  EXPECT_NE(header.find(",age_10,energy_10,speed_10,total_age,total_energy,total_speed\r\n"),
            std::string::npos);
  EXPECT_EQ(std::count(header.begin(), header.end(), ','), 33);
}

class RecordFileTest : public ::testing::Test {
 protected:
  RecordFileTest() {
    char pattern[] = "/tmp/tavrel-record-XXXXXX";
    folder_ = mkdtemp(pattern);
  }
  ~RecordFileTest() override { std::filesystem::remove_all(folder_); }

  std::string PathOf(const char* name) const { return folder_ + "/" + name; }
  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  std::string folder_;
};

struct FileCase {
  const char* what;
  std::optional<std::string> before;  // the file's contents before it is opened; none: no file
  std::string after;                  // after one row "1,x\r\n" is appended
};

TEST_F(RecordFileTest, AHeaderOnlyForAnEmptyFileAndRowsAppendedToWhatItHolds) {
  const std::string header = RecordHeader();
  const FileCase rows[] = {
      {"new file", std::nullopt, header + "1,x\r\n"},
      {"empty file", "", header + "1,x\r\n"},
      {"a record already", header + "0,y\r\n", header + "0,y\r\n1,x\r\n"},
      {"any other contents stay", "notes\n", "notes\n1,x\r\n"},
  };
  for (const FileCase& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string path = PathOf(row.what);
    if (row.before)
      Write(path, *row.before);
    std::string error;
    auto file = RecordFile::Open(path, error);
    ASSERT_NE(file, nullptr) << error;
    EXPECT_EQ(file->Append("1,x\r\n"), std::nullopt);
    EXPECT_EQ(Contents(path), row.after) << "a row reaches the file at once";
  }
}

TEST_F(RecordFileTest, FailuresAreMessagesThatNameTheFile) {
  std::string error;
  const std::string missing = PathOf("no such folder/samples.csv");
  EXPECT_EQ(RecordFile::Open(missing, error), nullptr);
  EXPECT_NE(error.find(missing), std::string::npos) << error;

  // A full disk: the header cannot be written.
  EXPECT_EQ(RecordFile::Open("/dev/full", error), nullptr);
  EXPECT_NE(error.find("/dev/full"), std::string::npos) << error;
  EXPECT_NE(error.find("No space left"), std::string::npos) << error;

  // A file removed while recording.
  const std::string path = PathOf("samples.csv");
  auto file = RecordFile::Open(path, error);
  ASSERT_NE(file, nullptr) << error;
  ASSERT_EQ(file->Append("1,x\r\n"), std::nullopt);
  std::filesystem::remove(path);
  const auto failed = file->Append("2,x\r\n");
  ASSERT_TRUE(failed);
  EXPECT_NE(failed->find(path), std::string::npos) << *failed;
}

}  // namespace
