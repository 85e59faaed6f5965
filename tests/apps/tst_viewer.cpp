// SPDX-FileCopyrightText: 2026 The Vantra authors
// SPDX-License-Identifier: MIT
#include "support/rtspserver.h"
#include "support/waitfor.h"

#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace vantratest;

namespace {

constexpr int kDeadlineMs = 60000;

struct Outcome
{
    int code = -1;
    QString output;
    QString errors;
};

Outcome outcomeOf(QProcess &process)
{
    Outcome outcome;
    if (!waitFor([&] { return process.state() == QProcess::NotRunning; }, kDeadlineMs)) {
        process.kill();
        process.waitForFinished();
        return outcome;
    }
    if (process.exitStatus() == QProcess::NormalExit)
        outcome.code = process.exitCode();
    outcome.output = QString::fromUtf8(process.readAllStandardOutput());
    outcome.errors = QString::fromUtf8(process.readAllStandardError());
    return outcome;
}

Outcome run(const QStringList &arguments,
            const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(VANTRA_VIEWER, arguments);
    return outcomeOf(process);
}

/// So many seconds, for what is to be done by the viewer within them.
QString inTime(int seconds)
{
    return QString::number(seconds * kSlowness);
}

/// Output of xdotool; empty if it fails or hangs.
QByteArray xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start("xdotool", arguments);
    if (!process.waitForFinished(10000))
        process.kill();
    return process.readAllStandardOutput();
}

/// Presses keys, as a person does, once the viewer has the focus.
bool press(const QStringList &keys)
{
    const bool hasFocus = waitFor([] {
        return xdotool({"getwindowfocus", "getwindowname"}).trimmed() == "Vantra viewer";
    });
    if (hasFocus)
        xdotool(QStringList{"key", "--delay", "100"} + keys);
    return hasFocus;
}

/// For a viewer that uses OpenGL under AddressSanitizer, whose thorough stacks lock up with the
/// compiler of the software driver. That also leaks, and is not there any more when leaks are told.
QProcessEnvironment forOpengl()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") +
                                           ":fast_unwind_on_malloc=1:detect_leaks=0");
    return environment;
}

/// Ends a viewer that a failed test has left behind.
struct Viewer : QProcess
{
    explicit Viewer(const QStringList &arguments, const QProcessEnvironment &environment =
                                                      QProcessEnvironment::systemEnvironment())
    {
        setProcessEnvironment(environment);
        start(VANTRA_VIEWER, arguments);
    }
    ~Viewer() override
    {
        kill();
        waitForFinished();
    }
};

int colours(const QImage &image)
{
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            seen.insert(image.pixel(x, y));
    return seen.size();
}

} // namespace

/// The program as a person or a script starts it.
class TestViewer : public QObject
{
    Q_OBJECT

private slots:
    void fourCameras_areShownAndSummarised_data();
    void fourCameras_areShownAndSummarised();
    void screenshot_isTakenWithoutADisplay();
    void openglWithoutADisplay_isToldAndPainted();
    void record_printsTheFilesAndTheirLength();
    void record_withAnUnwritableFolder_isToldByTableAndStatus();
    void oneCameraAway_isToldByTableAndStatus();
    void emptyWindow_endsWell();
    void wrongUse_endsWithTwo_data();
    void wrongUse_endsWithTwo();
    void help_isPrintedWithoutADisplay();
    void missingDisplay_isToldPlainly();
    void unwritableScreenshot_isTold();
    void playbackPage_playsAndIsSummarised();
    void downloadsPage_copiesAndPrintsTheFiles();
    void space_stopsAndStarts();
    void recordAndFolderKeys_recordAndTellTheFolder();
    void quitKey_endsAtOnce_whileACameraHangs();

private:
    QTemporaryDir dir;
};

void TestViewer::fourCameras_areShownAndSummarised_data()
{
    QTest::addColumn<QString>("render");
    QTest::newRow("painted") << "painter";
    QTest::newRow("by OpenGL") << "opengl";
}

void TestViewer::fourCameras_areShownAndSummarised()
{
    QFETCH(QString, render);
    RtspServer server;
    QVERIFY2(server.start({"--camera", "gate:h264:pcma", "--camera", "yard:h265:pcmu", "--camera",
                           "hall:h264:1280x720", "--camera", "roof:h264"}),
             qPrintable(server.log()));
    const QString file = dir.filePath("four.png");
    const Outcome outcome =
        run({"--render", render, "--screenshot", file, "--after", "6", server.url("gate"),
             server.url("yard"), server.url("hall"), server.url("roof")},
            render == "opengl" ? forOpengl() : QProcessEnvironment::systemEnvironment());
    QVERIFY2(outcome.code == 0, qPrintable(outcome.output + outcome.errors));
    const QStringList lines = outcome.output.trimmed().split('\n');
    QCOMPARE(lines.size(), 7); // screenshot, head, four views, sum
    QCOMPARE(lines[0], "screenshot " + file);
    const QStringList names{"gate", "yard", "hall", "roof"};
    for (int i = 0; i < 4; ++i) {
        const QString size = i == 2 ? "1280x720" : "640x360";
        const QRegularExpression row(QString("^%1 +127\\.0\\.0\\.1:\\d+/%2 +%3 +([1-9]\\d*) +"
                                             "\\d+\\.\\d +live$")
                                         .arg(i + 1)
                                         .arg(names[i], size));
        QVERIFY2(row.match(lines[2 + i]).hasMatch(), qPrintable(lines[2 + i]));
    }
    QVERIFY2(lines[6].startsWith("streams 4, with pictures 4, pictures shown "),
             qPrintable(lines[6]));
    QCOMPARE(outcome.errors, QString());

    const QImage image(file);
    QVERIFY(image.width() >= 800);
    // Each quarter shows a scene of its own.
    const int w = image.width() / 2, h = image.height() / 2;
    for (const QRect &quarter :
         {QRect(0, 0, w, h), QRect(w, 0, w, h), QRect(0, h, w, h), QRect(w, h, w, h)})
        QVERIFY(colours(image.copy(quarter.adjusted(60, 60, -60, -90))) > 20);
}

void TestViewer::screenshot_isTakenWithoutADisplay()
{
    RtspServer server;
    QVERIFY2(server.start({"--camera", "cam:h264"}), qPrintable(server.log()));
    QProcessEnvironment bare = QProcessEnvironment::systemEnvironment();
    bare.remove("DISPLAY");
    bare.remove("QT_QPA_PLATFORM");
    const QString file = dir.filePath("bare.png");
    const Outcome outcome = run({"--screenshot", file, "--after", "4", server.url("cam")}, bare);
    QVERIFY2(outcome.code == 0, qPrintable(outcome.output + outcome.errors));
    QVERIFY(colours(QImage(file)) > 20);
}

void TestViewer::openglWithoutADisplay_isToldAndPainted()
{
    RtspServer server;
    QVERIFY2(server.start({"--camera", "cam:h264"}), qPrintable(server.log()));
    QProcessEnvironment bare = QProcessEnvironment::systemEnvironment();
    bare.remove("DISPLAY");
    bare.remove("QT_QPA_PLATFORM");
    const Outcome outcome = run({"--render", "opengl", "--seconds", "4", server.url("cam")}, bare);
    QVERIFY2(outcome.code == 0, qPrintable(outcome.output + outcome.errors));
    QVERIFY(outcome.errors.contains("vantra-viewer: there is no OpenGL; pictures are painted\n"));
}

void TestViewer::record_printsTheFilesAndTheirLength()
{
    RtspServer server;
    QVERIFY2(server.start({"--camera", "one:h264:pcma:gop=10", "--camera", "two:h265:gop=10"}),
             qPrintable(server.log()));
    const QString folder = dir.filePath("films");
    const Outcome outcome = run(
        {"--record", "--folder", folder, "--seconds", "7", server.url("one"), server.url("two")});
    QVERIFY2(outcome.code == 0, qPrintable(outcome.output + outcome.errors));
    QCOMPARE(outcome.errors, QString());
    const QStringList lines = outcome.output.trimmed().split('\n');
    QCOMPARE(lines.size(), 8); // head, two views, sum; head, two files, sum
    QVERIFY(lines[4].startsWith("view"));
    for (int i = 0; i < 2; ++i) {
        const QRegularExpression row(
            QString("^%1 +(\\d+\\.\\d) s +\\d+ kB +(%2/127\\.0\\.0\\.1_\\d+_%3/\\S+\\.mp4)$")
                .arg(QString::number(i + 1), QRegularExpression::escape(folder),
                     i == 0 ? "one" : "two"));
        const QRegularExpressionMatch match = row.match(lines[5 + i]);
        QVERIFY2(match.hasMatch(), qPrintable(lines[5 + i]));
        const double length = match.captured(1).toDouble();
        QVERIFY2(length >= 2 && length < 8 * kSlowness, qPrintable(lines[5 + i]));
        QVERIFY(QFileInfo(match.captured(2)).size() > 0);
    }
    QVERIFY2(lines[7].startsWith("recordings 2, "), qPrintable(lines[7]));
}

void TestViewer::record_withAnUnwritableFolder_isToldByTableAndStatus()
{
    RtspServer server;
    QVERIFY2(server.start({"--camera", "cam:h264:gop=10"}), qPrintable(server.log()));
    const Outcome outcome =
        run({"--record", "--folder", "/proc/films", "--seconds", "3", server.url("cam")});
    QCOMPARE(outcome.code, 1);
    QVERIFY2(outcome.output.contains(" live\n"), qPrintable(outcome.output));
    QVERIFY2(outcome.output.endsWith("recordings 0, 0.0 s, 0 kB\n"), qPrintable(outcome.output));
    QCOMPARE(outcome.errors, QString());
}

void TestViewer::oneCameraAway_isToldByTableAndStatus()
{
    RtspServer server;
    QVERIFY2(server.start({"--camera", "cam:h264"}), qPrintable(server.log()));
    const Outcome outcome =
        run({"--seconds", "5", server.url("cam"),
             QString("rtsp://admin:qsecret@127.0.0.1:%1/x").arg(refusedPort())});
    QCOMPARE(outcome.code, 1);
    QVERIFY2(outcome.output.contains(QRegularExpression(" live\n")), qPrintable(outcome.output));
    QVERIFY2(outcome.output.contains("no picture: Nothing answers at 127.0.0.1:"),
             qPrintable(outcome.output));
    QVERIFY(outcome.output.contains("streams 2, with pictures 1,"));
    QVERIFY(!(outcome.output + outcome.errors).contains("qsecret"));
}

void TestViewer::emptyWindow_endsWell()
{
    const Outcome outcome = run({"--seconds", "1"});
    QCOMPARE(outcome.code, 0);
    QVERIFY(outcome.output.contains("streams 0, with pictures 0,"));
    QCOMPARE(outcome.errors, QString());
}

void TestViewer::wrongUse_endsWithTwo_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("unknown option") << QStringList{"--colour"};
    QTest::newRow("malformed address") << QStringList{"rtsp://u:qsecret@host:port/x"};
    QTest::newRow("bad number") << QStringList{"--seconds", "many"};
}

void TestViewer::wrongUse_endsWithTwo()
{
    QFETCH(QStringList, arguments);
    const Outcome outcome = run(arguments);
    QCOMPARE(outcome.code, 2);
    QCOMPARE(outcome.output, QString());
    QVERIFY2(outcome.errors.startsWith("vantra-viewer: "), qPrintable(outcome.errors));
    QVERIFY(outcome.errors.contains("--help"));
    QVERIFY(!outcome.errors.contains("qsecret"));
}

void TestViewer::help_isPrintedWithoutADisplay()
{
    QProcessEnvironment bare = QProcessEnvironment::systemEnvironment();
    bare.remove("DISPLAY");
    bare.remove("QT_QPA_PLATFORM");
    const Outcome outcome = run({"--help"}, bare);
    QCOMPARE(outcome.code, 0);
    QVERIFY(outcome.output.startsWith("usage: vantra-viewer"));
    QCOMPARE(outcome.errors, QString());
}

void TestViewer::missingDisplay_isToldPlainly()
{
    QProcessEnvironment bare = QProcessEnvironment::systemEnvironment();
    bare.remove("DISPLAY");
    bare.remove("QT_QPA_PLATFORM");
    const Outcome outcome = run({"rtsp://127.0.0.1/x"}, bare);
    QCOMPARE(outcome.code, 1);
    QVERIFY(outcome.errors.contains("there is no display"));
}

void TestViewer::unwritableScreenshot_isTold()
{
    const QString file = dir.filePath("no/such/folder/x.png");
    const Outcome outcome = run({"--screenshot", file, "--after", "1"});
    QCOMPARE(outcome.code, 1);
    QVERIFY(outcome.errors.contains("cannot be written"));
}

void TestViewer::playbackPage_playsAndIsSummarised()
{
    const QString file = dir.filePath("playback.png");
    const Outcome outcome =
        run({"--simulate", "--page", "playback", "--folder", dir.filePath("played"), "--after",
             inTime(12), "--screenshot", file});
    QVERIFY2(outcome.code == 0, qPrintable(outcome.output + outcome.errors));
    QCOMPARE(outcome.errors, QString());
    const QStringList lines = outcome.output.trimmed().split('\n');
    QCOMPARE(lines.size(), 7); // screenshot, head, four playbacks, sum
    for (int i = 0; i < 4; ++i)
        QVERIFY2(lines[2 + i].endsWith("  playing"), qPrintable(lines[2 + i]));
    QVERIFY(lines[6].startsWith("streams 4, with pictures 4,"));
    QVERIFY(colours(QImage(file)) > 20);
}

void TestViewer::downloadsPage_copiesAndPrintsTheFiles()
{
    const QString folder = dir.filePath("copied");
    const Outcome outcome =
        run({"--simulate", "--page", "downloads", "--folder", folder, "--seconds", inTime(25)});
    QVERIFY2(outcome.code == 0, qPrintable(outcome.output + outcome.errors));
    const QStringList lines = outcome.output.trimmed().split('\n');
    QCOMPARE(lines.size(), 5); // head, four downloads
    for (int i = 1; i < 5; ++i) {
        const QRegularExpression row(QString("  1:00  Done   (%1/\\S+_%2\\.mp4)$")
                                         .arg(QRegularExpression::escape(folder))
                                         .arg(i - 1));
        const QRegularExpressionMatch match = row.match(lines[i]);
        QVERIFY2(match.hasMatch(), qPrintable(lines[i]));
        QVERIFY(QFileInfo(match.captured(1)).size() > 0);
    }
    // What has failed is told by the status.
    const Outcome refused =
        run({"--simulate", "--page", "downloads", "--folder", "/proc/films", "--seconds", "3"});
    QCOMPARE(refused.code, 1);
    QVERIFY2(refused.output.contains("cannot be made"), qPrintable(refused.output));
}

void TestViewer::space_stopsAndStarts()
{
    RtspServer server;
    QVERIFY2(server.start({"--camera", "cam:h264"}), qPrintable(server.log()));
    Viewer viewer({server.url("cam")}, forOpengl());
    QVERIFY(viewer.waitForStarted());
    QVERIFY(waitFor([&] { return server.stat("clients", "cam") == 1; }));
    QVERIFY(press({"space"}));
    QVERIFY(waitFor([&] { return server.stat("clients", "cam") == 0; }));
    QVERIFY(press({"space"}));
    QVERIFY(waitFor([&] { return server.stat("clients", "cam") == 1; }));
    // All keys that act on a view, twice each, and back.
    QVERIFY(press({"m", "m", "s", "s", "s", "z", "z", "o", "o", "plus", "minus", "Return", "f", "f",
                   "g", "g", "Escape"}));
    QCOMPARE(viewer.state(), QProcess::Running);
    QVERIFY(press({"ctrl+q"}));
    const Outcome outcome = outcomeOf(viewer);
    QVERIFY2(outcome.code == 0, qPrintable(outcome.errors));
    QVERIFY(waitFor([&] { return server.stat("clients", "cam") == 0; }));
}

void TestViewer::recordAndFolderKeys_recordAndTellTheFolder()
{
    RtspServer server;
    QVERIFY2(server.start({"--camera", "cam:h264:gop=10"}), qPrintable(server.log()));
    const QString folder = dir.filePath("keys");
    qunsetenv("XDG_CURRENT_DESKTOP");
    qunsetenv("DESKTOP_SESSION");
    Viewer viewer({"--folder", folder, server.url("cam")});
    QVERIFY(viewer.waitForStarted());
    QVERIFY(waitFor([&] { return server.stat("clients", "cam") == 1; }));
    const auto files = [&](const QString &pattern) {
        int count = 0;
        QDirIterator walk(folder, {pattern}, QDir::Files, QDirIterator::Subdirectories);
        for (; walk.hasNext(); walk.next())
            ++count;
        return count;
    };
    QVERIFY(press({"r"}));
    QVERIFY(waitFor([&] { return files("*.mp4") == 1; }));
    QVERIFY(press({"p"}));
    QVERIFY(waitFor([&] { return files("*.jpg") == 1; }));
    QVERIFY(press({"r"}));
    QVERIFY(waitFor([&] { return files("*T*_*T*.mp4") == 1; }));
    QVERIFY(press({"ctrl+o"})); // here is no desktop that could show it
    QVERIFY(press({"ctrl+q"}));
    const Outcome outcome = outcomeOf(viewer);
    QVERIFY2(outcome.code == 0, qPrintable(outcome.errors));
    QVERIFY2(outcome.output.startsWith(folder + "/127.0.0.1_"), qPrintable(outcome.output));
}

void TestViewer::quitKey_endsAtOnce_whileACameraHangs()
{
    SilentServer silent;
    Viewer viewer({silent.url(), silent.url()});
    QVERIFY(viewer.waitForStarted());
    QVERIFY(waitFor([&] { return silent.accepted() > 0; }));
    QVERIFY(press({"ctrl+q"}));
    QCOMPARE(outcomeOf(viewer).code, 0);
}

QTEST_GUILESS_MAIN(TestViewer)
#include "tst_viewer.moc"
