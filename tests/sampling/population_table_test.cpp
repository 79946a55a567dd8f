/*
 * Feeds scripted replies to a population table and checks the cells, totals and flag they leave,
 * for good replies, odd ones and failures. A reply lists birth, energy and speed for each
 * individual, separated by bars. The read goes in stages: run the query, store the fields as text,
 * turn births into ages, then add up the totals, so the table shows how far a failed read got. A
 * test keeps one table throughout, so each read starts from what the one before it left.
 */
#include "sampling/population_table.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/error.h"
#include "platform/message_box.h"
#include "tests/support/error_of.h"
#include "tests/support/recording_message_box.h"
#include "tests/support/scripted_engine.h"

namespace {

using Engine = testsupport::ScriptedEngine;
using testsupport::ErrorOf;

// A population table read against the scripted engine, with the engine link's boxes recorded.
class ReadPopulationTest : public ::testing::Test {
 protected:
  // Reads `reply` at `worldTime`; returns the error number, if any.
  std::optional<std::int32_t> Read(const std::string& reply, std::int32_t worldTime) {
    // The error number is returned, not asserted, because several tests need the read to fail and
    // then look at the table.
    engine_.SetReply(sampling::PopulationScript(), reply);
    return ErrorOf([&] { table_.ReadPopulation(worldTime); });
  }

  // Texts of the cells of one column, rows 0 to 9.
  std::vector<std::string> Column(int column) const {
    std::vector<std::string> texts;
    for (const auto& row : table_.Readings)
      texts.push_back(row[column].DisplayText());
    return texts;
  }

  std::vector<std::string> Totals() const {
    std::vector<std::string> texts;
    for (const sampling::CellValue& total : table_.Totals)
      texts.push_back(total.DisplayText());
    return texts;
  }

  Engine engine_;
  testsupport::RecordingMessageBox box_;
  // Declared after the box it installs, so it is removed before that box is destroyed.
  platform::ScopedMessageBox installed_{box_};
  sampling::PopulationTable table_;
};

// The table has ten rows, so a short list is filled up with empty texts. Rows left over from an
// earlier reply then show as a mismatch.
std::vector<std::string> Padded(std::vector<std::string> texts) {
  texts.resize(10);
  return texts;
}

TEST_F(ReadPopulationTest, QueriesThroughACommandObjectOfItsOwn) {
  ASSERT_EQ(Read("1|2|3", 5), std::nullopt);
  EXPECT_EQ(engine_.Methods(),
            (std::vector<std::string>{"create", "CreateCommand", "LoadCommand", "RequestCommand",
                                      "DestroyCommand", "release"}));
  // The script the engine gets asks for the three series' variables, in column order.
  EXPECT_EQ(engine_.Count("LoadCommand",
                          "enum 2 20 24,dde: putv ov12,dde: putv ov00,dde: putv ov50,next"),
            1);
  EXPECT_EQ(engine_.LiveHandles(), 0);
}

struct AgeCase {
  const char* what;
  std::string reply;
  std::int32_t worldTime;
  std::vector<std::string> ages;  // column 0, rows 0 on; the rest empty
  std::string ageTotal;
};

// An age is the world time minus the birth: 100 - 90 = 10, and 100 - 105 = -5 is kept, not raised
// to 0. The last row needs more than 32 bits: -2147483648 - 2147483647 = -4294967295.
TEST_F(ReadPopulationTest, Ages) {
  const AgeCase rows[] = {
      {"born now is 0 and counts", "100|5|1", 100, {"0"}, "0"},
      {"born earlier", "90|5|1|", 100, {"10"}, "10"},
      {"born later is negative", "105|5|1|90|5|1", 100, {"-5", "10"}, "5"},
      {"blank birth gets no age", "|5|1|90|6|2", 100, {"", "10"}, "10"},
      {"blanks around the birth", " 90 |5|1", 100, {"10"}, "10"},
      {"fractional birth", "99.5|5|1", 100, {"0.5"}, "0.5"},
      {"extreme world times",
       "2147483647|5|1|-2147483648|5|1",
       -2147483647 - 1,
       {"-4294967295", "0"},
       "-4294967295"},
  };
  for (const AgeCase& row : rows) {
    SCOPED_TRACE(row.what);
    // The rows share one table, so each read must also clear what a longer reply before it left.
    ASSERT_EQ(Read(row.reply, row.worldTime), std::nullopt);
    EXPECT_EQ(Column(0), Padded(row.ages));
    for (const auto& cells : table_.Readings) {
      // An age is a number; a cell without a birth keeps the empty text.
      EXPECT_TRUE(cells[0].IsNumber() || cells[0] == sampling::CellValue::Text(""));
    }
    EXPECT_EQ(table_.Totals[0].DisplayText(), row.ageTotal);
  }
}

struct TotalsCase {
  const char* what;
  std::string reply;
  bool haveReadings;
  // Tells an empty total from a 0: no individuals give empty totals, while one individual with
  // blank fields gives zeros.
  bool totalsEmpty;
  std::vector<std::string> totals;
  std::vector<std::string> energy;  // column 1 as shown
};

// Of twelve individuals the last two stay out, so their 99s do not reach the totals. A 5 with
// blanks around it keeps them in its cell but adds 5. In binary 0.1 + 0.2 is not exactly 0.3, and
// the total's text does not show the difference.
TEST_F(ReadPopulationTest, Totals) {
  const TotalsCase rows[] = {
      {"empty reply", "", false, true, {"", "", ""}, {}},
      {"a single separator", "|", true, false, {"0", "0", "0"}, {}},
      {"four individuals, whole numbers",
       "10|100|1|20|200|2|30|300|3|40|400|4|",
       true,
       false,
       {"100", "1000", "10"},
       {"100", "200", "300", "400"}},
      {"twelve individuals count the first ten",
       "50|1|1|50|1|1|50|1|1|50|1|1|50|1|1|50|1|1|50|1|1|50|1|1|50|1|1|50|1|1|0|99|99|0|99|99",
       true,
       false,
       {"0", "10", "10"},
       {"1", "1", "1", "1", "1", "1", "1", "1", "1", "1"}},
      {"fractions", "50|0.1|0.5|50|0.2|0.25", true, false, {"0", "0.3", "0.75"}, {"0.1", "0.2"}},
      {"blanks around a number", "50| 5 |1|50|6|1", true, false, {"0", "11", "2"}, {" 5 ", "6"}},
      {"an empty field adds nothing", "50||1|40|6|", true, false, {"10", "6", "1"}, {"", "6"}},
  };
  for (const TotalsCase& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_EQ(Read(row.reply, 50), std::nullopt);
    EXPECT_EQ(table_.HaveReadings, row.haveReadings);
    EXPECT_EQ(Totals(), row.totals);
    for (const sampling::CellValue& total : table_.Totals)
      EXPECT_EQ(total.IsEmpty(), row.totalsEmpty);
    EXPECT_EQ(Column(1), Padded(row.energy));
  }
}

TEST_F(ReadPopulationTest, EmptyReplyAfterASampleEmptiesEveryCell) {
  // Fills two rows first; on a new table the check below could pass without the second read
  // clearing anything.
  ASSERT_EQ(Read("1|2|3|4|5|6", 9), std::nullopt);
  ASSERT_EQ(Read("", 9), std::nullopt);
  for (const auto& cells : table_.Readings) {
    for (const sampling::CellValue& cell : cells)
      EXPECT_EQ(cell, sampling::CellValue::Text(""));
  }
}

TEST_F(ReadPopulationTest, BirthNotANumberKeepsTheEarlierRowsConvertedAndThePreviousTotals) {
  // Leaves totals of 10, 1 and 1 for the failing read to preserve.
  ASSERT_EQ(Read("10|1|1", 20), std::nullopt);
  // Row 0 becomes 100 - 90 = 10, then x stops the conversion. All fields were stored as text
  // before that, so row 2 already shows this reply's 95 and 7.
  EXPECT_EQ(Read("90|5|1|x|6|2|95|7|3", 100), core::kTypeMismatch);
  EXPECT_TRUE(table_.HaveReadings);
  EXPECT_EQ(table_.Readings[0][0], sampling::CellValue::Number(10));
  EXPECT_EQ(table_.Readings[1][0], sampling::CellValue::Text("x"));
  EXPECT_EQ(table_.Readings[2][0], sampling::CellValue::Text("95"));  // never reached
  EXPECT_EQ(table_.Readings[2][1], sampling::CellValue::Text("7"));
  // Adding up starts only once every birth is converted, so these are still the sums of the first
  // read.
  EXPECT_EQ(Totals(), (std::vector<std::string>{"10", "1", "1"}));
  EXPECT_EQ(engine_.LiveHandles(), 0);
  EXPECT_TRUE(box_.texts.empty());  // not a failure of the engine link
}

TEST_F(ReadPopulationTest, EnergyNotANumberLeavesTheTotalsPartlySummed) {
  ASSERT_EQ(Read("10|1|1", 20), std::nullopt);
  // The ages 10, 5 and 20 add up to 35 in full. The energy sum stops at y with the 5 before it,
  // and the speed total takes in neither the 2 nor the 3.
  EXPECT_EQ(Read("90|5|1|95|y|2|80|7|3", 100), core::kTypeMismatch);
  EXPECT_EQ(table_.Readings[2][0], sampling::CellValue::Number(20));  // every age was computed
  EXPECT_TRUE(table_.Totals[0].IsNumber());
  EXPECT_EQ(Totals(), (std::vector<std::string>{"35", "5", "1"}));
}

TEST_F(ReadPopulationTest, EngineFailureLeavesTheTableAndClearsHaveReadings) {
  ASSERT_EQ(Read("10|1|1", 20), std::nullopt);
  // The reply passed below does not matter, as the request fails before it can be used.
  engine_.SetFault(Engine::Method::kRequestCommand, Engine::Fault::kError);
  EXPECT_EQ(Read("", 30), core::kEngineCallFailed);
  // The flag speaks for the latest read, so it drops although the cells and totals still hold the
  // sample taken at 20.
  EXPECT_FALSE(table_.HaveReadings);
  EXPECT_EQ(table_.Readings[0][0], sampling::CellValue::Number(10));
  EXPECT_EQ(table_.Readings[0][1], sampling::CellValue::Text("1"));
  EXPECT_EQ(Totals(), (std::vector<std::string>{"10", "1", "1"}));
  EXPECT_EQ(box_.texts, std::vector<std::string>{"Could not execute macro."});
  EXPECT_EQ(engine_.LiveHandles(), 0);
  EXPECT_EQ(engine_.LiveObjects(), 0);
}

}  // namespace
