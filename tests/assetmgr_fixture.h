#ifndef LORVEX_TESTS_ASSETMGR_FIXTURE_H_
#define LORVEX_TESTS_ASSETMGR_FIXTURE_H_

// What the tests of the asset inventory share: programs and overviews with
// a value of their own in every field, the rows that storing them leaves,
// and the fixture that stores rows past the library.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lorvex/assetmgr_mod.h>

#include "core/record_of.h"
#include "test_database.h"

using Local_DB::SysInfoOverview;
using Local_DB::SysSoftwareInfo;
using Programs = std::vector<KtHandle<SysSoftwareInfo>>;
using Rows = std::vector<std::vector<std::string>>;

// The text fields of a program, in the record's and the table's order, and
// whether a save stores the field with single quotes for double ones.
const struct {
  const char* column;
  std::string SysSoftwareInfo::*member;
  bool single_quoted;
} kProgramTexts[] = {
    {"computer_guid", &SysSoftwareInfo::computer_guid, false},
    {"software_id", &SysSoftwareInfo::software_id, false},
    {"software_name", &SysSoftwareInfo::software_name, true},
    {"publisher", &SysSoftwareInfo::publisher, true},
    {"uninstall_cmd", &SysSoftwareInfo::uninstall_cmd, true},
    {"software_version", &SysSoftwareInfo::software_version, false},
    {"internet_site", &SysSoftwareInfo::internet_site, true},
    {"install_dir", &SysSoftwareInfo::install_dir, true},
    {"install_date", &SysSoftwareInfo::install_date, false},
};

// The fields of the overview, in the record's and the table's order: each
// a text or a number.
const struct {
  const char* column;
  std::string SysInfoOverview::*text;
  int SysInfoOverview::*number;
} kOverviewFields[] = {
    {"computer_guid", &SysInfoOverview::computer_guid, nullptr},
    {"os_name", &SysInfoOverview::os_name, nullptr},
    {"os_version", &SysInfoOverview::os_version, nullptr},
    {"os_install_date", &SysInfoOverview::os_install_date, nullptr},
    {"ie_version", &SysInfoOverview::ie_version, nullptr},
    {"cpu", &SysInfoOverview::cpu, nullptr},
    {"mainboard", &SysInfoOverview::mainboard, nullptr},
    {"memory_size", nullptr, &SysInfoOverview::memory_size},
    {"memory_count", nullptr, &SysInfoOverview::memory_count},
    {"memory_type", nullptr, &SysInfoOverview::memory_type},
    {"harddisk_size", nullptr, &SysInfoOverview::harddisk_size},
    {"harddisk_type", nullptr, &SysInfoOverview::harddisk_type},
    {"displaycard_name", &SysInfoOverview::displaycard_name, nullptr},
    {"displaycard_size", nullptr, &SysInfoOverview::displaycard_size},
    {"monitor_display", &SysInfoOverview::monitor_display, nullptr},
    {"sysinfo_content", &SysInfoOverview::sysinfo_content, nullptr},
    {"sync", nullptr, &SysInfoOverview::sync},
};

// `text` as a save stores a single-quoted field.
inline std::string WithSingleQuotes(std::string text) {
  std::replace(text.begin(), text.end(), '"', '\'');
  return text;
}

// A program `id` whose every other text is its column and `tag`.
inline KtHandle<SysSoftwareInfo> Program(const std::string& id, const std::string& tag,
                                         int sync = 0) {
  KtHandle<SysSoftwareInfo> program(new SysSoftwareInfo);
  for (const auto& field : kProgramTexts) {
    RecordOf(program).*field.member = std::string(field.column) + " " + tag;
  }
  program->software_id = id;
  program->sync = sync;
  return program;
}

// The row that saving Program(id, tag, sync) leaves.
inline std::vector<std::string> ProgramRow(const std::string& id, const std::string& tag,
                                           int sync = 0) {
  std::vector<std::string> row;
  for (const auto& field : kProgramTexts) row.push_back(std::string(field.column) + " " + tag);
  row[1] = id;
  row.push_back(std::to_string(sync));
  return row;
}

inline std::vector<std::string> Values(const SysSoftwareInfo& program) {
  std::vector<std::string> values;
  for (const auto& field : kProgramTexts) values.push_back(program.*field.member);
  values.push_back(std::to_string(program.sync));
  return values;
}

// An overview whose texts are their columns and `tag`, and whose numbers
// count on from `base`.
inline KtHandle<SysInfoOverview> Overview(const std::string& tag, int base) {
  KtHandle<SysInfoOverview> overview(new SysInfoOverview);
  SysInfoOverview& o = RecordOf(overview);
  for (const auto& field : kOverviewFields) {
    if (field.text != nullptr) {
      o.*field.text = std::string(field.column) + " " + tag;
    } else {
      o.*field.number = ++base;
    }
  }
  return overview;
}

inline std::vector<std::string> Values(const SysInfoOverview& overview) {
  std::vector<std::string> values;
  for (const auto& field : kOverviewFields) {
    values.push_back(field.text != nullptr ? overview.*field.text
                                           : std::to_string(overview.*field.number));
  }
  return values;
}

// The row that storing Overview(tag, base) leaves.
inline std::vector<std::string> OverviewRow(const std::string& tag, int base) {
  return Values(RecordOf(Overview(tag, base)));
}

class AssetmgrModTest : public DatabaseTest {
 protected:
  Rows SoftwareTable() const { return db_.Rows("select * from sys_software_info"); }
  Rows OverviewTable() const { return db_.Rows("select * from sys_info_overview"); }

  // Stores rows through the engine alone, bypassing the library.
  void StoreRawProgram(const std::string& id, const std::string& tag, int sync = 0) const {
    std::string insert = "insert into sys_software_info values(";
    for (const std::string& value : ProgramRow(id, tag, sync)) insert += "'" + value + "',";
    insert.back() = ')';
    db_.Exec(insert);
  }
  void StoreRawOverview(const std::string& tag, int base) const {
    std::string insert = "insert into sys_info_overview values(";
    for (const std::string& value : OverviewRow(tag, base)) insert += "'" + value + "',";
    insert.back() = ')';
    db_.Exec(insert);
  }
};

#endif  // LORVEX_TESTS_ASSETMGR_FIXTURE_H_
