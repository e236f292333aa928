// What only reads an archive never makes or changes one: a lab database
// without the archive's schema, or with an older one, is named (without its
// password) and left as it was, for the owner and the everyday role alike;
// an empty SQLite file is not taken for an archive. A setting that is no
// archive at all is refused before the reader is touched, and nothing is
// spooled under its name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "archive/pg_connection.h"
#include "sim/reader_simulator.h"
#include "tests/archive/archive_samples.h"
#include "tests/support/cli_in_process.h"
#include "tests/support/lab_server.h"
#include "tests/support/temp_home.h"

namespace fs = std::filesystem;

namespace {

// Every file and folder under root, for "nothing was created".
std::set<std::string> Tree(const fs::path& root) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(root)) names.insert(entry.path());
  return names;
}

std::string Scalar(archive::PgConnection& db, const std::string& sql) {
  std::vector<archive::SqlRow> rows;
  return db.Exec(sql, {}, &rows) && !rows.empty() ? rows[0][0] : "?";
}

// The reading commands, each of which must leave the archive as it found it.
std::vector<std::vector<std::string>> Readers(const std::string& where, const fs::path& out) {
  return {{"archive", "list", "--archive", where},
          {"archive", "show", "0123", "--archive", where},
          {"archive", "export", "0123", "-o", (out / "out.json").string(), "--archive", where},
          {"archive", "verify", "--archive", where},
          {"report", "--record", "0123", "-o", (out / "r.pdf").string(), "--archive", where}};
}

}  // namespace

TEST(ArchiveReaders, ALabDatabaseWithoutTheSchemaOrWithAnOlderOneIsNamedNeverMade) {
  TempHome home("readers");
  const auto lab = StartLabServer();
  if (!lab) GTEST_SKIP() << "no PostgreSQL server binaries";
  ASSERT_TRUE(lab->running());
  PostgresServer& server = *lab;
  std::string error;
  const auto owner = archive::PgConnection::Open(server.url(), &error);
  ASSERT_TRUE(owner) << error;
  const std::string secretUrl = server.url() + "&password=S3cret-Pw";
  const std::string tables = "SELECT count(*) FROM pg_tables WHERE schemaname = 'public'";

  for (const auto& args : Readers(secretUrl, home.path())) {
    const CliRun run = RunCliWith(args);
    EXPECT_EQ(run.code, 1) << args[1] << ": " << run.err;
    EXPECT_NE(run.err.find("has no Platovix schema: run platovix-cli archive init"),
              std::string::npos)
        << args[1] << ": " << run.err;
    EXPECT_EQ(run.err.find("S3cret"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("showing the local archive"), std::string::npos) << run.err;
  }
  EXPECT_EQ(Scalar(*owner, tables), "0");

  // The owner sets it up; the everyday role reads it, and reads an older
  // schema without bringing it up to date.
  ASSERT_TRUE(owner->Script("CREATE ROLE clerk LOGIN")) << owner->Error();
  ASSERT_EQ(RunCliWith({"archive", "init", "--archive", server.url(), "--grant", "clerk"}).code, 0);
  const std::string clerkUrl = UrlAsRole(server.url(), "clerk");
  const CliRun listed = RunCliWith({"archive", "list", "--archive", clerkUrl});
  EXPECT_EQ(listed.code, 0) << listed.err;
  const std::string version = Scalar(*owner, "SELECT max(version) FROM schema_version");
  ASSERT_TRUE(owner->Script("DELETE FROM schema_version WHERE version = " + version));
  const std::string older = Scalar(*owner, "SELECT max(version) FROM schema_version");
  for (const std::string& url : {clerkUrl, secretUrl}) {
    for (const auto& args : Readers(url, home.path())) {
      const CliRun run = RunCliWith(args);
      EXPECT_EQ(run.code, 1) << args[1] << ": " << run.err;
      EXPECT_NE(run.err.find("has an older Platovix schema"), std::string::npos) << run.err;
      EXPECT_NE(run.err.find("run platovix-cli archive init"), std::string::npos) << run.err;
    }
  }
  EXPECT_EQ(Scalar(*owner, "SELECT max(version) FROM schema_version"), older);
  ASSERT_EQ(RunCliWith({"archive", "init", "--archive", server.url()}).code, 0);
  EXPECT_EQ(Scalar(*owner, "SELECT max(version) FROM schema_version"), version);
  EXPECT_EQ(RunCliWith({"archive", "list", "--archive", clerkUrl}).code, 0);
}

TEST(ArchiveReaders, AnEmptySqliteFileIsNoArchiveAndStaysEmpty) {
  TempHome home("readers");
  const fs::path empty = home.path() / "empty.sqlite";
  std::ofstream{empty};
  for (const auto& args : Readers(empty.string(), home.path())) {
    const CliRun run = RunCliWith(args);
    EXPECT_EQ(run.code, 1) << args[1] << ": " << run.err;
    EXPECT_NE(run.err.find(empty.string()), std::string::npos) << args[1] << ": " << run.err;
  }
  EXPECT_EQ(fs::file_size(empty), 0u);
}

// A URL of the wrong form, on the command line or in the settings file: the
// reader is not asked to measure, and no spool appears anywhere.
TEST(ArchiveReaders, ARefusedArchiveSettingStopsMeasureBeforeTheReader) {
  TempHome home("refused");
  sim::Options options;
  options.measureMs = 50;
  sim::PtySimulator reader(options);
  const std::vector<std::string> measure = {"--port",  reader.slavePath(), "--family", "digiscan",
                                            "measure", "--primary",        "450"};
  const std::set<std::string> before = Tree(home.path());
  for (const std::string url : {"postgresql:/db.lab/plates", "ftp://lab:S3cret-Pw@db.lab/plates"}) {
    std::vector<std::string> args = measure;
    args.insert(args.end(), {"--archive", url});
    const CliRun run = RunCliWith(args);
    EXPECT_EQ(run.code, 64) << run.err;
    EXPECT_NE(run.err.find("the archive URL is not valid"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("S3cret"), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
  }
  std::ofstream(home.path() / "platovix.ini") << "[Archive]\nUrl=ftp://db.lab/plates\n";
  const std::set<std::string> withSettings = Tree(home.path());
  const CliRun fromSettings = RunCliWith(measure);
  EXPECT_EQ(fromSettings.code, 64) << fromSettings.err;
  EXPECT_NE(fromSettings.err.find("ftp://db.lab/plates"), std::string::npos) << fromSettings.err;
  EXPECT_TRUE(reader.reader().Commands().empty());
  EXPECT_EQ(Tree(home.path()), withSettings);
  EXPECT_EQ(before.size() + 1, withSettings.size());
  // Without archiving, nothing stands in the way.
  EXPECT_EQ(RunCliWith({"--port", reader.slavePath(), "--family", "digiscan", "measure",
                        "--primary", "450", "--no-archive"})
                .code,
            0);
}
