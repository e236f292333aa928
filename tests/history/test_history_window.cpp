// The History window, offscreen, over a real SQLite archive of a few
// thousand reads: paging, filters, opening a read as it was stored (with
// its own assay), its audit trail, export, and the reads a lab archive
// has not received yet.
#include <gtest/gtest.h>

#include <filesystem>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <ctime>
#include <fstream>
#include <functional>

#include "analysis/assay.h"
#include "analysis_ui/analysis_window.h"
#include "analysis_ui/report_actions.h"
#include "archive/sqlite_archive.h"
#include "dialogs/template_dialog.h"
#include "history/archived_plate.h"
#include "history/history_window.h"
#include "results/result_file_reader.h"
#include "results/result_text.h"
#include "tests/archive/archive_samples.h"
#include "tests/history/history_settled.h"
#include "tests/support/command_output.h"
#include "tests/support/lab_server.h"
#include "tests/support/result_state_guard.h"
#include "tests/ui/analysis_test_plate.h"
#include "tests/ui/ui_test_support.h"

using namespace archive_samples;

namespace {

constexpr int kReads = 2500;

// Read n completed n * 10 minutes after 2026-11-01 00:00 UTC: every day
// holds 144 reads. Verdicts Pass, Fail and none in turn.
archive::PlateRead HistoryRead(int n, const std::string& assayJson) {
  archive::PlateRead read = SampleRead(n);
  std::time_t when = 1793491200 + n * 600;  // 2026-11-01T00:00:00Z
  char text[32];
  std::tm utc{};
  gmtime_r(&when, &utc);
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  read.completed = text;
  read.started = text;
  read.verdict = n % 3 == 0 ? "Pass" : n % 3 == 1 ? "Fail" : "";
  read.assayJson = n % 2 == 0 ? assayJson : "";
  // One with "ff" in its UUID, which a PDF font may set as a ligature.
  if (n == kReads - 2) read.uuid = "0ff1ce00-0000-4fff-8ff0-" + read.uuid.substr(24);
  return read;
}

class HistoryWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    TestApp();
    folder_ = new TempFolder;
    analysis::Assay assay = analysis::NewAssay("ELISA", TestLayout());
    assay.layout.unit = "ng/mL";
    assayJson_ = analysis::WriteAssay(assay);
    archive::SqliteOpenNotes notes;
    auto archive = archive::OpenSqliteArchive(Path(), &notes);
    ASSERT_TRUE(archive);
    // Generated, not a power cut to survive.
    archive->Connection().Script("PRAGMA synchronous=OFF");
    std::string error;
    for (int n = 0; n < kReads; ++n) {
      ASSERT_TRUE(archive->AppendRead(HistoryRead(n, assayJson_), &error)) << error;
    }
  }
  static void TearDownTestSuite() { delete folder_; }
  static std::string Path() { return folder_->path() + "/archive.sqlite"; }

  static void Select(HistoryWindow& window, std::initializer_list<int> rows) {
    auto* list = window.findChild<QTableView*>("reads");
    list->clearSelection();
    for (int row : rows) {
      list->selectionModel()->select(window.Model().index(row, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
      list->selectionModel()->setCurrentIndex(window.Model().index(row, 0),
                                              QItemSelectionModel::NoUpdate);
    }
  }

  static TempFolder* folder_;
  static std::string assayJson_;
  ResultStateGuard guard_;
  BoxRecorder boxes_;
};

TempFolder* HistoryWindowTest::folder_ = nullptr;
std::string HistoryWindowTest::assayJson_;

TEST_F(HistoryWindowTest, ListsNewestFirstAPageAtATime) {
  HistoryWindow window(nullptr, {Path(), ""});
  ASSERT_TRUE(Settled(window));
  EXPECT_EQ(window.windowTitle(), "Platovix History");
  HistoryModel& model = window.Model();
  EXPECT_EQ(model.rowCount(), static_cast<int>(HistoryModel::kPageSize));
  EXPECT_TRUE(model.canFetchMore({}));
  EXPECT_EQ(model.Read(0).plateId, "P-" + std::to_string(kReads - 1));
  EXPECT_EQ(model.Read(0).reader, "DigiScan 12345");
  FetchAll(window);
  ASSERT_EQ(model.rowCount(), kReads);
  for (int row = 1; row < kReads; ++row)
    ASSERT_GT(model.Read(row - 1).atUtc, model.Read(row).atUtc);
  EXPECT_TRUE(window.findChild<QTableView*>("reads")->isColumnHidden(HistoryModel::Lab));
  EXPECT_EQ(window.findChild<QComboBox*>("assay")->count(), 3);  // any, Bradford, ELISA
}

TEST_F(HistoryWindowTest, EachFilterNarrowsTheList) {
  HistoryWindow window(nullptr, {Path(), ""});
  ASSERT_TRUE(Settled(window));
  HistoryModel& model = window.Model();
  const auto all = [&](const std::function<bool(const archive::ReadSummary&)>& test) {
    FetchAll(window);
    for (int row = 0; row < model.rowCount(); ++row) {
      if (!test(model.Read(row))) return false;
    }
    return model.rowCount() > 0;
  };

  window.findChild<QLineEdit*>("search")->setText("p-123");  // P-123, P-1230..P-1239
  FetchAll(window);
  EXPECT_EQ(model.rowCount(), 11);
  window.findChild<QLineEdit*>("search")->clear();

  auto* verdict = window.findChild<QComboBox*>("verdict");
  verdict->setCurrentIndex(verdict->findText("Fail"));
  window.ApplyFilters();
  EXPECT_TRUE(all([](const archive::ReadSummary& r) { return r.verdict == "Fail"; }));
  EXPECT_EQ(model.rowCount(), kReads / 3);
  verdict->setCurrentIndex(verdict->findText("None"));
  window.ApplyFilters();
  EXPECT_TRUE(all([](const archive::ReadSummary& r) { return r.verdict.empty(); }));
  verdict->setCurrentIndex(0);

  auto* assay = window.findChild<QComboBox*>("assay");
  assay->setCurrentIndex(assay->findText("Bradford"));
  window.ApplyFilters();
  EXPECT_TRUE(all([](const archive::ReadSummary& r) { return r.assay == "Bradford"; }));
  EXPECT_EQ(model.rowCount(), kReads / 2);
  assay->setCurrentIndex(0);

  // One local day: 144 reads, give or take the zone's offset from UTC.
  window.findChild<QDateEdit*>("from")->setDate(QDate(2026, 11, 5));
  window.findChild<QDateEdit*>("to")->setDate(QDate(2026, 11, 5));
  for (const char* use : {"&From", "&To"}) {
    for (QCheckBox* box : window.findChildren<QCheckBox*>()) {
      if (box->text() == use) box->setChecked(true);
    }
  }
  const std::string since = archive::UtcKey(window.Query().since);
  const std::string until = archive::UtcKey(window.Query().until);
  EXPECT_TRUE(
      all([&](const archive::ReadSummary& r) { return r.atUtc >= since && r.atUtc < until; }));
  EXPECT_EQ(model.rowCount(), 144);
}

std::string PdfText(const std::string& pdf) {
  return CommandOutput("pdftotext '" + pdf + "' - 2>/dev/null");
}

QString& ReportPath() {
  static QString path;
  return path;
}

TEST_F(HistoryWindowTest, OpensAReadAsStoredWithItsOwnAssayAndShowsItsAuditTrail) {
  AppSettings.LayoutFile.clear();
  AppSettings.AssayFile.clear();
  HistoryWindow window(nullptr, {Path(), ""});
  ASSERT_TRUE(Settled(window));
  const std::string uuid = window.Model().Read(1).uuid;  // P-2498, with the assay
  {
    archive::SqliteOpenNotes notes;
    auto archive = archive::OpenSqliteArchive(Path(), &notes);
    std::string error;
    ASSERT_TRUE(archive->AppendAudit(
        {archive::NewUuid(), uuid, "lab", "2026-12-01T10:00:00Z", "well excluded", "bubble", "C5"},
        &error))
        << error;
    ASSERT_TRUE(archive->AppendAudit({archive::NewUuid(), uuid, "lab", "2026-12-01T10:05:00Z",
                                      "plate ID", "relabelled", "P-2498-B"},
                                     &error))
        << error;
  }
  Select(window, {1});
  ASSERT_TRUE(Settled(window));
  auto* audit = window.findChild<QTableWidget*>("audit");
  ASSERT_EQ(audit->rowCount(), 2);
  EXPECT_EQ(audit->item(0, 2)->text(), "well excluded");
  EXPECT_EQ(audit->item(0, 3)->text(), "bubble");

  archive::PlateRead stored;
  std::string error;
  archive::SqliteOpenNotes notes;
  ASSERT_TRUE(archive::OpenSqliteArchiveForReading(Path(), &notes)->GetRead(uuid, &stored, &error));
  window.OpenRead(1);
  ASSERT_TRUE(Settled(window));
  TemplateDialog* preview = window.LastPreview();
  ASSERT_NE(preview, nullptr);
  EXPECT_TRUE(preview->isVisible());
  for (int well = 0; well < kWells; ++well) {
    char number[32] = "";
    if (stored.values[well] != kNoValue)
      FormatWellValue(stored.values[well], false, number, sizeof number);
    ASSERT_EQ(preview->ItemText(102 + well), QString::fromLatin1(number)) << well;
  }
  EXPECT_TRUE(preview->ItemText(217).contains("450")) << preview->ItemText(217).toStdString();
  // The plate ID entered after the read is the plate's now.
  EXPECT_EQ(preview->findChild<QLineEdit*>("plateId")->text(), "P-2498-B");
  // The stored assay's wells are tagged, though no layout is in use now.
  int standards = 0;
  for (QLabel* label : preview->findChildren<QLabel*>("role")) {
    if (label->isVisibleTo(preview) && label->text() == "S") ++standards;
  }
  EXPECT_GT(standards, 0);

  // The analysis with the read's assay, though none is in use now.
  const ShownPlate shown = ShownPlateOfRead(stored);
  ASSERT_TRUE(shown.assay);
  EXPECT_NE(AnalysisWindow(nullptr, shown).Result(), nullptr);
  ShownPlate withoutAssay = shown;
  withoutAssay.assay.reset();
  EXPECT_EQ(AnalysisWindow(nullptr, withoutAssay).Result(), nullptr);

  // The preview's report carries the record's UUID and hash.
  ReportPath() = QString::fromStdString(folder_->path() + "/report.pdf");
  SetReportFileChooserForTesting([](QWidget*, const QString&) { return ReportPath(); });
  preview->findChild<QPushButton*>("report")->click();
  SetReportFileChooserForTesting(nullptr);
  const std::string text = PdfText(ReportPath().toStdString());
  EXPECT_NE(text.find(uuid), std::string::npos) << text;
  EXPECT_NE(text.find("P-2498-B"), std::string::npos) << text;
  EXPECT_NE(text.find(archive::ContentHash(stored).substr(0, 16)), std::string::npos) << text;
  EXPECT_NE(text.find("ng/mL"), std::string::npos);  // analysed with the stored assay
  EXPECT_TRUE(BoxRecorder::Boxes().empty()) << BoxRecorder::Texts();
}

TEST_F(HistoryWindowTest, ExportsTheSelectedReadsAsFilesThatReadBack) {
  HistoryWindow window(nullptr, {Path(), ""});
  ASSERT_TRUE(Settled(window));
  Select(window, {0, 1, 2});
  std::string error;
  for (const char* name : {"/reads.csv", "/reads.json"}) {
    const std::string path = folder_->path() + name;
    ASSERT_TRUE(window.ExportSelected(path, &error)) << error;
    const SavedPlates plates = ReadResultFile(path);
    ASSERT_TRUE(plates.ok) << plates.error;
    ASSERT_EQ(plates.plates.size(), 3u) << name;
    EXPECT_EQ(plates.plates[0].context.readerId, "12345");
    EXPECT_EQ(plates.plates[2].plate.nPrimary, 450);
  }
  const std::string workbook = folder_->path() + "/reads.xlsx";
  ASSERT_TRUE(window.ExportSelected(workbook, &error)) << error;
  std::ifstream in(workbook, std::ios::binary);
  char magic[2] = {};
  in.read(magic, 2);
  EXPECT_EQ(std::string(magic, 2), "PK");
  Select(window, {});
  EXPECT_FALSE(window.ExportSelected(folder_->path() + "/none.csv", &error));
}

TEST_F(HistoryWindowTest, WhileTheLabIsDownThisComputersReadsAreListedAndTheWaitingMarked) {
  TempFolder folder;
  // A lab server that cannot be reached: every read waits here.
  const archive::StoreConfig config{folder.path() + "/archive.sqlite",
                                    "postgresql://127.0.0.1:1/platovix?connect_timeout=2"};
  for (int n = 0; n < 3; ++n) {
    ASSERT_TRUE(archive::StoreRead(config, HistoryRead(n, "")).stored);
  }
  HistoryWindow window(nullptr, config);
  ASSERT_TRUE(Settled(window));
  auto* notice = window.findChild<QLabel*>("notice");
  EXPECT_FALSE(notice->isHidden());
  EXPECT_TRUE(notice->text().contains("cannot be reached")) << notice->text().toStdString();
  EXPECT_FALSE(window.findChild<QTableView*>("reads")->isColumnHidden(HistoryModel::Lab));
  HistoryModel& model = window.Model();
  ASSERT_EQ(model.rowCount(), 3);
  for (int row = 0; row < 3; ++row) {
    EXPECT_TRUE(model.Pending(row));
    EXPECT_EQ(model.data(model.index(row, HistoryModel::Lab), Qt::DisplayRole).toString(),
              "not yet");
  }
  EXPECT_EQ(model.Read(0).plateId, "P-2");
}

TEST_F(HistoryWindowTest, ListsTheLabsReadsAfterThisComputersWaitingOnes) {
  PLATOVIX_LAB_SERVER(server);
  TempFolder folder;
  const archive::StoreConfig config{folder.path() + "/archive.sqlite", server.url()};
  for (int n = 0; n < 2; ++n) ASSERT_TRUE(archive::StoreRead(config, HistoryRead(n, "")).stored);
  ASSERT_TRUE(server.Stop());
  ASSERT_TRUE(archive::StoreRead(config, HistoryRead(2, assayJson_)).stored);
  ASSERT_TRUE(server.Start());

  HistoryWindow window(nullptr, config);

  ASSERT_TRUE(Settled(window));
  EXPECT_TRUE(window.findChild<QLabel*>("notice")->isHidden());
  HistoryModel& model = window.Model();
  ASSERT_EQ(model.rowCount(), 3);
  EXPECT_EQ(model.Read(0).plateId, "P-2");
  EXPECT_TRUE(model.Pending(0));
  EXPECT_FALSE(model.Pending(1));
  EXPECT_EQ(model.Read(2).plateId, "P-0");
  // The waiting read comes from this computer's archive.
  window.OpenRead(0);
  ASSERT_TRUE(Settled(window));
  TemplateDialog* preview = window.LastPreview();
  ASSERT_NE(preview, nullptr);
  window.findChild<QLineEdit*>("search")->setText("p-1");
  ASSERT_TRUE(Settled(window));
  EXPECT_EQ(model.rowCount(), 1);
  EXPECT_FALSE(model.Pending(0));
}

}  // namespace

// An archive that is not there is named, not made; a lab URL's password is
// in nothing the window shows.
TEST_F(HistoryWindowTest, AMissingArchiveIsNamedAndALabPasswordNeverShown) {
  TempFolder folder;
  const std::string missing = folder.path() + "/none/archive.sqlite";
  HistoryWindow window(nullptr, {missing, ""});
  ASSERT_TRUE(Settled(window));
  auto* notice = window.findChild<QLabel*>("notice");
  EXPECT_FALSE(notice->isHidden());
  EXPECT_TRUE(notice->text().contains(QString::fromStdString("no archive at " + missing)))
      << notice->text().toStdString();
  EXPECT_EQ(window.Model().rowCount(), 0);
  EXPECT_FALSE(std::filesystem::exists(folder.path() + "/none"));

  for (const std::string url : {"postgresql://lab:S3cret-Pw@[::1/platovix",
                                "postgresql://lab:S3cret-Pw@127.0.0.1:1/platovix"}) {
    HistoryWindow lab(nullptr, {Path(), url});
    ASSERT_TRUE(Settled(lab));
    const QString shown = lab.findChild<QLabel*>("notice")->text() + lab.windowTitle();
    EXPECT_TRUE(shown.contains("cannot be reached")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("S3cret")) << shown.toStdString();
  }
}
