-- Indexes on the columns by which the list savers look each item up and
-- rewrite it. The client's set-up makes the tables, and the schema fixture
-- has none of these: without them every look-up and update scans its table,
-- and a save grows with the square of its list. The saver benchmarks add
-- them to the fixture, in the same file for the library and its floor.
CREATE INDEX sys_software_info_software_id ON sys_software_info(software_id);
CREATE INDEX sys_client_service_summary_service_guid
  ON sys_client_service_summary(service_guid);
CREATE INDEX doc_authorization_file_file_guid ON doc_authorization_file(file_guid);
CREATE INDEX doc_authorization_file_link_computer_file_guid
  ON doc_authorization_file_link_computer(file_guid);
