// The record of samples: rows as CSV, and the file they are appended to.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <memory>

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

TEST(RecordRow, Rfc3339InUtcWithMilliseconds) {
  using std::chrono::milliseconds;
  const struct {
    const char* what;
    std::int64_t millis;  // since 1970-01-01T00:00:00Z
    const char* text;
  } rows[] = {
      {"the epoch", 0, "1970-01-01T00:00:00.000Z"},
      {"milliseconds kept", 1714555800250, "2024-05-01T09:30:00.250Z"},
      {"leap day", 1709251199999, "2024-02-29T23:59:59.999Z"},
      {"before 1970 keeps its second", -1, "1969-12-31T23:59:59.999Z"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(sampling::Rfc3339Utc(std::chrono::system_clock::time_point(milliseconds(row.millis))),
              row.text);
  }
}

TEST(RecordRow, HoldsTheTimesThirtyCellsAndThreeTotalsAsTheGridShowsThem) {
  using std::chrono::milliseconds;
  const sampling::RowTimes times{
      std::chrono::system_clock::time_point(milliseconds(1714555800250)),
      std::chrono::system_clock::time_point(milliseconds(1714555000000))};
  const std::string timeFields = "2024-05-01T09:30:00.250Z,2024-05-01T09:16:40.000Z,";
  sampling::ReadingsTable readings;
  readings[0] = {sampling::CellValue::Number(12), sampling::CellValue::Text("500"),
                 sampling::CellValue::Text("a,b")};
  readings[1] = {sampling::CellValue::Number(-3), sampling::CellValue::Text(""),
                 sampling::CellValue::Text("2.5")};
  const sampling::TotalsRow totals = {sampling::CellValue::Number(9),
                                      sampling::CellValue::Number(500),
                                      sampling::CellValue::Number(2.5)};
  EXPECT_EQ(RecordRow(times, 41, readings, totals),
            timeFields + "41,12,500,\"a,b\",-3,,2.5" + std::string(24, ',') + ",9,500,2.5\r\n");
  // Before any reading, and after an empty reply: every field blank.
  EXPECT_EQ(RecordRow(times, -2147483647 - 1, {}, {}),
            timeFields + "-2147483648" + std::string(33, ',') + "\r\n");

  const std::string header = RecordHeader();
  EXPECT_EQ(header.substr(0, 57), "wall_time,run_start,world_time,age_1,energy_1,speed_1,age");
  EXPECT_NE(header.find(",age_10,energy_10,speed_10,total_age,total_energy,total_speed\r\n"),
            std::string::npos);
  EXPECT_EQ(std::count(header.begin(), header.end(), ','), 35);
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

TEST_F(RecordFileTest, AHeaderOnlyForAnEmptyFileAndRowsAppendedToARecord) {
  const std::string header = RecordHeader();
  const FileCase rows[] = {
      {"new file", std::nullopt, header + "1,x\r\n"},
      {"empty file", "", header + "1,x\r\n"},
      {"header only", header, header + "1,x\r\n"},
      {"a record already", header + "0,y\r\n", header + "0,y\r\n1,x\r\n"},
      {"last row cut off", header + "0,y,1", header + "0,y,1\r\n1,x\r\n"},
      {"cut between CR and LF", header + "0,y\r", header + "0,y\r\n1,x\r\n"},
      {"rows ended by LF alone", header + "0,y\n", header + "0,y\n1,x\r\n"},
  };
  for (const FileCase& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string path = PathOf(row.what);
    if (row.before)
      Write(path, *row.before);
    auto opened = RecordFile::Open(path);
    ASSERT_TRUE(opened) << opened.Message();
    const auto& file = *opened;
    EXPECT_EQ(file->Append("1,x\r\n"), std::nullopt);
    EXPECT_EQ(Contents(path), row.after) << "a row reaches the file at once";
  }
}

TEST_F(RecordFileTest, AFileThatBeginsWithAnotherHeaderIsRefusedAndLeftAsItWas) {
  const std::string header = RecordHeader();
  const struct {
    const char* what;
    std::string contents;
  } rows[] = {
      {"the record without its times", header.substr(header.find("world_time"))},
      {"notes", "notes\n"},
      {"a header cut short", header.substr(0, 16)},
      {"the header with another row end", header.substr(0, header.size() - 2) + "\n0,y\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string path = PathOf(row.what);
    Write(path, row.contents);
    const auto opened = RecordFile::Open(path);
    EXPECT_FALSE(opened);
    const std::string& error = opened.Message();
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find("header"), std::string::npos) << error;
    EXPECT_EQ(Contents(path), row.contents);
  }
}

TEST_F(RecordFileTest, FailuresAreMessagesThatNameTheFile) {
  const std::string missing = PathOf("no such folder/samples.csv");
  const auto noFolder = RecordFile::Open(missing);
  EXPECT_FALSE(noFolder);
  EXPECT_NE(noFolder.Message().find(missing), std::string::npos) << noFolder.Message();

  // A full disk: the header cannot be written.
  const auto full = RecordFile::Open("/dev/full");
  EXPECT_FALSE(full);
  EXPECT_NE(full.Message().find("/dev/full"), std::string::npos) << full.Message();
  EXPECT_NE(full.Message().find("No space left"), std::string::npos) << full.Message();

  // A file removed while recording.
  const std::string path = PathOf("samples.csv");
  auto opened = RecordFile::Open(path);
  ASSERT_TRUE(opened) << opened.Message();
  const auto& file = *opened;
  ASSERT_EQ(file->Append("1,x\r\n"), std::nullopt);
  std::filesystem::remove(path);
  const auto failed = file->Append("2,x\r\n");
  ASSERT_TRUE(failed);
  EXPECT_NE(failed->find(path), std::string::npos) << *failed;
}

// What a stream reader does while the record writes to it.
enum class Reader {
  kReads,            // takes everything
  kNone,             // a FIFO that nobody has opened for reading
  kGone,             // opened, then closed before the first row
  kStalls,           // takes nothing
  kStallsThenReads,  // takes nothing while rows pile up, then everything
};

struct StreamCase {
  const char* what;
  bool standardOutput;  // "-" with standard output a pipe; else a FIFO by name
  Reader reader;
  int rows;               // rows appended after Open
  const char* openError;  // a part of Open's error; null when it opens
  const char* failure;    // a part of the first failed Append's message; null when none fails
};

// Streams: a row is never waited for; what the reader has not taken waits in the backlog.
TEST_F(RecordFileTest, StreamsAreWrittenWithoutWaitingForTheirReader) {
  std::signal(SIGPIPE, SIG_IGN);  // as the program does
  const int backlog = static_cast<int>(RecordFile::kBacklogRows);
  const StreamCase rows[] = {
      {"standard output", true, Reader::kReads, 3, nullptr, nullptr},
      {"FIFO with a reader", false, Reader::kReads, 3, nullptr, nullptr},
      {"FIFO that nobody reads", false, Reader::kNone, 0, "nobody reads from it", nullptr},
      {"reader gone, FIFO", false, Reader::kGone, 1, nullptr, "Broken pipe"},
      {"reader gone, standard output", true, Reader::kGone, 1, nullptr, "Broken pipe"},
      {"reader stalls past the backlog", false, Reader::kStalls, 2 * backlog, nullptr,
       "its reader has taken nothing for 1000 rows"},
      {"reader stalls, then catches up", true, Reader::kStallsThenReads, backlog / 2, nullptr,
       nullptr},
  };
  const std::string line = std::string(200, 'x') + "\r\n";
  for (const StreamCase& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string fifo = PathOf(row.what);
    std::string path = fifo;
    int readEnd = -1;
    int savedOutput = -1;
    if (row.standardOutput) {
      int ends[2];
      ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
      readEnd = ends[0];
      ::fcntl(readEnd, F_SETFL, O_NONBLOCK);  // the test's reads never wait either
      savedOutput = ::dup(STDOUT_FILENO);
      ::dup2(ends[1], STDOUT_FILENO);
      ::close(ends[1]);
      path = std::string(RecordFile::kStandardOutput);
    } else {
      ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
      if (row.reader != Reader::kNone)
        readEnd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    if (readEnd >= 0)
      ::fcntl(readEnd, F_SETPIPE_SZ, 4096);  // the smallest a pipe holds, to fill it soon

    auto opened = RecordFile::Open(path);
    const std::string error = opened.Message();
    std::unique_ptr<RecordFile> file = opened ? std::move(*opened) : nullptr;
    if (savedOutput >= 0) {
      // Standard output is a pipe only while the record is opened on it.
      ::dup2(savedOutput, STDOUT_FILENO);
      ::close(savedOutput);
    }
    if (row.reader == Reader::kGone && readEnd >= 0) {
      ::close(readEnd);
      readEnd = -1;
    }
    if (row.openError) {
      EXPECT_EQ(file, nullptr);
      EXPECT_NE(error.find(row.openError), std::string::npos) << error;
      EXPECT_NE(error.find(fifo), std::string::npos) << error;
      continue;
    }
    ASSERT_NE(file, nullptr) << error;

    std::string received;
    const auto take = [&] {
      char buffer[65536];
      ssize_t got;
      while ((got = ::read(readEnd, buffer, sizeof buffer)) > 0)
        received.append(buffer, static_cast<std::size_t>(got));
    };
    std::optional<std::string> failed;
    int appended = 0;
    for (; appended < row.rows && !failed; ++appended) {
      failed = file->Append(line);
      if (row.reader == Reader::kReads)
        take();
    }
    if (row.failure) {
      ASSERT_TRUE(failed) << "no failure after " << appended << " rows";
      EXPECT_NE(failed->find(row.failure), std::string::npos) << *failed;
      EXPECT_NE(failed->find(file->Name()), std::string::npos) << *failed;
    } else {
      EXPECT_EQ(failed, std::nullopt) << failed.value_or("");
    }
    if (row.reader == Reader::kStalls) {
      EXPECT_EQ(file->Backlog(), RecordFile::kBacklogRows)
          << "rows waited until the backlog was full";
      EXPECT_GT(appended, backlog);
    }
    if (row.reader == Reader::kStallsThenReads) {
      EXPECT_GT(file->Backlog(), 0u) << "the pipe is full, so rows wait";
      // The reader takes what is there; each flush sends more, until nothing waits.
      for (int round = 0; round < 10 * backlog && file->Backlog() > 0; ++round) {
        take();
        ASSERT_EQ(file->Flush(), std::nullopt);
      }
      EXPECT_EQ(file->Backlog(), 0u);
    }
    if (row.reader == Reader::kReads || row.reader == Reader::kStallsThenReads) {
      take();
      std::string expected = RecordHeader();
      for (int i = 0; i < row.rows; ++i)
        expected += line;
      EXPECT_EQ(received, expected) << "every row whole and in order";
    }
    file.reset();
    if (readEnd >= 0)
      ::close(readEnd);
  }
}

// At the end, rows that wait for the reader get their time to go; what cannot go is counted.
TEST_F(RecordFileTest, AtTheEndWaitingRowsGoIfTheReaderTakesThemAndTheRestAreCounted) {
  std::signal(SIGPIPE, SIG_IGN);
  enum class End { kReaderTakesAll, kReaderTakesNothing, kReaderGone };
  const struct {
    const char* what;
    End end;
    std::chrono::milliseconds budget;
  } rows[] = {
      {"a reader that takes everything", End::kReaderTakesAll, std::chrono::minutes(1)},
      {"a reader that takes nothing in the time given", End::kReaderTakesNothing,
       std::chrono::milliseconds(0)},
      {"a reader gone", End::kReaderGone, std::chrono::minutes(1)},
  };
  constexpr int kRows = 100;
  const std::string line = std::string(200, 'x') + "\r\n";
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string fifo = PathOf("fifo");
    std::filesystem::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int readEnd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(readEnd, 0);
    ::fcntl(readEnd, F_SETPIPE_SZ, 4096);
    auto opened = RecordFile::Open(fifo);
    ASSERT_TRUE(opened) << opened.Message();
    std::unique_ptr<RecordFile> file = std::move(*opened);
    for (int i = 0; i < kRows; ++i)
      ASSERT_EQ(file->Append(line), std::nullopt);
    const std::size_t waiting = file->Backlog();
    ASSERT_GT(waiting, 0u) << "the pipe is full, so rows wait";

    std::string received;
    std::thread reader;
    if (row.end == End::kReaderTakesAll) {
      ::fcntl(readEnd, F_SETFL, 0);  // this reader waits for what comes, until the end
      reader = std::thread([&] {
        char buffer[65536];
        ssize_t got;
        while ((got = ::read(readEnd, buffer, sizeof buffer)) > 0)
          received.append(buffer, static_cast<std::size_t>(got));
      });
    } else if (row.end == End::kReaderGone) {
      ::close(readEnd);
    }
    const std::size_t lost = file->Finish(row.budget);
    file.reset();  // closes: the reader sees the end
    switch (row.end) {
      case End::kReaderTakesAll: {
        reader.join();
        ::close(readEnd);
        EXPECT_EQ(lost, 0u);
        std::string expected = RecordHeader();
        for (int i = 0; i < kRows; ++i)
          expected += line;
        EXPECT_EQ(received, expected) << "every row whole and in order";
        break;
      }
      case End::kReaderTakesNothing: {
        EXPECT_EQ(lost, waiting);
        char buffer[65536];
        ssize_t got;
        while ((got = ::read(readEnd, buffer, sizeof buffer)) > 0)
          received.append(buffer, static_cast<std::size_t>(got));
        ::close(readEnd);
        const std::size_t whole = (received.size() - RecordHeader().size()) / line.size();
        EXPECT_EQ(whole + lost, static_cast<std::size_t>(kRows))
            << "a row cut off counts as not delivered";
        break;
      }
      case End::kReaderGone:
        EXPECT_EQ(lost, waiting);
        break;
    }
  }
}

TEST(UndeliveredRows, SaysHowManyRowsDidNotGo) {
  EXPECT_EQ(sampling::UndeliveredRows(1), "1 row was not delivered");
  EXPECT_EQ(sampling::UndeliveredRows(71), "71 rows were not delivered");
}

}  // namespace
