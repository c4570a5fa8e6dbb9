#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lorvex/event_log.h>

#include "test_database.h"

// Several client processes record events into one database while the
// reporting side takes, marks and deletes them. Statements that meet
// another connection's lock fail at once, so some calls may fail: they are
// counted, and what matters is that the table agrees with what every call
// reported.

namespace {

using Local_DB::SecEvent;

constexpr int kAdders = 8;
constexpr int kEventsPerAdder = 500;

// Each adder writes one line per call, "<content> <result>", so that the
// parent knows which events were reported added.
std::string AdderLog(const TestDatabase& db, int adder) {
  return db.Directory() + "/adder-" + std::to_string(adder) + ".log";
}

// Adds kEventsPerAdder events whose evt_content names the adder and the
// call. Exits 0 when every call returned 1 or a failure code.
pid_t StartAdder(const TestDatabase& db, int adder) {
  const std::string log_path = AdderLog(db, adder);
  return ForkChild([log_path, adder] {
    std::ofstream log(log_path);
    int unexpected = 0;
    for (int call = 0; call < kEventsPerAdder; ++call) {
      KtHandle<SecEvent> event(new SecEvent);
      event->evt_content = "adder" + std::to_string(adder) + "-" + std::to_string(call);
      event->computer_guid = "comp-" + std::to_string(adder);
      event->pi1 = call;
      const int result = EVENT_LOG::AddSecEventByModID(static_cast<unsigned int>(adder), event);
      if (result != 1 && result != -1 && result != -2) ++unexpected;
      log << event->evt_content << ' ' << result << '\n';
    }
    log.close();
    return unexpected == 0 && log ? 0 : 1;
  });
}

struct AdderResults {
  std::set<std::string> added;   // calls that returned 1
  std::set<std::string> failed;  // calls that returned a failure code
};

AdderResults ReadAdderLogs(const TestDatabase& db) {
  AdderResults results;
  for (int adder = 0; adder < kAdders; ++adder) {
    std::ifstream log(AdderLog(db, adder));
    std::string content;
    int result = 0;
    int lines = 0;
    while (log >> content >> result) {
      ++lines;
      (result == 1 ? results.added : results.failed).insert(content);
    }
    EXPECT_EQ(kEventsPerAdder, lines) << "adder " << adder;
  }
  return results;
}

std::multiset<std::string> StoredContents(const TestDatabase& db, const std::string& where) {
  std::multiset<std::string> contents;
  for (const auto& row : db.Rows("select evt_content from sec_event" + where)) {
    contents.insert(row[0]);
  }
  return contents;
}

using EventLogProcessTest = DatabaseTest;

TEST_F(EventLogProcessTest, ConcurrentAddersStoreExactlyTheEventsReportedAdded) {
  std::vector<pid_t> adders;
  for (int adder = 0; adder < kAdders; ++adder) adders.push_back(StartAdder(db_, adder));
  for (const pid_t adder : adders) EXPECT_EQ(0, WaitChild(adder));

  const AdderResults results = ReadAdderLogs(db_);
  EXPECT_EQ(static_cast<std::size_t>(kAdders * kEventsPerAdder),
            results.added.size() + results.failed.size());
  const std::multiset<std::string> stored = StoredContents(db_, "");
  EXPECT_EQ(results.added.size(), stored.size());
  EXPECT_TRUE(std::multiset<std::string>(results.added.begin(), results.added.end()) == stored);
  EXPECT_EQ(db_.Value("select count(distinct evt_id) from sec_event"),
            std::to_string(stored.size()));
  RecordProperty("failed_adds", static_cast<int>(results.failed.size()));
}

TEST_F(EventLogProcessTest, TakeMarkDeleteWhileAddingHandsOutEveryEventBeforeDeletingIt) {
  const std::string done_path = db_.Directory() + "/adders-done";
  const std::string handed_out_path = db_.Directory() + "/handed-out.log";

  // The reporting side: takes every waiting event, records it as handed
  // out, marks it and deletes the marked ones, until the adders are done
  // and nothing waits any more. A failed mark or delete is simply met again
  // in the next round.
  const pid_t reporter = ForkChild([done_path, handed_out_path] {
    std::ofstream handed_out(handed_out_path);
    // Once the adders are done nothing holds the file for long: a reader
    // that still cannot read has met a fault, not a busy moment.
    int failed_since_done = 0;
    for (;;) {
      const bool adders_done = std::filesystem::exists(done_path);
      std::vector<KtHandle<SecEvent>> events;
      const int taken = EVENT_LOG::GetSecEventNoUpload(events);
      if (taken < 0) {
        if (adders_done && ++failed_since_done > 1000) return 3;
        continue;
      }
      if (taken != static_cast<int>(events.size())) return 2;
      for (const KtHandle<SecEvent>& event : events) {
        handed_out << event->evt_content << '\n';
        EVENT_LOG::UpdateSecEventStatus(event->evt_id);
      }
      handed_out.flush();
      EVENT_LOG::DeleteSecEventUploaded();
      if (adders_done && taken == 0) break;
    }
    handed_out.close();
    return handed_out ? 0 : 1;
  });

  std::vector<pid_t> adders;
  for (int adder = 0; adder < kAdders; ++adder) adders.push_back(StartAdder(db_, adder));
  for (const pid_t adder : adders) EXPECT_EQ(0, WaitChild(adder));
  std::ofstream(done_path).put('\n');
  ASSERT_EQ(0, WaitChild(reporter));

  const AdderResults results = ReadAdderLogs(db_);
  std::set<std::string> handed_out;
  {
    std::ifstream log(handed_out_path);
    std::string content;
    while (log >> content) handed_out.insert(content);
  }
  // Nothing waits; what is left was marked but not yet deleted.
  EXPECT_EQ("0", db_.Value("select count(*) from sec_event where sync <> 1"));
  const std::multiset<std::string> remaining = StoredContents(db_, "");
  for (const std::string& content : remaining) EXPECT_EQ(1u, remaining.count(content)) << content;

  // Every event reported added was handed out, deleted or not; nothing else
  // was handed out or stored.
  for (const std::string& content : results.added) {
    EXPECT_EQ(1u, handed_out.count(content)) << content << " was added but never handed out";
  }
  for (const std::string& content : handed_out) EXPECT_EQ(1u, results.added.count(content));
  for (const std::string& content : remaining) EXPECT_EQ(1u, results.added.count(content));
  RecordProperty("failed_adds", static_cast<int>(results.failed.size()));
}

}  // namespace
