/*
 * Checks the EVENT_LOG functions in a single process, comparing what they return and fill in with
 * what db_ reads directly from sec_event and sec_event_type. An event passes from MakeEvent
 * through AddSecEventByModID to Waiting, and its sync value steers the rest: 0 waits, 1 is
 * delivered and open to deletion, and 2 is neither handed out nor deleted. Event types are saved
 * in lists by UpdateSecEventType and looked up by module and type id. The two member-pointer
 * tables let one loop cover many columns, and kCallCodes gathers the calls whose failure codes are
 * checked together.
 */
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lorvex/event_log.h>

#include "awkward_values.h"
#include "core/record_of.h"
#include "store_records.h"
#include "store_test_support.h"
#include "test_database.h"

namespace {

using Local_DB::SecEvent;
using Local_DB::SecEventType;
// Query results as text, one inner vector per row in column order. A null column comes back as the
// text NULL, which is how the ldap_account_name check tells null from empty.
typedef std::vector<std::vector<std::string>> Rows;

// The text columns that an added event stores, with their fields.
const struct {
  const char* column;
  // Lets one loop set or compare the field that column names in SQL. A stored text column that is
  // not listed here escapes both the read-back and the awkward-text test.
  std::string SecEvent::*member;
} kEventTextColumns[] = {
    {"unit_guid", &SecEvent::unit_guid},
    {"unit_name", &SecEvent::unit_name},
    {"dept_guid", &SecEvent::dept_guid},
    {"dept_name", &SecEvent::dept_name},
    {"emp_name", &SecEvent::emp_name},
    {"emp_tel", &SecEvent::emp_tel},
    {"emp_email", &SecEvent::emp_email},
    {"emp_office", &SecEvent::emp_office},
    {"computer_guid", &SecEvent::computer_guid},
    {"ip", &SecEvent::ip},
    {"hostname", &SecEvent::hostname},
    {"mac", &SecEvent::mac},
    {"client_version", &SecEvent::client_version},
    {"evt_time", &SecEvent::evt_time},
    {"evt_content", &SecEvent::evt_content},
    {"pd1", &SecEvent::pd1},
    {"pd2", &SecEvent::pd2},
    {"ps1", &SecEvent::ps1},
    {"ps2", &SecEvent::ps2},
    {"ps3", &SecEvent::ps3},
    {"ps4", &SecEvent::ps4},
    {"ps5", &SecEvent::ps5},
    {"ps6", &SecEvent::ps6},
    {"system_account_name", &SecEvent::system_account_name},
};

// The int columns, sync among them because an event is stored with the value its caller set.
// evt_id is absent since the table chooses it; pl1 and pl2 are compared by hand in the read-back
// test, where pl2 is too wide for an int.
const struct {
  const char* column;
  int SecEvent::*member;
} kEventIntColumns[] = {
    {"evt_type_id", &SecEvent::evt_type_id},
    {"pi1", &SecEvent::pi1},
    {"pi2", &SecEvent::pi2},
    {"pi3", &SecEvent::pi3},
    {"pi4", &SecEvent::pi4},
    {"pi5", &SecEvent::pi5},
    {"pi6", &SecEvent::pi6},
    {"pi7", &SecEvent::pi7},
    {"pi8", &SecEvent::pi8},
    {"sync", &SecEvent::sync},
};

class EventLogTest : public DatabaseTest {
 protected:
  // Reads into a fresh vector, so its size is the number of events waiting and not a running
  // total. The EXPECT records a failed read without stopping the test, which is why callers assert
  // the size before they index.
  std::vector<KtHandle<SecEvent>> Waiting() {
    std::vector<KtHandle<SecEvent>> events;
    EXPECT_LE(0, EVENT_LOG::GetSecEventNoUpload(events));
    return events;
  }
};

TEST_F(EventLogTest, AnAddedEventReadsBackWithEveryStoredField) {
  const KtHandle<SecEvent> event = MakeEvent("can't open");
  event->evt_id = 999;
  event->reserved1 = "r1";
  event->reserved2 = "r2";
  event->reserved3 = "r3";
  event->ldap_account_name = "ldap-from-caller";
  ASSERT_EQ(1, EVENT_LOG::AddSecEventByModID(3, event));

  const auto events = Waiting();
  ASSERT_EQ(1u, events.size());
  const SecEvent& stored = RecordOf(events[0]);
  for (const auto& column : kEventTextColumns) {
    EXPECT_EQ(RecordOf(event).*column.member, stored.*column.member) << column.column;
  }
  for (const auto& column : kEventIntColumns) {
    EXPECT_EQ(RecordOf(event).*column.member, stored.*column.member) << column.column;
  }
  EXPECT_EQ(-1, stored.pl1);
  // 5000000000 does not fit in 32 bits: cut to its low half it would read back as 705032704. The
  // table is then asked directly, so a write and a read that were wrong in matching ways would
  // still show.
  EXPECT_EQ(5000000000LL, stored.pl2);
  EXPECT_EQ("-1", db_.Value("select pl1 from sec_event"));
  EXPECT_EQ("5000000000", db_.Value("select pl2 from sec_event"));
  // The table gives the row its evt_id and ldap_account_name; the three
  // reserved fields go nowhere.
  EXPECT_EQ(db_.Value("select evt_id from sec_event"), std::to_string(stored.evt_id));
  EXPECT_NE(999, stored.evt_id);
  EXPECT_EQ("NULL", db_.Value("select ldap_account_name from sec_event"));
  EXPECT_EQ("", stored.ldap_account_name);
  EXPECT_EQ("", stored.reserved1);
  EXPECT_EQ("", stored.reserved2);
  EXPECT_EQ("", stored.reserved3);

  db_.Exec("update sec_event set ldap_account_name = 'CORP\\jdoe'");
  const auto again = Waiting();
  ASSERT_EQ(1u, again.size());
  EXPECT_EQ("CORP\\jdoe", again[0]->ldap_account_name);
}

TEST_F(EventLogTest, TheModuleIdTakesNoPartInTheEvent) {
  const KtHandle<SecEvent> event = MakeEvent("same");
  ASSERT_EQ(1, EVENT_LOG::AddSecEventByModID(1, event));
  ASSERT_EQ(1, EVENT_LOG::AddSecEventByModID(2, event));
  const Rows rows = db_.Rows("select * from sec_event order by evt_id");
  ASSERT_EQ(2u, rows.size());
  EXPECT_NE(rows[0][0], rows[1][0]);
  // Column 0 is evt_id, which has to differ, so the comparison starts one column later. A trace of
  // module id 1 or 2 in another column would make the rows unequal.
  EXPECT_EQ(Rows::value_type(rows[0].begin() + 1, rows[0].end()),
            Rows::value_type(rows[1].begin() + 1, rows[1].end()));
}

TEST_F(EventLogTest, GetSecEventNoUploadAppendsBehindExistingHandlesAndCountsThemAll) {
  for (const char* content : {"a", "b", "c"}) {
    ASSERT_EQ(1, EVENT_LOG::AddSecEventByModID(0, MakeEvent(content)));
  }
  const KtHandle<SecEvent> first(new SecEvent);
  const KtHandle<SecEvent> second(new SecEvent);
  std::vector<KtHandle<SecEvent>> events = {first, second};
  // Two handles are already there and three events wait, so the result is 2 + 3 = 5: the size of
  // the whole vector, not the number of rows read. A caller that reuses a vector must allow for
  // that.
  ASSERT_EQ(5, EVENT_LOG::GetSecEventNoUpload(events));
  ASSERT_EQ(5u, events.size());
  EXPECT_EQ(&RecordOf(first), &RecordOf(events[0]));
  EXPECT_EQ(&RecordOf(second), &RecordOf(events[1]));
  EXPECT_EQ("a", events[2]->evt_content);
  EXPECT_EQ("b", events[3]->evt_content);
  EXPECT_EQ("c", events[4]->evt_content);
  EXPECT_EQ(1, events[4]->GetRef());

  // Handing out changes nothing: the same events come again.
  EXPECT_EQ(3u, Waiting().size());
}

TEST_F(EventLogTest, GetSecEventNoUploadWithNoWaitingEventKeepsTheVector) {
  KtHandle<SecEvent> delivered = MakeEvent("delivered");
  delivered->sync = 1;
  ASSERT_EQ(1, EVENT_LOG::AddSecEventByModID(0, delivered));
  std::vector<KtHandle<SecEvent>> events = {KtHandle<SecEvent>(new SecEvent)};
  // With no row read the result is 0 although the vector holds one handle, so in this case it is
  // not the vector's size.
  EXPECT_EQ(0, EVENT_LOG::GetSecEventNoUpload(events));
  EXPECT_EQ(1u, events.size());
}

// Follows four events and then a fifth. waiting-1 and waiting-2 start at sync 0, added-delivered
// at 1 and other-cycle at 2. Marking waiting-1 moves it to 1, so the delete takes waiting-1 and
// added-delivered and leaves waiting-2, other-cycle and late.
TEST_F(EventLogTest, TheUploadCycleMarksAndDeletesOnlyDeliveredEvents) {
  ASSERT_EQ(1, EVENT_LOG::AddSecEventByModID(0, MakeEvent("waiting-1")));
  ASSERT_EQ(1, EVENT_LOG::AddSecEventByModID(0, MakeEvent("waiting-2")));
  KtHandle<SecEvent> delivered = MakeEvent("added-delivered");
  delivered->sync = 1;
  ASSERT_EQ(1, EVENT_LOG::AddSecEventByModID(0, delivered));
  KtHandle<SecEvent> foreign = MakeEvent("other-cycle");
  foreign->sync = 2;
  ASSERT_EQ(1, EVENT_LOG::AddSecEventByModID(0, foreign));

  const auto handed_out = Waiting();
  ASSERT_EQ(2u, handed_out.size());
  EXPECT_EQ(0, EVENT_LOG::UpdateSecEventStatus(handed_out[0]->evt_id));
  EXPECT_EQ(0, EVENT_LOG::UpdateSecEventStatus(handed_out[0]->evt_id));
  // An event added between the hand-out and the delete waits for the next.
  ASSERT_EQ(1, EVENT_LOG::AddSecEventByModID(0, MakeEvent("late")));
  EXPECT_EQ(0, EVENT_LOG::DeleteSecEventUploaded());

  EXPECT_EQ((Rows{{"waiting-2", "0"}, {"other-cycle", "2"}, {"late", "0"}}),
            db_.Rows("select evt_content, sync from sec_event order by evt_id"));
  const auto next = Waiting();
  ASSERT_EQ(2u, next.size());
  EXPECT_EQ("waiting-2", next[0]->evt_content);
  EXPECT_EQ("late", next[1]->evt_content);
}

TEST_F(EventLogTest, MarkingAndDeletingNothingSucceed) {
  ASSERT_EQ(1, EVENT_LOG::AddSecEventByModID(0, MakeEvent("waiting")));
  const Rows before = db_.Rows("select * from sec_event");
  // No row has this id. The result 0 says that the statement ran, not that it changed a row, so it
  // does not tell whether the event existed.
  EXPECT_EQ(0, EVENT_LOG::UpdateSecEventStatus(12345));
  EXPECT_EQ(0, EVENT_LOG::DeleteSecEventUploaded());
  EXPECT_EQ(before, db_.Rows("select * from sec_event"));
}

TEST_F(EventLogTest, AnEmptyHandleIsRefusedBeforeTheDatabaseIsOpened) {
  // With the file gone, a call that tried to open the database would answer -2. Getting -3 shows
  // that the argument was checked first.
  RemoveDatabaseFile(db_);
  EXPECT_EQ(-3, EVENT_LOG::AddSecEventByModID(0, KtHandle<SecEvent>()));
  // An empty list of types gets the same refusal, whereas an empty handle inside a filled list
  // throws.
  EXPECT_EQ(-3, EVENT_LOG::UpdateSecEventType({}));
}

// Every EVENT_LOG function, with its codes for a failed open and a failed
// statement; the caller's vector, flag, name and level must stay as they
// were.
const std::vector<CallCodes> kCallCodes = {
    {"AddSecEventByModID", [] { return EVENT_LOG::AddSecEventByModID(0, MakeEvent("x")); }, -2, -1},
    {"GetSecEventNoUpload",
     [] {
       // The one handle put in beforehand makes both a cleared and a lengthened vector visible.
       // kOutputDisturbed then takes the place of the result, so the comparison with the expected
       // code fails.
       std::vector<KtHandle<SecEvent>> events = {KtHandle<SecEvent>(new SecEvent)};
       const int result = EVENT_LOG::GetSecEventNoUpload(events);
       return events.size() == 1 ? result : kOutputDisturbed;
     },
     -2, -1},
    {"UpdateSecEventStatus", [] { return EVENT_LOG::UpdateSecEventStatus(1); }, -2, -1},
    {"DeleteSecEventUploaded", [] { return EVENT_LOG::DeleteSecEventUploaded(); }, -2, -1},
    {"CheckExistEvtType",
     [] {
       bool exists = true;
       const int result = EVENT_LOG::CheckExistEvtType(exists);
       return exists ? result : kOutputDisturbed;
     },
     -2, -1},
    {"UpdateSecEventType",
     [] { return EVENT_LOG::UpdateSecEventType({MakeEventType(1, "t", 1, 1)}); }, -2, -1},
    {"GetEventTypeName",
     [] {
       std::string name = "kept";
       const int result = EVENT_LOG::GetEventTypeName(1, 1, name);
       return name == "kept" ? result : kOutputDisturbed;
     },
     -2, -1},
    {"GetEventTypeSecLevel",
     [] {
       int level = 7;
       const int result = EVENT_LOG::GetEventTypeSecLevel(1, 1, level);
       return level == 7 ? result : kOutputDisturbed;
     },
     -2, -1},
};

TEST_F(EventLogTest, EveryFunctionReportsAFailedOpenAndAFailedStatement) {
  ExpectCallCodes(db_, {"sec_event", "sec_event_type"}, kCallCodes);
}

TEST_F(EventLogTest, ATextHoldingANulByteIsRefusedNotCutShort) {
  // The length is given because the literal would otherwise end at its NUL byte: 6 characters, the
  // NUL and 5 more make 12. The row count is checked as well as the code, since a shortened text
  // would still leave a row.
  const KtHandle<SecEvent> event = MakeEvent(std::string("before\0after", 12));
  EXPECT_EQ(-1, EVENT_LOG::AddSecEventByModID(0, event));
  EXPECT_EQ("0", db_.Value("select count(*) from sec_event"));

  KtHandle<SecEventType> type = MakeEventType(1, std::string("na\0me", 5), 1, 1);
  EXPECT_EQ(-1, EVENT_LOG::UpdateSecEventType({type}));
  EXPECT_EQ("0", db_.Value("select count(*) from sec_event_type"));
}

// Every text column that an added event stores: read back byte for byte by
// GetSecEventNoUpload and by the engine itself.
TEST_F(EventLogTest, AwkwardTextsRoundTripThroughEveryEventColumn) {
  // Compared again at the end, so a value that was run as part of a statement and altered the
  // tables would be noticed.
  const std::string schema = db_.Schema();
  for (const AwkwardValue& value : AwkwardValues()) {
    for (const auto& column : kEventTextColumns) {
      SCOPED_TRACE(std::string(column.column) + " = " + value.label);
      db_.Exec("delete from sec_event");
      const KtHandle<SecEvent> event = MakeEvent("content");
      RecordOf(event).*column.member = value.text;
      ASSERT_EQ(1, EVENT_LOG::AddSecEventByModID(0, event));

      EXPECT_TRUE(SameBytes(value.text,
                            db_.Value(std::string("select ") + column.column + " from sec_event")));
      const auto events = Waiting();
      ASSERT_EQ(1u, events.size());
      EXPECT_TRUE(SameBytes(value.text, RecordOf(events[0]).*column.member));
    }
  }
  EXPECT_EQ(schema, db_.Schema());
}

TEST_F(EventLogTest, CheckExistEvtTypeTellsWhetherAnyTypeIsStored) {
  bool exists = true;
  ASSERT_EQ(0, EVENT_LOG::CheckExistEvtType(exists));
  EXPECT_FALSE(exists);
  ASSERT_EQ(0, EVENT_LOG::UpdateSecEventType({MakeEventType(1, "t", 1, 1)}));
  ASSERT_EQ(0, EVENT_LOG::CheckExistEvtType(exists));
  EXPECT_TRUE(exists);
}

TEST_F(EventLogTest, ANewTypeIsInsertedAndALaterSaveRewritesItsFourColumns) {
  ASSERT_EQ(0, EVENT_LOG::UpdateSecEventType({MakeEventType(5, "copy", 2, 3)}));
  EXPECT_EQ((Rows{{"5", "copy", "copy memo", "N/A", "N/A", "2", "3"}}),
            db_.Rows("select * from sec_event_type"));

  // Gives the two reserve columns values other than N/A, so an overwrite by the next save would
  // show. That save finds id 5 stored and updates the row instead of inserting one.
  db_.Exec("update sec_event_type set type_reserve1 = 'r1', type_reserve2 = 'r2'");
  ASSERT_EQ(0, EVENT_LOG::UpdateSecEventType({MakeEventType(5, "print", 4, 9)}));
  EXPECT_EQ((Rows{{"5", "print", "print memo", "r1", "r2", "4", "9"}}),
            db_.Rows("select * from sec_event_type"));
}

TEST_F(EventLogTest, AListHoldingOneTypeTwiceStoresTheLaterRecord) {
  ASSERT_EQ(0, EVENT_LOG::UpdateSecEventType({MakeEventType(5, "earlier", 1, 1),
                                              MakeEventType(6, "other", 1, 1),
                                              MakeEventType(5, "later", 2, 2)}));
  EXPECT_EQ((Rows{{"5", "later", "2", "2"}, {"6", "other", "1", "1"}}),
            db_.Rows("select evt_type_id, type_name, mod_id, sec_level from sec_event_type "
                     "order by evt_type_id"));
}

TEST_F(EventLogTest, AFailedWriteStopsTheListWithTheEarlierTypesSaved) {
  // Only the insert of id 3 is refused. Ids 1 and 2 are stored by then and stay, and 4 and 5 are
  // not saved, so -1 does not mean that the table is unchanged.
  RefuseWrites(db_, "insert", "sec_event_type", "new.evt_type_id = 3");
  std::vector<KtHandle<SecEventType>> types;
  for (int id = 1; id <= 5; ++id)
    types.push_back(MakeEventType(id, "t" + std::to_string(id), 1, 1));
  EXPECT_EQ(-1, EVENT_LOG::UpdateSecEventType(types));
  EXPECT_EQ((Rows{{"1"}, {"2"}}),
            db_.Rows("select evt_type_id from sec_event_type order by evt_type_id"));
}

TEST_F(EventLogTest, AnEmptyHandleInTheListThrowsAfterTheTypesBeforeIt) {
  const std::vector<KtHandle<SecEventType>> types = {
      MakeEventType(1, "first", 1, 1), KtHandle<SecEventType>(), MakeEventType(3, "third", 1, 1)};
  // The list is not checked for empty handles beforehand: the exception comes at the second
  // element, with the first already stored and the third not. A caller cannot count on all or
  // nothing.
  EXPECT_THROW(EVENT_LOG::UpdateSecEventType(types), KtNullHandleException);
  EXPECT_EQ((Rows{{"1"}}), db_.Rows("select evt_type_id from sec_event_type"));
}

// The lookups take the module first, while MakeEventType takes the type id first. Type 5 belongs
// to module 2 with level 3, so (2, 5) finds it and (5, 2) does not.
TEST_F(EventLogTest, TypesAreLookedUpByModuleThenTypeId) {
  ASSERT_EQ(0, EVENT_LOG::UpdateSecEventType({MakeEventType(5, "usb", 2, 3)}));
  std::string name = "kept";
  int level = -1;
  EXPECT_EQ(0, EVENT_LOG::GetEventTypeName(2, 5, name));
  EXPECT_EQ("usb", name);
  EXPECT_EQ(0, EVENT_LOG::GetEventTypeSecLevel(2, 5, level));
  EXPECT_EQ(3, level);

  name = "kept";
  level = -1;
  // A missing pair gives -1 and leaves the output alone. A failed statement has the same code, so
  // the result does not tell the two apart.
  EXPECT_EQ(-1, EVENT_LOG::GetEventTypeName(5, 2, name));
  EXPECT_EQ(-1, EVENT_LOG::GetEventTypeSecLevel(5, 2, level));
  EXPECT_EQ(-1, EVENT_LOG::GetEventTypeName(7, 5, name));
  EXPECT_EQ(-1, EVENT_LOG::GetEventTypeSecLevel(7, 5, level));
  EXPECT_EQ("kept", name);
  EXPECT_EQ(-1, level);

  // The exchanged pair finds a type that matches it.
  ASSERT_EQ(0, EVENT_LOG::UpdateSecEventType({MakeEventType(2, "swapped", 5, 8)}));
  EXPECT_EQ(0, EVENT_LOG::GetEventTypeName(5, 2, name));
  EXPECT_EQ("swapped", name);
}

TEST_F(EventLogTest, SavingAStoredTypeUnderAnotherModuleMovesIt) {
  ASSERT_EQ(0, EVENT_LOG::UpdateSecEventType({MakeEventType(5, "usb", 2, 3)}));
  // The type id alone identifies a stored type, so this save changes the row's mod_id from 2 to 4
  // and the old pair finds nothing.
  ASSERT_EQ(0, EVENT_LOG::UpdateSecEventType({MakeEventType(5, "usb", 4, 3)}));
  std::string name;
  EXPECT_EQ(-1, EVENT_LOG::GetEventTypeName(2, 5, name));
  EXPECT_EQ(0, EVENT_LOG::GetEventTypeName(4, 5, name));
}

TEST_F(EventLogTest, NullTypeColumnsReadAsEmptyAndZero) {
  // The name and level are left out and so are null. The row still counts as found: the result is
  // 0 and the outputs are overwritten, while a missing type keeps them.
  db_.Exec("insert into sec_event_type(evt_type_id, mod_id) values(5, 2)");
  std::string name = "kept";
  int level = -1;
  EXPECT_EQ(0, EVENT_LOG::GetEventTypeName(2, 5, name));
  EXPECT_EQ("", name);
  EXPECT_EQ(0, EVENT_LOG::GetEventTypeSecLevel(2, 5, level));
  EXPECT_EQ(0, level);
}

// type_name and type_memo, through the insert and the update.
TEST_F(EventLogTest, AwkwardTextsRoundTripThroughEveryEventTypeColumn) {
  static const struct {
    const char* column;
    std::string SecEventType::*member;
  } kTextColumns[] = {
      {"type_name", &SecEventType::type_name},
      {"type_memo", &SecEventType::type_memo},
  };
  const std::string schema = db_.Schema();
  for (const AwkwardValue& value : AwkwardValues()) {
    for (const auto& column : kTextColumns) {
      SCOPED_TRACE(std::string(column.column) + " = " + value.label);
      db_.Exec("delete from sec_event_type");
      KtHandle<SecEventType> type = MakeEventType(5, "name", 2, 3);
      RecordOf(type).*column.member = value.text;
      ASSERT_EQ(0, EVENT_LOG::UpdateSecEventType({type}));
      // The first save inserted the row, so the next one takes the update path. The changed level
      // proves that the second write reached the table, since the text is the same both times.
      type->sec_level = 4;
      ASSERT_EQ(0, EVENT_LOG::UpdateSecEventType({type}));

      const Rows rows =
          db_.Rows(std::string("select ") + column.column + ", sec_level from sec_event_type");
      ASSERT_EQ(1u, rows.size());
      EXPECT_TRUE(SameBytes(value.text, rows[0][0]));
      EXPECT_EQ("4", rows[0][1]);
      std::string name;
      ASSERT_EQ(0, EVENT_LOG::GetEventTypeName(2, 5, name));
      // Compared with type_name and not with value.text, because in the type_memo rounds the name
      // is still the plain one given to MakeEventType.
      EXPECT_TRUE(SameBytes(type->type_name, name));
    }
  }
  EXPECT_EQ(schema, db_.Schema());
}

}  // namespace
