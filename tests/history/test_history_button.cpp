// "&History..." in the main dialog, beside the assay's controls: one
// non-modal History window over the archive the settings name.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "history/history_window.h"
#include "tests/archive/archive_samples.h"
#include "tests/history/history_settled.h"
#include "tests/support/temp_home.h"
#include "tests/ui/ui_test_support.h"
#include "ui/main_dialog.h"

TEST(HistoryButton, OpensOneNonModalHistoryOverTheArchiveInTheSettings) {
  TestApp();
  ResetProgramState();
  archive_samples::TempFolder folder;
  AppSettings.nComPort = 1;
  AppSettings.ArchiveUrl = folder.path() + "/archive.sqlite";
  ASSERT_TRUE(
      archive::StoreRead({AppSettings.ArchiveUrl, ""}, archive_samples::SampleRead(7)).stored);
  BoxRecorder boxes;
  {
    MainDialog dialog;
    ASSERT_NE(dialog.findChild<QPushButton*>("assayWindow"), nullptr);
    auto* button = dialog.findChild<QPushButton*>("history");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "&History...");
    button->click();
    button->click();
    const QList<HistoryWindow*> windows = dialog.findChildren<HistoryWindow*>();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_TRUE(windows[0]->isVisible());
    EXPECT_FALSE(windows[0]->isModal());
    ASSERT_TRUE(Settled(*windows[0]));
    ASSERT_EQ(windows[0]->Model().rowCount(), 1)
        << windows[0]->findChild<QLabel*>("notice")->text().toStdString();
    EXPECT_EQ(windows[0]->Model().Read(0).plateId, "P-7");
  }
  EXPECT_TRUE(BoxRecorder::Boxes().empty()) << BoxRecorder::Texts();
  ResetProgramState();
}

// A setting that is no archive: the desktop keeps its reads in this
// computer's archive, and the History shows that one, saying why.
TEST(HistoryButton, ARefusedSettingShowsThisComputersArchiveAndSaysWhy) {
  TestApp();
  TempHome home("history-refused");
  AppSettings.nComPort = 1;
  ASSERT_TRUE(archive::StoreRead({}, archive_samples::SampleRead(3)).stored);
  AppSettings.ArchiveUrl = "ftp://lab:S3cret-Pw@db.lab/plates";
  BoxRecorder boxes;
  {
    MainDialog dialog;
    dialog.findChild<QPushButton*>("history")->click();
    const QList<HistoryWindow*> windows = dialog.findChildren<HistoryWindow*>();
    ASSERT_EQ(windows.size(), 1);
    ASSERT_TRUE(Settled(*windows[0]));
    ASSERT_EQ(windows[0]->Model().rowCount(), 1);
    EXPECT_EQ(windows[0]->Model().Read(0).plateId, "P-3");
    const QString notice = windows[0]->findChild<QLabel*>("notice")->text();
    EXPECT_TRUE(notice.contains("The archive setting is refused")) << notice.toStdString();
    EXPECT_FALSE(notice.contains("S3cret")) << notice.toStdString();
  }
  ResetProgramState();
}
