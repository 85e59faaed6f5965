// SPDX-FileCopyrightText: 2026 The Vantra authors
// SPDX-License-Identifier: MIT
//
// The example that records, as a person or a script starts it.
#include "support/rtspserver.h"
#include "support/waitfor.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace vantratest;

namespace {

constexpr int kDeadlineMs = 90000; ///< safeguard

/// A program that ends with this.
class Program
{
    Q_DISABLE_COPY(Program)

public:
    Program(const QString &path, const QStringList &arguments) { process.start(path, arguments); }
    ~Program()
    {
        process.kill();
        process.waitForFinished();
    }

    /// Exit status; -1 if it does not end, or crashes.
    int exitCode()
    {
        const bool ended =
            waitFor([&] { return process.state() == QProcess::NotRunning; }, kDeadlineMs);
        return ended && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    /// All of it so far.
    QString output() { return told += QString::fromUtf8(process.readAllStandardOutput()); }
    QString errors() { return all += QString::fromUtf8(process.readAllStandardError()); }
    void interrupt() { ::kill(pid_t(process.processId()), SIGINT); }

private:
    QProcess process;
    QString told;
    QString all;
};

/// What ffprobe tells of a file, such as "h264 640 360"; empty if it cannot be read.
QString videoOf(const QString &file)
{
    Program probe("ffprobe", {"-v", "error", "-select_streams", "v", "-show_entries",
                              "stream=codec_name,width,height", "-of", "csv=p=0:s=\\ ", file});
    return probe.exitCode() == 0 ? probe.output().trimmed() : QString();
}

/// Complaints of a decoder that goes through the whole file.
QString decodeErrors(const QString &file)
{
    Program decoder("ffmpeg", {"-v", "error", "-xerror", "-i", file, "-f", "null", "-"});
    const int code = decoder.exitCode();
    return code == 0 ? decoder.errors() : QString("status %1: %2").arg(code).arg(decoder.errors());
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

} // namespace

class TestVantraRecord : public QObject
{
    Q_OBJECT

private slots:
    void recording_isCutIntoFilesThatPlay_data();
    void recording_isCutIntoFilesThatPlay();
    void interrupt_endsTheRecording_withAWholeFile();
    void cameraThatBreaksOff_isRecordedIntoANewFile();
    void deadAddress_isToldWithoutThePassword();
    void folderWithoutRoomForFiles_isTold();
    void wrongUse_endsWithTwo_data();
    void wrongUse_endsWithTwo();
};

void TestVantraRecord::recording_isCutIntoFilesThatPlay_data()
{
    QTest::addColumn<QString>("camera");
    QTest::addColumn<QString>("video");
    QTest::newRow("H.264 with sound") << "cam:h264:pcma:640x360:gop=10"
                                      << "h264 640 360";
    QTest::newRow("H.265 without") << "cam:h265:none:320x240:gop=10"
                                   << "hevc 320 240";
}

void TestVantraRecord::recording_isCutIntoFilesThatPlay()
{
    QFETCH(QString, camera);
    QFETCH(QString, video);
    RtspServer server;
    QVERIFY2(server.start({"--camera", camera}), qPrintable(server.log()));
    QTemporaryDir dir;
    const QString folder = dir.filePath("not yet/there");
    Program program(VANTRA_RECORD, {server.url("cam", "user:qsecret"), "--out", folder, "--seconds",
                                    "6", "--interval", "2"});
    QVERIFY2(program.exitCode() == 0, qPrintable(program.errors()));
    QVERIFY2(program.errors().contains(QRegularExpression("recording [1-9] s, \\S+\\.mp4 [1-9]")),
             qPrintable(program.errors()));

    const QStringList lines = program.output().trimmed().split('\n');
    const QStringList files = filesIn(folder);
    QVERIFY2(files.size() >= 2, qPrintable(program.output()));
    QCOMPARE(lines.size(), files.size());
    double sum = 0;
    const QRegularExpression name("^127\\.0\\.0\\.1_cam_\\d{8}T\\d{6}_\\d{8}T\\d{6}\\.mp4$");
    for (int i = 0; i < files.size(); ++i) {
        const QString path = QDir(folder).filePath(files[i]);
        QVERIFY2(name.match(files[i]).hasMatch(), qPrintable(files[i]));
        QCOMPARE(videoOf(path), video);
        QCOMPARE(decodeErrors(path), QString());
        // Each line: the file, and its length as h:mm:ss.
        QVERIFY2(lines[i].startsWith(path + " 0:00:"), qPrintable(lines[i]));
        sum += lines[i].mid(path.size() + 6).toDouble();
    }
    QVERIFY2(sum > 4, qPrintable(program.output()));
    QVERIFY(!(program.output() + program.errors() + files.join(' ')).contains("qsecret"));
}

void TestVantraRecord::interrupt_endsTheRecording_withAWholeFile()
{
    RtspServer server;
    QVERIFY2(server.start({"--camera", "cam:h264:gop=10"}), qPrintable(server.log()));
    QTemporaryDir dir;
    Program program(VANTRA_RECORD, {server.url("cam"), "--out", dir.path()});
    QVERIFY(
        waitFor([&] { return program.errors().contains(QRegularExpression("recording [3-9] s")); },
                kDeadlineMs));
    program.interrupt();
    QVERIFY2(program.exitCode() == 0, qPrintable(program.errors()));
    const QStringList files = filesIn(dir.path());
    QCOMPARE(files.size(), 1);
    QCOMPARE(decodeErrors(dir.filePath(files.first())), QString());
    QVERIFY2(program.output().startsWith(dir.filePath(files.first()) + " 0:00:"),
             qPrintable(program.output()));
}

void TestVantraRecord::cameraThatBreaksOff_isRecordedIntoANewFile()
{
    RtspServer server;
    QVERIFY2(server.start({"--camera", "cam:h264:gop=10"}), qPrintable(server.log()));
    QTemporaryDir dir;
    Program program(VANTRA_RECORD, {server.url("cam"), "--out", dir.path()});
    QVERIFY(
        waitFor([&] { return program.errors().contains(QRegularExpression("recording [2-9] s")); },
                kDeadlineMs));
    QVERIFY(server.command("drop cam"));
    // The first file has its last name, with two times, and another is being written.
    QVERIFY(waitFor(
        [&] {
            const QStringList files = filesIn(dir.path());
            return files.size() == 2 && QFileInfo(dir.filePath(files.last())).size() > 0;
        },
        kDeadlineMs));
    program.interrupt();
    QVERIFY2(program.exitCode() == 0, qPrintable(program.errors()));
    const QStringList files = filesIn(dir.path());
    QCOMPARE(files.size(), 2);
    for (const QString &file : files)
        QCOMPARE(decodeErrors(dir.filePath(file)), QString());
    QCOMPARE(program.output().count('\n'), 2);
}

void TestVantraRecord::deadAddress_isToldWithoutThePassword()
{
    QTemporaryDir dir;
    const QString address = QString("rtsp://user:qsecret@127.0.0.1:%1/x").arg(refusedPort());
    Program program(VANTRA_RECORD, {address, "--out", dir.path(), "--seconds", "5"});
    QCOMPARE(program.exitCode(), 1);
    QVERIFY2(program.errors().contains("\nvantra-record: rtsp://127.0.0.1:"),
             qPrintable(program.errors()));
    QVERIFY(program.errors().endsWith("/x cannot be opened\n"));
    QVERIFY(!program.errors().contains("qsecret"));
    QCOMPARE(program.output(), QString());
    QVERIFY(filesIn(dir.path()).isEmpty());
}

void TestVantraRecord::folderWithoutRoomForFiles_isTold()
{
    QTemporaryDir dir;
    QFile plain(dir.filePath("file"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    // A folder below a file cannot be made, whoever asks.
    Program program(VANTRA_RECORD, {"rtsp://127.0.0.1/x", "--out", dir.filePath("file/below")});
    QCOMPARE(program.exitCode(), 1);
    QCOMPARE(
        program.errors(),
        QString("vantra-record: no file can be written in %1\n").arg(dir.filePath("file/below")));
}

void TestVantraRecord::wrongUse_endsWithTwo_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("nothing") << QStringList();
    QTest::newRow("no address") << QStringList{"camera"};
    QTest::newRow("unknown option") << QStringList{"rtsp://127.0.0.1/x", "--colour"};
    QTest::newRow("bad seconds") << QStringList{"rtsp://127.0.0.1/x", "--seconds", "many"};
    QTest::newRow("bad interval") << QStringList{"rtsp://127.0.0.1/x", "--interval", "-1"};
}

void TestVantraRecord::wrongUse_endsWithTwo()
{
    QFETCH(QStringList, arguments);
    Program program(VANTRA_RECORD, arguments);
    QCOMPARE(program.exitCode(), 2);
    QVERIFY2(program.errors().startsWith("usage: vantra-record rtsp://HOST/PATH"),
             qPrintable(program.errors()));
    QCOMPARE(program.output(), QString());
}

QTEST_GUILESS_MAIN(TestVantraRecord)
#include "tst_vantrarecord.moc"
