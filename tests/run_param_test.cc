/*
 * Checks the calls that write and read parameter sets in sys_run_param, and the two readers that
 * look into a set's ps1 text. The fixture seeds and inspects the table through db_, past the
 * library, so a fault in a writer cannot hide behind a matching fault in a reader. Recorded
 * statements pin the SQL and its order. The two writers are held apart: SetRunParam returns a
 * count and updates a stored set key by key, while SetModRunParam returns 1 or 0 and writes with
 * one statement. The ps1 tests store a text for set 7 and then call the reader on it.
 */
#include <cstddef>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lorvex/frame_service.h>

#include "store_test_support.h"
#include "test_database.h"

namespace {

typedef std::map<std::string, std::string> ParamMap;
typedef std::vector<std::vector<std::string>> Rows;

// Listed in column order, with ps10 last. A ParamMap would sort ps10 right after ps1, so the full
// insert's column list cannot be built from a map.
const char* const kTextParameters[] = {"ps1", "ps2", "ps3", "ps4", "ps5",
                                       "ps6", "ps7", "ps8", "ps9", "ps10"};

// The four ways a value reaches sys_run_param: each of the two writers,
// into a new set (its insert) and into a stored one (its update).
struct WritePath {
  const char* name;
  // Both writers give 1 for a map of one valid key, SetRunParam as its count and SetModRunParam as
  // its success code, so WriteOne can expect the same result from either.
  int (*write)(int param_id, const ParamMap& params);
  // True when set 7 must be absent before the call. The writers look the set up first, and what
  // they find decides between insert and update.
  bool new_set;
};
const WritePath kWritePaths[] = {
    {"SetRunParam insert", &FRAME_SERVICE::SetRunParam, true},
    {"SetRunParam update", &FRAME_SERVICE::SetRunParam, false},
    {"SetModRunParam insert", &FRAME_SERVICE::SetModRunParam, true},
    {"SetModRunParam update", &FRAME_SERVICE::SetModRunParam, false},
};

class RunParamTest : public DatabaseTest {
 protected:
  // Stores a parameter set past the library: `columns` and `values` are SQL
  // lists that follow param_id.
  void InsertSet(int param_id, const std::string& columns = "",
                 const std::string& values = "") const {
    // The lists are pasted in as SQL, so a text needs its own quotes and NULL can be given.
    // InsertSet(8, "pi2", "1") runs "insert into sys_run_param(param_id, pi2) values(8, 1)";
    // without lists only param_id is named.
    db_.Exec("insert into sys_run_param(param_id" + (columns.empty() ? "" : ", " + columns) +
             ") values(" + std::to_string(param_id) + (values.empty() ? "" : ", " + values) + ")");
  }
  std::string Column(int param_id, const std::string& column) const {
    return db_.Value("select " + column +
                     " from sys_run_param where param_id = " + std::to_string(param_id));
  }
  // The fixed order lets a test compare a snapshot from before a call with one from after it.
  Rows Table() const { return db_.Rows("select * from sys_run_param order by rowid"); }
  // Writes `value` into parameter `name` of set 7 by `path`, into a set
  // that holds nothing else.
  void WriteOne(const WritePath& path, const std::string& name, const std::string& value) const {
    // Without this, the row left by the previous value would turn an insert path into an update.
    db_.Exec("delete from sys_run_param");
    if (!path.new_set) InsertSet(7);
    EXPECT_EQ(1, path.write(7, {{name, value}})) << path.name;
  }
  // `ps1` is an SQL literal, quotes included, so that a caller can store "''" and "NULL" as two
  // different cases.
  void StorePs1(const std::string& ps1) const {
    db_.Exec("delete from sys_run_param");
    InsertSet(7, "ps1", ps1);
  }
};

// "param_id, pi1 … pi10, ps1 … ps10" as the columns of the full insert.
std::string AllParameterColumns() {
  // No space follows the commas, because the result is compared with the recorded statement
  // character by character.
  std::string columns = "param_id";
  for (int i = 1; i <= 10; ++i) columns += ",pi" + std::to_string(i);
  for (const char* name : kTextParameters) columns += std::string(",") + name;
  return columns;
}

// The keys that name a column start as "x", so a key that was never read would show. A NULL comes
// back as "0" from an integer column and as empty text from a text column. param_id is a column
// too, but it is not accepted as a key, and PI1 shows that case matters.
TEST_F(RunParamTest, GetRunParamReadsEachColumnKeyByItselfAndLeavesOtherKeys) {
  InsertSet(7, "pi1, pi2, pi3, ps1, ps2, mod_id", "42, -5, NULL, 'abc', NULL, 4");
  // A read that lost its restriction to param_id would meet this row as well.
  InsertSet(8, "pi1, ps1", "1, 'other set'");
  ParamMap params = {
      {"pi1", "x"},
      {"pi2", "x"},
      {"pi3", "x"},
      {"ps1", "x"},
      {"ps2", "x"},
      {"mod_id", "x"},
      {"speed", "kept"},
      {"param_id", "kept"},
      {"PI1", "kept"},
      {"ps11", "kept"},
      {"pi1 from sys_run_param; --", "kept"},
  };
  StatementRecorder recorder;
  // The six are mod_id, pi1, pi2, pi3, ps1 and ps2; NULL columns count as read.
  EXPECT_EQ(6, FRAME_SERVICE::GetRunParam(7, params));
  EXPECT_EQ((ParamMap{
                {"pi1", "42"},
                {"pi2", "-5"},
                {"pi3", "0"},
                {"ps1", "abc"},
                {"ps2", ""},
                {"mod_id", "4"},
                {"speed", "kept"},
                {"param_id", "kept"},
                {"PI1", "kept"},
                {"ps11", "kept"},
                {"pi1 from sys_run_param; --", "kept"},
            }),
            params);
  // In the map's order; keys that name no column run nothing.
  EXPECT_EQ((std::vector<std::string>{
                "select mod_id from sys_run_param where param_id = 7 ",
                "select pi1 from sys_run_param where param_id = 7 ",
                "select pi2 from sys_run_param where param_id = 7 ",
                "select pi3 from sys_run_param where param_id = 7 ",
                "select ps1 from sys_run_param where param_id = 7 ",
                "select ps2 from sys_run_param where param_id = 7 ",
            }),
            recorder.Take());
}

TEST_F(RunParamTest, GetRunParamReadsNothingUnlessTheSetHasExactlyOneRow) {
  InsertSet(7, "pi1, ps1", "1, 'a'");
  InsertSet(7, "pi1, ps1", "2, 'b'");
  const ParamMap kept = {{"pi1", "kept"}, {"ps1", "kept"}};
  // Set 7 has two rows and set 8 has none. Both give 0, and the caller's values stay.
  for (const int param_id : {7, 8}) {
    ParamMap params = kept;
    EXPECT_EQ(0, FRAME_SERVICE::GetRunParam(param_id, params)) << param_id;
    EXPECT_EQ(kept, params);
  }
}

// With the file gone, a refusal that came after opening the database would meet a different
// failure. The codes differ by call: -3 from GetRunParam and SetRunParam, 0 from SetModRunParam.
TEST_F(RunParamTest, EmptyMapsAreRefusedBeforeTheDatabaseIsOpened) {
  RemoveDatabaseFile(db_);
  DebugOutputCapture debug;
  ParamMap params;
  EXPECT_EQ(-3, FRAME_SERVICE::GetRunParam(7, params));
  EXPECT_EQ(-3, FRAME_SERVICE::SetRunParam(7, params));
  EXPECT_EQ(0, FRAME_SERVICE::SetModRunParam(7, params));
  EXPECT_TRUE(params.empty());
  // One text for three calls: SetModRunParam is the one that emits it, even when it refuses the
  // map.
  EXPECT_EQ(std::vector<std::string>{"sssssss"}, debug.Take());
}

// A new set gets a value in each parameter column: those not in the map become 0 or empty text,
// not NULL.
TEST_F(RunParamTest, SetRunParamInsertsEveryParameterForANewSet) {
  // Another set's row must not make set 7 look stored.
  InsertSet(8, "pi2", "1");
  StatementRecorder recorder;
  // The result is the size of the map, 4, although just pi2 and ps4 reach the row.
  EXPECT_EQ(4, FRAME_SERVICE::SetRunParam(
                   7, {{"pi2", "7"}, {"ps4", "x"}, {"speed", "1"}, {"mod_id", "4"}}));
  // After param_id 7 come ten integers, with the 7 of pi2 second, and then ten texts, with the 'x'
  // of ps4 fourth.
  const std::string kInsert = "insert into sys_run_param(" + AllParameterColumns() +
                              ") values(7,0,7,0,0,0,0,0,0,0,0,'','','','x','','','','','','')";
  EXPECT_EQ((std::vector<std::string>{"select * from sys_run_param where param_id = 7", kInsert}),
            recorder.Take());
  // Neither speed nor mod_id is stored: mod_id keeps the table's default.
  EXPECT_EQ((Rows{{"7", "0", "7", "0", "0", "0", "0", "0", "0", "0", "0",
                   "",  "",  "",  "x", "",  "",  "",  "",  "",  "",  "NULL"}}),
            db_.Rows("select * from sys_run_param where param_id = 7"));
}

// On a stored set each key gets its own look-up and its own update, in the map's order. Here
// mod_id is written, which the insert for a new set does not do.
TEST_F(RunParamTest, SetRunParamUpdatesAnExistingSetKeyByKey) {
  InsertSet(7, "pi1, ps1, mod_id", "1, 'old', 3");
  InsertSet(8, "pi1, ps1, mod_id", "1, 'old', 3");
  StatementRecorder recorder;
  // Five keys are given and four counted: speed names no column, runs no statement and is left out
  // of the count, unlike on the insert path.
  EXPECT_EQ(
      4, FRAME_SERVICE::SetRunParam(
             7, {{"pi1", "abc"}, {"pi2", "7"}, {"ps4", "it's"}, {"speed", "1"}, {"mod_id", "9"}}));
  EXPECT_EQ((std::vector<std::string>{
                "select * from sys_run_param where param_id = 7",
                "select mod_id from sys_run_param where param_id = 7 ",
                "update sys_run_param set mod_id=9 where param_id = 7",
                "select pi1 from sys_run_param where param_id = 7 ",
                "update sys_run_param set pi1=0 where param_id = 7",
                "select pi2 from sys_run_param where param_id = 7 ",
                "update sys_run_param set pi2=7 where param_id = 7",
                "select ps4 from sys_run_param where param_id = 7 ",
                "update sys_run_param set ps4='it''s' where param_id = 7",
            }),
            recorder.Take());
  // ps1 stays "old" because the map does not name it, and the row of set 8 is unchanged.
  EXPECT_EQ((Rows{{"0", "7", "old", "it's", "9"}, {"1", "NULL", "old", "NULL", "3"}}),
            db_.Rows("select pi1, pi2, ps1, ps4, mod_id from sys_run_param order by param_id"));
}

// Two rows are neither a new set nor one that can be updated key by key, so the call gives 0.
// SetModRunParam, in contrast, rewrites both rows of such a set.
TEST_F(RunParamTest, SetRunParamOnASetOfTwoRowsWritesNothing) {
  InsertSet(7, "pi1", "1");
  InsertSet(7, "pi1", "2");
  const Rows before = Table();
  EXPECT_EQ(0, FRAME_SERVICE::SetRunParam(7, {{"pi1", "5"}, {"ps1", "x"}}));
  EXPECT_EQ(before, Table());
}

// Without a transaction, a key that fails leaves the keys around it written.
TEST_F(RunParamTest, SetRunParamCountsAFailedKeyAndGoesOn) {
  InsertSet(7, "pi1, pi2, pi3, ps1", "1, 2, 3, 'old'");
  // The condition holds just for an update that changes pi2. The updates of pi1 and pi3 leave pi2
  // equal to its old value and pass.
  RefuseWrites(db_, "update", "sys_run_param", "new.pi2 is not old.pi2");
  // The length 9 keeps the NUL and what follows it; built from the literal alone, the string would
  // end at "cut". pi2 is refused by the database and ps1 fails for its NUL, which leaves two of
  // the four keys.
  EXPECT_EQ(
      2, FRAME_SERVICE::SetRunParam(
             7, {{"pi1", "5"}, {"pi2", "6"}, {"pi3", "7"}, {"ps1", std::string("cut\0short", 9)}}));
  EXPECT_EQ((Rows{{"5", "2", "7", "old"}}),
            db_.Rows("select pi1, pi2, pi3, ps1 from sys_run_param"));
}

// The text with a NUL is tried before writes are refused, so each cause is seen by itself. A
// failed insert gives -1, which keeps it apart from the 0 for a set of two rows.
TEST_F(RunParamTest, SetRunParamWhoseInsertFailsGivesMinusOne) {
  EXPECT_EQ(-1, FRAME_SERVICE::SetRunParam(7, {{"ps1", std::string("cut\0short", 9)}}));
  RefuseWrites(db_, "insert", "sys_run_param");
  EXPECT_EQ(-1, FRAME_SERVICE::SetRunParam(7, {{"pi1", "1"}}));
  EXPECT_TRUE(Table().empty());
}

// The insert names just the given keys, so the other columns stay NULL instead of getting 0 or
// empty text as SetRunParam would store. The result is 1 however many keys were written, and
// mod_id is accepted for a new set.
TEST_F(RunParamTest, SetModRunParamInsertsTheGivenColumnsForANewSet) {
  DebugOutputCapture debug;
  StatementRecorder recorder;
  EXPECT_EQ(1, FRAME_SERVICE::SetModRunParam(7, {{"pi1", "5"}, {"ps1", "a"}}));
  EXPECT_EQ(
      (std::vector<std::string>{"select param_id from sys_run_param where param_id = 7",
                                "insert into sys_run_param(param_id,pi1,ps1) values(7, 5, 'a')"}),
      recorder.Take());
  // The debugger text also accompanies a call that succeeds.
  EXPECT_EQ(std::vector<std::string>{"sssssss"}, debug.Take());
  EXPECT_EQ(1, FRAME_SERVICE::SetModRunParam(9, {{"mod_id", "4"}, {"ps2", "b"}}));
  EXPECT_EQ((std::vector<std::string>{
                "select param_id from sys_run_param where param_id = 9",
                "insert into sys_run_param(param_id,mod_id,ps2) values(9, 4, 'b')"}),
            recorder.Take());

  EXPECT_EQ((Rows{{"5", "NULL", "a", "NULL", "NULL"}}),
            db_.Rows("select pi1, pi2, ps1, ps2, mod_id from sys_run_param where param_id = 7"));
  EXPECT_EQ((Rows{{"4", "b", "NULL"}}),
            db_.Rows("select mod_id, ps2, ps1 from sys_run_param where param_id = 9"));

  // The number is a mod_id, not a param_id: set 9 was stored with mod_id 4 and goes, while set 7
  // has NULL there and stays. The second call finds nothing to delete and still gives 1.
  EXPECT_EQ(1, FRAME_SERVICE::ClearModRunParam(4));
  EXPECT_EQ(1, FRAME_SERVICE::ClearModRunParam(4));
  EXPECT_EQ((Rows{{"7"}}), db_.Rows("select param_id from sys_run_param"));
}

// One statement carries all the given keys, so the rows of the set change together. Both rows of
// set 7 take the new pi1 and ps1, ps2 keeps its value because it is not in the map, and set 8 is
// left alone.
TEST_F(RunParamTest, SetModRunParamUpdatesEveryRowOfAnExistingSet) {
  InsertSet(7, "pi1, ps1, ps2", "1, 'old', 'kept'");
  InsertSet(7, "pi1, ps1, ps2", "2, 'old', 'kept'");
  InsertSet(8, "pi1, ps1, ps2", "3, 'old', 'kept'");
  StatementRecorder recorder;
  EXPECT_EQ(1, FRAME_SERVICE::SetModRunParam(7, {{"pi1", "6"}, {"ps1", "it's"}}));
  EXPECT_EQ(
      (std::vector<std::string>{"select param_id from sys_run_param where param_id = 7",
                                "update sys_run_param set pi1=6, ps1='it''s' where param_id = 7"}),
      recorder.Take());
  EXPECT_EQ((Rows{{"6", "it's", "kept"}, {"6", "it's", "kept"}, {"3", "old", "kept"}}),
            db_.Rows("select pi1, ps1, ps2 from sys_run_param order by rowid"));
}

// The debugger text comes first, whatever follows.
TEST_F(RunParamTest, SetModRunParamRefusesAMapWithAKeyThatNamesNoColumn) {
  InsertSet(7, "pi1", "1");
  const Rows before = Table();
  DebugOutputCapture debug;
  StatementRecorder recorder;
  // One unknown key refuses the whole map: pi1 is valid in the first map and still must not be
  // written. The others try param_id, a key that contains SQL, and a column name in the wrong
  // case.
  for (const ParamMap& params :
       {ParamMap{{"pi1", "5"}, {"speed", "1"}}, ParamMap{{"param_id", "8"}},
        ParamMap{{"pi1=0, ps1", "x"}}, ParamMap{{"PS1", "x"}}}) {
    // The last key in map order is the offending one in each of these maps, so it identifies the
    // failing case.
    EXPECT_EQ(0, FRAME_SERVICE::SetModRunParam(7, params)) << params.rbegin()->first;
    EXPECT_EQ(std::vector<std::string>{"sssssss"}, debug.Take());
  }
  // No statement at all: the keys are checked before the set is looked up.
  EXPECT_TRUE(recorder.Take().empty());
  EXPECT_EQ(before, Table());
}

// Set 7 is stored and set 8 is not, so each cause is tried on the update and on the insert.
TEST_F(RunParamTest, SetModRunParamReportsEveryFailureWithZero) {
  InsertSet(7, "ps1", "'old'");
  const std::string cut("cut\0short", 9);
  EXPECT_EQ(0, FRAME_SERVICE::SetModRunParam(7, {{"ps1", cut}}));
  EXPECT_EQ(0, FRAME_SERVICE::SetModRunParam(8, {{"ps1", cut}}));
  // Placed after the first pair, so those two calls fail for the NUL alone.
  RefuseAllWrites(db_, "sys_run_param");
  EXPECT_EQ(0, FRAME_SERVICE::SetModRunParam(7, {{"ps1", "new"}}));
  EXPECT_EQ(0, FRAME_SERVICE::SetModRunParam(8, {{"ps1", "new"}}));
  EXPECT_EQ((Rows{{"7", "old"}}), db_.Rows("select param_id, ps1 from sys_run_param"));

  DebugOutputCapture debug;
  RemoveDatabaseFile(db_);
  EXPECT_EQ(0, FRAME_SERVICE::SetModRunParam(7, {{"ps1", "new"}}));
  EXPECT_EQ(std::vector<std::string>{"sssssss"}, debug.Take());
}

// Integer values are read from their text as atoi reads it, clamped to the
// int range, on every path that writes one.
TEST_F(RunParamTest, IntegerValuesAreReadAsAtoiClampedToTheIntRange) {
  // For example, "  \t-0042x" skips the blanks, takes the sign and the digits and stops at the x,
  // giving -42. In "- 5" no digit follows the sign, so the value is 0. 2147483648 is one above the
  // range and becomes 2147483647.
  static const struct {
    const char* text;
    const char* stored;
  } kTexts[] = {
      {"42", "42"},
      {"  \t-0042x", "-42"},
      {"+3", "3"},
      {"12abc", "12"},
      {"abc", "0"},
      {"", "0"},
      {"- 5", "0"},
      {"2147483647", "2147483647"},
      {"2147483648", "2147483647"},
      {"99999999999999999999", "2147483647"},
      {"-2147483648", "-2147483648"},
      {"-99999999999999999999", "-2147483648"},
  };
  for (const WritePath& path : kWritePaths) {
    for (const auto& c : kTexts) {
      WriteOne(path, "pi1", c.text);
      // Read straight from the table, so the clamping is shown to happen on writing and not in
      // GetRunParam.
      EXPECT_EQ(c.stored, Column(7, "pi1")) << path.name << ": \"" << c.text << "\"";
    }
  }
}

// Each value is checked twice, as the column holds it and as GetRunParam returns it, for ten
// parameters on four paths.
TEST_F(RunParamTest, AwkwardTextsRoundTripThroughEveryTextParameterOnEveryWritePath) {
  for (const WritePath& path : kWritePaths) {
    for (const char* name : kTextParameters) {
      ExpectAwkwardRoundTrip(
          db_, std::string(name) + " by " + path.name,
          [&](const std::string& value) { WriteOne(path, name, value); },
          [&] { return Column(7, name); },
          [&] {
            // The starting value makes a key that GetRunParam skipped differ from the expected
            // text.
            ParamMap params = {{name, "unread"}};
            EXPECT_EQ(1, FRAME_SERVICE::GetRunParam(7, params));
            return params[name];
          });
    }
  }
}

// A number that no case below expects, which keeps "not written" apart from a policy number of 0.
constexpr unsigned long kUntouched = 555;

// Key and name are searched as plain, case-sensitive text inside one element, and the first
// element that holds the key decides, even if a later one would fit better. The number is clamped
// before it becomes unsigned: "-99999999999" turns into -2147483648, whose 32 bits read
// 2147483648.
TEST_F(RunParamTest, GetModRunParamMatchesTheFirstElementThatHoldsTheKey) {
  static const struct {
    const char* ps1;
    const char* name;
    const char* key;
    // 2: the first element with the key also holds the name. 1: it does not, but the name is
    // elsewhere in the text. 3: no element holds the key, but the text holds the name. 0: the text
    // does not hold the name.
    int result;
    std::optional<unsigned long> policy_id;  // none: left as it was
  } kCases[] = {
      // Well-formed lists.
      {"<net name=\"a\" plcyId=\"123\"/><usb name=\"b\" plcyId=\"7\"/>", "a", "net", 2, 123},
      {"<net name=\"a\" plcyId=\"123\"/><usb name=\"b\" plcyId=\"7\"/>", "b", "usb", 2, 7},
      {"<net name=\"a\" plcyId=\"123\"/> text <usb name=\"b\" plcyId=\"7\"/>", "b", "usb", 2, 7},
      {"<usb name=\"x\"/><usb name=\"bee\" plcyId=\"7\"/>", "bee", "usb", 1, std::nullopt},
      {"<net name=\"a\"/>", "a", "net", 2, std::nullopt},
      {"<net name=\"a\" plcyId=\"123\">", "a", "net", 2, std::nullopt},
      {"<net name=\"a\" plcyId=\"3\" plcyId=\"4\"/>", "a", "net", 2, 3},
      {"<net name=\"a\" plcyId=\"\"/>", "a", "net", 2, 0},
      {"<net name=\"a\" plcyId=\"  42x\"/>", "a", "net", 2, 42},
      {"<net name=\"a\"/><usb/>", "a", "usb", 1, std::nullopt},
      {"<net name=\"a\"/><usb/>", "a", "disk", 3, std::nullopt},
      {"<net name=\"a\"/><usb/>", "z", "disk", 0, std::nullopt},
      {"<net name=\"a\"/>", "a", "NET", 3, std::nullopt},
      {"plain a net", "a", "net", 3, std::nullopt},
      {"plain a net", "z", "net", 0, std::nullopt},
      // The policy number as a 32-bit atol reads it, kept as its 32 bits.
      {"<n plcyId=\"-1\"/>", "n", "n", 2, 4294967295UL},
      {"<n plcyId=\"4294967296\"/>", "n", "n", 2, 2147483647UL},
      {"<n plcyId=\"2147483647\"/>", "n", "n", 2, 2147483647UL},
      {"<n plcyId=\"-2147483648\"/>", "n", "n", 2, 2147483648UL},
      {"<n plcyId=\"-99999999999\"/>", "n", "n", 2, 2147483648UL},
      // A '>' before the first '<' ends no element.
      {"a> <net name=\"a\" plcyId=\"5\"/>", "a", "net", 2, 5},
      {"net> <x/>", "z", "net", 0, std::nullopt},
      // A '<' without a later '>' is no element and ends the scan.
      {"<net name=\"a\" plcyId=\"5\"/", "a", "net", 3, std::nullopt},
      {"<x/><net name=\"a\" plcyId=\"5\"", "a", "net", 3, std::nullopt},
      {"<x/><net", "z", "net", 0, std::nullopt},
      // Only the matching element's own texts count.
      {"<net name=\"a\"><usb plcyId=\"9\"/>", "a", "net", 2, std::nullopt},
      {"<net name=\"a\" plcyId=\"5\"><usb/>", "a", "net", 2, std::nullopt},
      {"<net name=\"a\" \"/><usb plcyId=\"9\">", "a", "net", 2, std::nullopt},
      // An empty key or name is in every text.
      {"<net name=\"a\" plcyId=\"5\"/>", "a", "", 2, 5},
      {"<net name=\"a\" plcyId=\"5\"/>", "", "net", 2, 5},
      {"<usb/><net name=\"a\" plcyId=\"5\"/>", "a", "", 1, std::nullopt},
      {"no element", "", "", 3, std::nullopt},
      {"no element", "", "net", 3, std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.ps1) + " name=" + c.name + " key=" + c.key);
    StorePs1("'" + std::string(c.ps1) + "'");
    // Reset for each case, so a number from the case before cannot pass for this one's.
    unsigned long policy_id = kUntouched;
    EXPECT_EQ(c.result, FRAME_SERVICE::GetModRunParam(7, c.name, c.key, policy_id));
    EXPECT_EQ(c.policy_id.value_or(kUntouched), policy_id);
  }
}

TEST_F(RunParamTest, GetModRunParamWithoutAListGivesZero) {
  StatementRecorder recorder;
  unsigned long policy_id = kUntouched;
  EXPECT_EQ(0, FRAME_SERVICE::GetModRunParam(7, "a", "net", policy_id));
  EXPECT_EQ(std::vector<std::string>{"select * from sys_run_param where param_id = 7"},
            recorder.Take());
  for (const char* ps1 : {"''", "NULL"}) {
    StorePs1(ps1);
    // Empty name and key give 3 on a text without elements, so the 0 here comes from the empty
    // list itself and not from the search.
    EXPECT_EQ(0, FRAME_SERVICE::GetModRunParam(7, "", "", policy_id)) << ps1;
  }
  // A null name or key is never read.
  StorePs1("'<net name=\"a\" plcyId=\"5\"/>'");
  EXPECT_EQ(0, FRAME_SERVICE::GetModRunParam(7, nullptr, "net", policy_id));
  EXPECT_EQ(0, FRAME_SERVICE::GetModRunParam(7, "a", nullptr, policy_id));
  // One variable went through all the calls above, so none of them wrote to it.
  EXPECT_EQ(kUntouched, policy_id);
  // The first row of the set is the one read.
  InsertSet(7, "ps1", "'<usb name=\"a\" plcyId=\"6\"/>'");
  // The empty key matches the element of either row, so the number, 5 or 6, tells which row was
  // read.
  EXPECT_EQ(2, FRAME_SERVICE::GetModRunParam(7, "a", "", policy_id));
  EXPECT_EQ(5u, policy_id);
}

// Get refills m_buffer on each call, so Untouched and Holds judge the latest call only.
class NetDocSafePolicyTest : public RunParamTest {
 protected:
  // Must not occur in a stored text, or an overwritten byte could look untouched.
  static constexpr char kCanary = '#';

  // Calls GetNetDocSafePolicy with a canary-filled buffer of `capacity`
  // bytes, declaring `size` of them, and returns its result; `size` must
  // come back unchanged.
  int Get(std::size_t capacity, unsigned long size) {
    // With a capacity above the declared size, a write past that size lands in the spare bytes,
    // where the comparisons below see it.
    m_buffer.assign(capacity, kCanary);
    const unsigned long declared = size;
    const int result = FRAME_SERVICE::GetNetDocSafePolicy(7, m_buffer.data(), size);
    EXPECT_EQ(declared, size);
    return result;
  }
  bool Untouched() const { return m_buffer == std::vector<char>(m_buffer.size(), kCanary); }
  // The buffer holds `text`, its NUL and canaries after them.
  bool Holds(const std::string& text) const {
    std::vector<char> expected(m_buffer.size(), kCanary);
    // The added 1 copies the NUL. The buffer must therefore be longer than `text`, or this copy
    // would run past `expected`.
    std::memcpy(expected.data(), text.c_str(), text.size() + 1);
    return m_buffer == expected;
  }

  std::vector<char> m_buffer;
};

// The text has 26 characters: a size of 26 leaves no room for the NUL and gives 0, and 27 is the
// smallest that gives 1.
TEST_F(NetDocSafePolicyTest, CopiesPs1OnlyWhenItFitsWithItsNul) {
  const std::string ps1 = "<doc name=\"a\" plcyId=\"1\"/>";
  StorePs1("'" + ps1 + "'");
  const unsigned long len = static_cast<unsigned long>(ps1.size());
  const struct {
    unsigned long size;
    int result;
  } kSizes[] = {{0, 0}, {1, 0}, {len - 1, 0}, {len, 0}, {len + 1, 1}, {len + 9, 1}};
  for (const auto& c : kSizes) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(c.result, Get(len + 16, c.size));
    // A refused copy writes nothing, neither a shortened text nor a lone NUL.
    EXPECT_TRUE(c.result == 1 ? Holds(ps1) : Untouched());
  }
  // An exact fit into a buffer of exactly that size.
  EXPECT_EQ(1, Get(len + 1, len + 1));
  EXPECT_TRUE(Holds(ps1));

  unsigned long size = 64;
  // The declared 64 would hold the text, so the null buffer alone causes the 0.
  EXPECT_EQ(0, FRAME_SERVICE::GetNetDocSafePolicy(7, nullptr, size));
  EXPECT_EQ(64u, size);
}

// The text has 1048576 characters, so the limit lies between that size and 1048577, as for a short
// text. A fixed intermediate buffer would show here as a cut copy.
TEST_F(NetDocSafePolicyTest, CopiesAMebibyteWhole) {
  const std::string ps1(std::size_t{1} << 20, 'p');
  StorePs1("'" + ps1 + "'");
  EXPECT_EQ(0, Get(ps1.size() + 8, static_cast<unsigned long>(ps1.size())));
  EXPECT_TRUE(Untouched());
  EXPECT_EQ(1, Get(ps1.size() + 8, static_cast<unsigned long>(ps1.size() + 1)));
  EXPECT_TRUE(Holds(ps1));
}

TEST_F(NetDocSafePolicyTest, WithoutAPs1ItLeavesTheBuffer) {
  // No row of set 7 exists yet.
  EXPECT_EQ(0, Get(32, 32));
  for (const char* ps1 : {"''", "NULL"}) {
    StorePs1(ps1);
    EXPECT_EQ(0, Get(32, 32)) << ps1;
    EXPECT_TRUE(Untouched());
  }
  // The first row of the set is the one read.
  StorePs1("'first'");
  InsertSet(7, "ps1", "'second'");
  EXPECT_EQ(1, Get(32, 32));
  EXPECT_TRUE(Holds("first"));
}

}  // namespace
