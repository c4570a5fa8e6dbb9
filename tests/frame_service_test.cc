/*
 * Checks the FRAME_SERVICE functions, which keep a register of services and modules, against the
 * tables behind them. InsertService and InsertModule place rows by plain SQL, independently of the
 * functions under test, while other tests store records through the Add functions; results are
 * compared through the library's readers and through db_. For the register calls 1 or more means
 * success or a count, 0 no match, -1 a failed statement, -2 a failed open and -3 an empty handle.
 * Some run-parameter calls depart from these codes, as the last test lists.
 */
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lorvex/frame_service.h>

#include "core/record_of.h"
#include "store_records.h"
#include "store_test_support.h"
#include "test_database.h"

namespace {

using Local_DB::LocModule;
using Local_DB::LocService;
typedef std::vector<std::vector<std::string>> Rows;
// Run parameters by column name, such as pi1 or ps1, with each value as text.
typedef std::map<std::string, std::string> ParamMap;

class FrameServiceTest : public DatabaseTest {
 protected:
  // The text goes into the statement as it stands, so the caller writes nine SQL values in the
  // column order given here and quotes texts itself. This allows values that a LocService cannot
  // carry, such as NULL or -1 in a flag.
  void InsertService(const std::string& values) const {
    db_.Exec(
        "insert into loc_service(svc_id, mod_id, svc_name, must_alive, start_init, svc_load_seq, "
        "run_param, entry_name, print_log) values(" +
        values + ")");
  }
  // Takes six values, under the same rules as InsertService.
  void InsertModule(const std::string& values) const {
    db_.Exec(
        "insert into loc_module(mod_id, if_load, if_must_load, mod_load_seq, image_name, "
        "mod_type) values(" +
        values + ")");
  }
};

// A plain TEST without the fixture, since no database is involved. The lookups by id leave a
// record untouched when nothing matches, so these defaults are what a caller with a new record
// then sees.
TEST(FrameServiceRecords, StartEmpty) {
  const KtHandle<LocService> service(new LocService);
  const LocService& s = RecordOf(service);
  EXPECT_EQ(0, s.svc_id);
  EXPECT_EQ(0, s.mod_id);
  EXPECT_EQ("", s.svc_name);
  EXPECT_FALSE(s.must_alive);
  EXPECT_FALSE(s.start_init);
  EXPECT_EQ(0, s.svc_load_seq);
  EXPECT_EQ("", s.run_param);
  EXPECT_EQ("", s.entry_name);
  EXPECT_FALSE(s.print_log);
  const KtHandle<LocModule> module(new LocModule);
  const LocModule& m = RecordOf(module);
  EXPECT_EQ(0, m.mod_id);
  EXPECT_FALSE(m.if_load);
  EXPECT_FALSE(m.if_must_load);
  EXPECT_EQ(0, m.mod_load_seq);
  EXPECT_EQ("", m.image_name);
  EXPECT_EQ(0, m.mod_type);
}

TEST_F(FrameServiceTest, AnAddedServiceReadsBackWithEveryField) {
  const KtHandle<LocService> service = MakeService(5, 2, "Guard");
  ASSERT_EQ(1, FRAME_SERVICE::AddLocService(service));
  // The row is read in table order: true and false are stored as 1 and 0, and the load sequence
  // keeps its negative sign.
  EXPECT_EQ((Rows{{"5", "2", "Guard", "1", "0", "-4", "-run Guard", "GuardEntry", "1"}}),
            db_.Rows("select * from loc_service"));

  std::vector<KtHandle<LocService>> services;
  ASSERT_EQ(1, FRAME_SERVICE::GetAllService(services));
  ASSERT_EQ(1u, services.size());
  ExpectSameService(RecordOf(service), RecordOf(services[0]));
  EXPECT_EQ(1, services[0]->GetRef());

  KtHandle<LocService> found(new LocService);
  // Remembers which record the handle held. GetLocServiceById must fill that record in place, so
  // other handles to it see the new values too.
  LocService* const record = &RecordOf(found);
  ASSERT_EQ(1, FRAME_SERVICE::GetLocServiceById(5, found));
  EXPECT_EQ(record, &RecordOf(found));
  ExpectSameService(RecordOf(service), RecordOf(found));
}

TEST_F(FrameServiceTest, AnAddedModuleReadsBackWithEveryField) {
  const KtHandle<LocModule> module = MakeModule(9, "guard.dll");
  ASSERT_EQ(1, FRAME_SERVICE::AddLocModule(module));
  EXPECT_EQ((Rows{{"9", "1", "0", "3", "guard.dll", "-2"}}), db_.Rows("select * from loc_module"));

  std::vector<KtHandle<LocModule>> modules;
  ASSERT_EQ(1, FRAME_SERVICE::GetAllModule(modules));
  ASSERT_EQ(1u, modules.size());
  ExpectSameModule(RecordOf(module), RecordOf(modules[0]));

  KtHandle<LocModule> found(new LocModule);
  ASSERT_EQ(1, FRAME_SERVICE::GetLocModuleById(9, found));
  ExpectSameModule(RecordOf(module), RecordOf(found));
}

TEST_F(FrameServiceTest, ListReadersEmptyTheVectorFirstAndKeepTheRowOrder) {
  InsertService("1, 7, 'a', 0, 0, 0, '', '', 0");
  InsertService("2, 8, 'b', 0, 0, 0, '', '', 0");
  InsertService("3, 7, 'c', 0, 0, 0, '', '', 0");
  InsertModule("7, 0, 0, 0, 'seven.dll', 0");
  InsertModule("8, 0, 0, 0, 'eight.dll', 0");

  // A leftover element shows that the list readers start from an empty vector, unlike
  // EVENT_LOG::GetSecEventNoUpload, which appends. The result is therefore the number of rows
  // read.
  std::vector<KtHandle<LocService>> services = {MakeService(99, 99, "stale")};
  ASSERT_EQ(3, FRAME_SERVICE::GetAllService(services));
  ASSERT_EQ(3u, services.size());
  EXPECT_EQ("a", services[0]->svc_name);
  EXPECT_EQ("b", services[1]->svc_name);
  EXPECT_EQ("c", services[2]->svc_name);

  std::vector<KtHandle<LocModule>> modules = {MakeModule(99, "stale")};
  ASSERT_EQ(2, FRAME_SERVICE::GetAllModule(modules));
  ASSERT_EQ(2u, modules.size());
  EXPECT_EQ("seven.dll", modules[0]->image_name);
  EXPECT_EQ("eight.dll", modules[1]->image_name);

  std::vector<int> ids = {99};
  // Services 1 and 3 belong to module 7 and service 2 to module 8. For module 9 the result is 0,
  // and the ids from this call are gone as well.
  ASSERT_EQ(2, FRAME_SERVICE::EnumServiceID(7, ids));
  EXPECT_EQ((std::vector<int>{1, 3}), ids);
  EXPECT_EQ(0, FRAME_SERVICE::EnumServiceID(9, ids));
  EXPECT_TRUE(ids.empty());

  db_.Exec("delete from loc_service; delete from loc_module;");
  EXPECT_EQ(0, FRAME_SERVICE::GetAllService(services));
  EXPECT_TRUE(services.empty());
  EXPECT_EQ(0, FRAME_SERVICE::GetAllModule(modules));
  EXPECT_TRUE(modules.empty());
}

// A flag is true when its stored value is greater than 0, through every
// reader of a record.
TEST_F(FrameServiceTest, FlagsReadTrueOnlyAboveZero) {
  // The rule is greater than 0 and not unequal to 0, so -1 reads as false. Null and a text without
  // a leading number count as 0, while '3x' counts as 3 and reads as true.
  static const struct {
    const char* stored;
    bool flag;
  } kFlags[] = {{"1", true},     {"2", true},    {"-1", false}, {"0", false},
                {"NULL", false}, {"'x'", false}, {"'3x'", true}};
  for (const auto& c : kFlags) {
    SCOPED_TRACE(c.stored);
    db_.Exec("delete from loc_service; delete from loc_module;");
    const std::string s = c.stored;
    InsertService("5, 1, 'svc', " + s + ", " + s + ", 0, '', '', " + s);
    InsertModule("1, " + s + ", " + s + ", 0, 'm.dll', 0");

    std::vector<KtHandle<LocService>> services;
    ASSERT_EQ(1, FRAME_SERVICE::GetAllService(services));
    KtHandle<LocService> service(new LocService);
    ASSERT_EQ(1, FRAME_SERVICE::GetLocServiceById(5, service));
    // The list reader and the lookup by id are both checked, as either could convert a flag in its
    // own way.
    for (const LocService* read : {&RecordOf(services[0]), &RecordOf(service)}) {
      EXPECT_EQ(c.flag, read->must_alive);
      EXPECT_EQ(c.flag, read->start_init);
      EXPECT_EQ(c.flag, read->print_log);
    }
    std::vector<KtHandle<LocModule>> modules;
    ASSERT_EQ(1, FRAME_SERVICE::GetAllModule(modules));
    KtHandle<LocModule> module(new LocModule);
    ASSERT_EQ(1, FRAME_SERVICE::GetLocModuleById(1, module));
    for (const LocModule* read : {&RecordOf(modules[0]), &RecordOf(module)}) {
      EXPECT_EQ(c.flag, read->if_load);
      EXPECT_EQ(c.flag, read->if_must_load);
    }
  }
}

TEST_F(FrameServiceTest, SingleValueReadersPresetTheirOutputAndReadTheFirstRow) {
  // Two services share id 5 and two modules share id 7, so the readers have to choose, and they
  // take the row that was inserted first. Service 6 has a null name.
  InsertService("5, 7, 'first', 0, 0, 0, '', '', 0");
  InsertService("5, 8, 'second', 0, 0, 0, '', '', 0");
  InsertService("6, 9, NULL, 0, 0, 0, '', '', 0");
  InsertModule("7, 0, 0, 0, 'first.dll', 0");
  InsertModule("7, 0, 0, 0, 'second.dll', 0");

  std::string name = "kept";
  EXPECT_EQ(1, FRAME_SERVICE::GetServiceName(5, name));
  EXPECT_EQ("first", name);
  name = "kept";
  // A null name and a missing service both give an empty text; only the result, 1 or 0, tells them
  // apart.
  EXPECT_EQ(1, FRAME_SERVICE::GetServiceName(6, name));
  EXPECT_EQ("", name);
  name = "kept";
  EXPECT_EQ(0, FRAME_SERVICE::GetServiceName(4, name));
  EXPECT_EQ("", name);

  std::string image = "kept";
  EXPECT_EQ(1, FRAME_SERVICE::GetModuleImageName(7, image));
  EXPECT_EQ("first.dll", image);
  image = "kept";
  EXPECT_EQ(0, FRAME_SERVICE::GetModuleImageName(8, image));
  EXPECT_EQ("", image);

  int mod_id = 0;
  EXPECT_EQ(1, FRAME_SERVICE::GetModuleID(5, mod_id));
  EXPECT_EQ(7, mod_id);
  // Set to 0 so that the preset is visible: without a match the call leaves -1, which no service
  // of this test has as its module.
  mod_id = 0;
  EXPECT_EQ(0, FRAME_SERVICE::GetModuleID(4, mod_id));
  EXPECT_EQ(-1, mod_id);
}

TEST_F(FrameServiceTest, RecordReadersLeaveTheRecordWithoutAMatchAndTakeTheFirstRowOtherwise) {
  InsertModule("7, 1, 0, 1, 'first.dll', 10");
  InsertModule("7, 0, 1, 2, 'second.dll', 20");
  InsertService("5, 7, 'svc', 1, 1, 1, 'p', 'e', 1");

  const KtHandle<LocService> kept = MakeService(42, 43, "kept");
  // No service has id 6, so this record must come back field for field, in contrast to the
  // single-value readers, which overwrite their output even without a match.
  KtHandle<LocService> service = MakeService(42, 43, "kept");
  EXPECT_EQ(0, FRAME_SERVICE::GetLocServiceById(6, service));
  ExpectSameService(RecordOf(kept), RecordOf(service));

  KtHandle<LocModule> module = MakeModule(42, "kept");
  EXPECT_EQ(0, FRAME_SERVICE::GetLocModuleById(8, module));
  ExpectSameModule(RecordOf(MakeModule(42, "kept")), RecordOf(module));
  ASSERT_EQ(1, FRAME_SERVICE::GetLocModuleById(7, module));
  EXPECT_EQ(7, module->mod_id);
  EXPECT_EQ("first.dll", module->image_name);
  EXPECT_EQ(10, module->mod_type);
}

TEST_F(FrameServiceTest, InsertsTakeAnIdThatIsAlreadyStored) {
  // The tables accept a repeated id and the Add functions do not refuse or replace an existing
  // row, so each add yields a row of its own. A caller that wants to replace a record has to
  // delete the stored one first.
  ASSERT_EQ(1, FRAME_SERVICE::AddLocService(MakeService(5, 1, "one")));
  ASSERT_EQ(1, FRAME_SERVICE::AddLocService(MakeService(5, 2, "two")));
  ASSERT_EQ(1, FRAME_SERVICE::AddLocModule(MakeModule(1, "a.dll")));
  ASSERT_EQ(1, FRAME_SERVICE::AddLocModule(MakeModule(1, "b.dll")));
  EXPECT_EQ((Rows{{"one"}, {"two"}}), db_.Rows("select svc_name from loc_service"));
  EXPECT_EQ((Rows{{"a.dll"}, {"b.dll"}}), db_.Rows("select image_name from loc_module"));
}

TEST_F(FrameServiceTest, DeletesRemoveEveryRowOfTheIdAndNothingElse) {
  InsertService("5, 7, 'a', 0, 0, 0, '', '', 0");
  InsertService("5, 7, 'b', 0, 0, 0, '', '', 0");
  InsertService("6, 7, 'c', 0, 0, 0, '', '', 0");
  InsertModule("7, 0, 0, 0, 'seven.dll', 0");
  InsertModule("8, 0, 0, 0, 'eight.dll', 0");
  db_.Exec("insert into sys_run_param(param_id, mod_id) values(1, 7)");

  EXPECT_EQ(1, FRAME_SERVICE::DelLocService(5));
  // Nothing is left to delete the second time, yet the result is again 1. It reports success and
  // not a number of rows: the first call removed two and also gave 1.
  EXPECT_EQ(1, FRAME_SERVICE::DelLocService(5));
  EXPECT_EQ((Rows{{"c"}}), db_.Rows("select svc_name from loc_service"));

  // The module's services and run parameters stay.
  EXPECT_EQ(1, FRAME_SERVICE::DelLocModule(7));
  EXPECT_EQ((Rows{{"8"}}), db_.Rows("select mod_id from loc_module"));
  std::vector<int> ids;
  // Here 1 is a count: service 6 still names module 7, which is no longer stored. A caller that
  // removes a module has to remove its services and run parameters separately.
  EXPECT_EQ(1, FRAME_SERVICE::EnumServiceID(7, ids));
  EXPECT_EQ((std::vector<int>{6}), ids);
  EXPECT_EQ("1", db_.Value("select count(*) from sys_run_param"));
}

TEST_F(FrameServiceTest, EmptyHandlesAreRefusedBeforeTheDatabaseIsOpened) {
  // Without a file an attempt to open would give -2, so -3 shows that the handle is looked at
  // first. The lookups are included because they fill the caller's record and do not make one.
  RemoveDatabaseFile(db_);
  KtHandle<LocService> no_service;
  KtHandle<LocModule> no_module;
  EXPECT_EQ(-3, FRAME_SERVICE::AddLocService(no_service));
  EXPECT_EQ(-3, FRAME_SERVICE::AddLocModule(no_module));
  EXPECT_EQ(-3, FRAME_SERVICE::GetLocServiceById(1, no_service));
  EXPECT_EQ(-3, FRAME_SERVICE::GetLocModuleById(1, no_module));
}

// The statements of the register, as the engine receives them.
TEST_F(FrameServiceTest, StatementsReachTheEngineAsWritten) {
  std::vector<KtHandle<LocService>> services;
  std::vector<KtHandle<LocModule>> modules;
  std::vector<int> ids;
  std::string text;
  int number = 0;
  KtHandle<LocService> service(new LocService);
  KtHandle<LocModule> module(new LocModule);
  const struct {
    std::function<int()> call;
    const char* statement;
  } kCalls[] = {
      {[&] { return FRAME_SERVICE::GetAllService(services); }, "select * from loc_service"},
      {[&] { return FRAME_SERVICE::GetAllModule(modules); }, "select * from loc_module"},
      {[&] { return FRAME_SERVICE::EnumServiceID(-7, ids); },
       "select svc_id from loc_service where mod_id=-7"},
      {[&] { return FRAME_SERVICE::DelLocService(5); },
       "delete  from loc_service where svc_id = 5"},
      {[&] { return FRAME_SERVICE::DelLocModule(6); }, "delete  from loc_module where mod_id = 6"},
      {[&] { return FRAME_SERVICE::GetServiceName(5, text); },
       "select svc_name from loc_service where svc_id = 5"},
      {[&] { return FRAME_SERVICE::GetModuleImageName(6, text); },
       "select image_name from loc_module where mod_id = 6"},
      {[&] { return FRAME_SERVICE::GetModuleID(5, number); },
       "select mod_id from loc_service where svc_id = 5"},
      {[&] { return FRAME_SERVICE::GetLocServiceById(5, service); },
       "select * from loc_service where svc_id=5"},
      {[&] { return FRAME_SERVICE::GetLocModuleById(6, module); },
       "select * from loc_module where mod_id=6"},
      {[&] { return FRAME_SERVICE::ClearModRunParam(4); },
       "delete  from sys_run_param where mod_id = 4"},
  };
  StatementRecorder recorder;
  for (const auto& c : kCalls) {
    EXPECT_LE(0, c.call()) << c.statement;
    // A list of exactly one statement means that the call sends its text once and nothing beside
    // it. The text has to agree to the blank, including the double one after delete.
    EXPECT_EQ(std::vector<std::string>{c.statement}, recorder.Take());
  }
}

TEST_F(FrameServiceTest, ATextHoldingANulByteIsRefusedNotCutShort) {
  // 6 characters, a NUL and 5 more: the explicit 12 keeps the part behind the NUL, which a plain
  // literal would lose.
  const std::string cut("before\0after", 12);
  std::string LocService::*const kServiceTexts[] = {&LocService::svc_name, &LocService::run_param,
                                                    &LocService::entry_name};
  for (const auto member : kServiceTexts) {
    const KtHandle<LocService> service = MakeService(5, 1, "svc");
    RecordOf(service).*member = cut;
    EXPECT_EQ(-1, FRAME_SERVICE::AddLocService(service));
  }
  EXPECT_EQ(-1, FRAME_SERVICE::AddLocModule(MakeModule(1, cut)));
  EXPECT_EQ("0", db_.Value("select count(*) from loc_service"));
  EXPECT_EQ("0", db_.Value("select count(*) from loc_module"));
}

TEST_F(FrameServiceTest, AFailedWriteReportsItAndChangesNothing) {
  InsertService("5, 7, 'svc', 0, 0, 0, '', '', 0");
  InsertModule("7, 0, 0, 0, 'm.dll', 0");
  // The rows have to be there before writes are refused, and they give the two deletes something
  // that could have gone.
  RefuseAllWrites(db_, "loc_service");
  RefuseAllWrites(db_, "loc_module");
  EXPECT_EQ(-1, FRAME_SERVICE::AddLocService(MakeService(6, 1, "svc")));
  EXPECT_EQ(-1, FRAME_SERVICE::AddLocModule(MakeModule(8, "m.dll")));
  EXPECT_EQ(-1, FRAME_SERVICE::DelLocService(5));
  EXPECT_EQ(-1, FRAME_SERVICE::DelLocModule(7));
  EXPECT_EQ((Rows{{"5"}}), db_.Rows("select svc_id from loc_service"));
  EXPECT_EQ((Rows{{"7"}}), db_.Rows("select mod_id from loc_module"));
}

TEST_F(FrameServiceTest, AwkwardTextsRoundTripThroughEveryTextColumn) {
  static const struct {
    const char* column;
    std::string LocService::*member;
  } kServiceTexts[] = {
      {"svc_name", &LocService::svc_name},
      {"run_param", &LocService::run_param},
      {"entry_name", &LocService::entry_name},
  };
  for (const auto& column : kServiceTexts) {
    // Takes a label, a way to store a value, a way to read the column directly and a way to read
    // it back through the library.
    ExpectAwkwardRoundTrip(
        db_, column.column,
        [&](const std::string& value) {
          db_.Exec("delete from loc_service");
          const KtHandle<LocService> service = MakeService(5, 1, "svc");
          RecordOf(service).*column.member = value;
          // ASSERT_EQ returns from the lambda, which works only because this one returns nothing;
          // the lambdas that return a value use EXPECT_EQ.
          ASSERT_EQ(1, FRAME_SERVICE::AddLocService(service));
        },
        [&] { return db_.Value(std::string("select ") + column.column + " from loc_service"); },
        [&] {
          KtHandle<LocService> service(new LocService);
          EXPECT_EQ(1, FRAME_SERVICE::GetLocServiceById(5, service));
          std::vector<KtHandle<LocService>> services;
          EXPECT_EQ(1, FRAME_SERVICE::GetAllService(services));
          // Only one text can be returned for comparison, so the two readers are first compared
          // with each other. at(0) throws on an empty list, where [0] would be undefined.
          EXPECT_EQ(RecordOf(service).*column.member, RecordOf(services.at(0)).*column.member);
          return RecordOf(service).*column.member;
        });
  }
  ExpectAwkwardRoundTrip(
      db_, "svc_name by GetServiceName",
      [&](const std::string& value) {
        db_.Exec("delete from loc_service");
        ASSERT_EQ(1, FRAME_SERVICE::AddLocService(MakeService(5, 1, value)));
      },
      [&] { return db_.Value("select svc_name from loc_service"); },
      [&] {
        std::string name;
        EXPECT_EQ(1, FRAME_SERVICE::GetServiceName(5, name));
        return name;
      });
  ExpectAwkwardRoundTrip(
      db_, "image_name",
      [&](const std::string& value) {
        db_.Exec("delete from loc_module");
        ASSERT_EQ(1, FRAME_SERVICE::AddLocModule(MakeModule(1, value)));
      },
      [&] { return db_.Value("select image_name from loc_module"); },
      [&] {
        std::string image;
        EXPECT_EQ(1, FRAME_SERVICE::GetModuleImageName(1, image));
        KtHandle<LocModule> module(new LocModule);
        EXPECT_EQ(1, FRAME_SERVICE::GetLocModuleById(1, module));
        // Ties GetLocModuleById to GetModuleImageName, so the one returned text speaks for both.
        EXPECT_EQ(image, module->image_name);
        return image;
      });
}

// Every call of the namespace under each failure, with its presets and the
// outputs it must leave alone checked.
TEST_F(FrameServiceTest, EveryCallReportsItsFailures) {
  // Each table gets a matching row, so that without the failure the calls would have something to
  // find or change; otherwise an untouched output could just mean that nothing matched.
  InsertService("5, 7, 'svc', 1, 1, 1, 'p', 'e', 1");
  InsertModule("7, 1, 1, 1, 'm.dll', 1");
  db_.Exec("insert into sys_run_param(param_id, pi1, ps1, mod_id) values(3, 4, '<a b/>', 7)");

  // Folds two checks into one number: the call's own code if its output is as it should be,
  // kOutputDisturbed if not. The condition differs by call, since some outputs are preset and
  // others must stay.
  const auto disturbed_unless = [](bool kept, int code) { return kept ? code : kOutputDisturbed; };
  const std::vector<CallCodes> calls = {
      {"GetAllService",
       [&] {
         std::vector<KtHandle<LocService>> services = {MakeService(1, 1, "x")};
         return disturbed_unless(services.empty(), FRAME_SERVICE::GetAllService(services));
       },
       -2, -1},
      {"GetAllModule",
       [&] {
         std::vector<KtHandle<LocModule>> modules = {MakeModule(1, "x")};
         return disturbed_unless(modules.empty(), FRAME_SERVICE::GetAllModule(modules));
       },
       -2, -1},
      {"EnumServiceID",
       [&] {
         std::vector<int> ids = {1};
         return disturbed_unless(ids.empty(), FRAME_SERVICE::EnumServiceID(7, ids));
       },
       -2, -1},
      {"AddLocService", [&] { return FRAME_SERVICE::AddLocService(MakeService(6, 7, "new")); }, -2,
       -1},
      {"AddLocModule", [&] { return FRAME_SERVICE::AddLocModule(MakeModule(8, "new")); }, -2, -1},
      {"DelLocService", [&] { return FRAME_SERVICE::DelLocService(5); }, -2, -1},
      {"DelLocModule", [&] { return FRAME_SERVICE::DelLocModule(7); }, -2, -1},
      {"GetServiceName",
       [&] {
         // The name must be emptied even when the open fails, so a caller never finds the old text
         // after a failure.
         std::string name = "kept";
         const int code = FRAME_SERVICE::GetServiceName(5, name);
         return disturbed_unless(name.empty(), code);
       },
       -2, -1},
      {"GetModuleImageName",
       [&] {
         std::string image = "kept";
         const int code = FRAME_SERVICE::GetModuleImageName(7, image);
         return disturbed_unless(image.empty(), code);
       },
       -2, -1},
      {"GetModuleID",
       [&] {
         int mod_id = 7;
         const int code = FRAME_SERVICE::GetModuleID(5, mod_id);
         return disturbed_unless(mod_id == -1, code);
       },
       -2, -1},
      {"GetLocServiceById",
       [&] {
         // A record is written only from a row that was read, so after a failure both fields must
         // be as they were.
         KtHandle<LocService> service = MakeService(1, 2, "kept");
         const int code = FRAME_SERVICE::GetLocServiceById(5, service);
         return disturbed_unless(service->svc_id == 1 && service->svc_name == "kept", code);
       },
       -2, -1},
      {"GetLocModuleById",
       [&] {
         KtHandle<LocModule> module = MakeModule(1, "kept");
         const int code = FRAME_SERVICE::GetLocModuleById(7, module);
         return disturbed_unless(module->mod_id == 1 && module->image_name == "kept", code);
       },
       -2, -1},
      {"GetRunParam",
       [&] {
         // A failed statement gives 0 here and not -1, so only the failed open shows as a negative
         // result. The map stays as the caller filled it.
         ParamMap params = {{"pi1", "kept"}, {"ps1", "kept"}};
         const int code = FRAME_SERVICE::GetRunParam(3, params);
         return disturbed_unless(params == ParamMap{{"pi1", "kept"}, {"ps1", "kept"}}, code);
       },
       -2, 0},
      {"SetRunParam",
       [&] {
         return FRAME_SERVICE::SetRunParam(3, {{"pi1", "9"}});
       },
       -2, -1},
      {"SetModRunParam",
       [&] {
         // Both failures give 0, so the result does not tell a caller which of the two happened.
         // GetModRunParam and GetNetDocSafePolicy answer in the same way.
         return FRAME_SERVICE::SetModRunParam(3, {{"pi1", "9"}});
       },
       0, 0},
      {"GetModRunParam",
       [&] {
         unsigned long policy_id = 77;
         const int code = FRAME_SERVICE::GetModRunParam(3, "b", "a", policy_id);
         return disturbed_unless(policy_id == 77, code);
       },
       0, 0},
      {"GetNetDocSafePolicy",
       [&] {
         char buffer[16] = "canary";
         // The size is handed over as a variable, so it is checked along with the buffer: both
         // must be as before.
         unsigned long size = sizeof(buffer);
         const int code = FRAME_SERVICE::GetNetDocSafePolicy(3, buffer, size);
         return disturbed_unless(std::string(buffer) == "canary" && size == sizeof(buffer), code);
       },
       0, 0},
      {"ClearModRunParam", [&] { return FRAME_SERVICE::ClearModRunParam(7); }, -2, -1},
  };
  ExpectCallCodes(db_, {"loc_service", "loc_module", "sys_run_param"}, calls);
}

}  // namespace
